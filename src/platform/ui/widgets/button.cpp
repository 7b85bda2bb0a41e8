/*
 * Paints buttons and segmented toggles into a Scene. button_colors picks fill, label and border
 * colours from the theme for each style and state. Button::paint draws the fill, then the border,
 * then a centred label. ToggleGroup::paint splits a rectangle into equal segments, highlights the
 * selected one ahead of the hovered one, and returns the segment rectangles to the caller.
 */
#include "platform/ui/widgets/button.hpp"

#include "platform/ui/theme.hpp"

namespace vexa_ui {

namespace {
void centered_label(Scene& scene, const TextRenderer& tr, Rect r, std::string_view label,
                    Color color, double size, FontWeight weight) {
  // The label is measured at the size and weight it is drawn with: a 40 px label in a 100 px
  // rectangle starts 30 px in.
  auto m = tr.layout_metrics(label, size, weight, 0);
  tr.draw_text_weighted(scene, label, color,
                        Transform::translate(r.x + (r.width - m.width) / 2, r.y + (r.height - m.height) / 2),
                        0, size, weight);
}
}  // namespace

ButtonColors button_colors(ButtonStyle style, ButtonState state) {
  // Hovered and Pressed both count as hot. down is checked first, so Pressed gets its own colour.
  bool hot = state != ButtonState::Rest;
  bool down = state == ButtonState::Pressed;
  switch (style) {
    case ButtonStyle::Primary:
      return {down ? Colors::accent_pressed : hot ? Colors::accent_hover : Colors::accent_strong, Colors::on_accent, std::nullopt};
    case ButtonStyle::Destructive:
      return {down ? Colors::destructive_pressed : hot ? Colors::destructive_hover : Colors::destructive, Colors::on_accent,
              std::nullopt};
    case ButtonStyle::Secondary:
      return {down ? Colors::field : hot ? Colors::lift_hover : Colors::lift, Colors::text, Colors::border};
    case ButtonStyle::Ghost:
      return {hot ? std::optional(down ? Colors::field : Colors::lift_hover) : std::nullopt, Colors::text, std::nullopt};
  }
  // Reached only when style holds a value outside the enum.
  return {Colors::lift, Colors::text, std::nullopt};
}

void Button::paint(Scene& scene, const TextRenderer& tr, Rect r, std::string_view label,
                   ButtonStyle style, ButtonState state, double size, FontWeight weight) {
  const double radius = 8;
  auto colors = button_colors(style, state);
  // The fill goes first so the one-pixel border is drawn over its edge.
  if (colors.fill) scene.fill_rect(r, *colors.fill, radius);
  if (colors.border) scene.stroke_rect(r, *colors.border, 1, radius);
  centered_label(scene, tr, r, label, colors.label, size, weight);
}

std::vector<Rect> ToggleGroup::paint(Scene& scene, const TextRenderer& tr, Rect r,
                                     std::span<const std::string> labels,
                                     std::optional<std::size_t> selected,
                                     std::optional<std::size_t> hovered) {
  std::vector<Rect> segments;
  // With no labels it paints nothing and returns an empty vector, which also avoids dividing by
  // zero below.
  if (labels.empty()) return segments;
  scene.fill_rect(r, Colors::field, 8);
  scene.stroke_rect(r, Colors::border, 1, 8);
  // A 300 px group with 3 labels gets 100 px segments, and segment 2 starts at r.x + 200.
  double width = r.width / static_cast<double>(labels.size());
  for (std::size_t i = 0; i < labels.size(); ++i) {
    Rect seg{r.x + width * static_cast<double>(i), r.y, width, r.height};
    segments.push_back(seg);
    Rect inner = seg.inset(3, 3);
    // Selected takes precedence over hovered when both name the same segment.
    bool on = selected && *selected == i;
    if (on) {
      scene.fill_rect(inner, Colors::accent_strong, 6);
    } else if (hovered && *hovered == i) {
      scene.fill_rect(inner, Colors::lift_hover, 6);
    }
    // The label is centred on the whole segment, not on the inset highlight.
    centered_label(scene, tr, seg, labels[i], on ? Colors::on_accent : Colors::text, 13,
                   FontWeight::Semibold);
  }
  return segments;
}

}  // namespace vexa_ui
