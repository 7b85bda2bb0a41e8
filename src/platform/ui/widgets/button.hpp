#pragma once
// Buttons and segmented toggles. They only paint: hit testing belongs to the app's per-frame
// list of clickable regions, so drawing and clicking can never disagree.
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/ui/scene.hpp"
#include "platform/ui/text.hpp"

namespace vexa_ui {

enum class ButtonStyle { Primary, Secondary, Destructive, Ghost };
enum class ButtonState { Rest, Hovered, Pressed };

// What a button of a style looks like in a state; the label keeps 4.5:1 on the fill in every
// state (a Ghost button at rest has no fill: its label sits on the surface below).
struct ButtonColors {
  std::optional<Color> fill;
  Color label;
  std::optional<Color> border;
};
ButtonColors button_colors(ButtonStyle style, ButtonState state);

struct Button {
  static void paint(Scene& scene, const TextRenderer& text, Rect r, std::string_view label,
                    ButtonStyle style, ButtonState state = ButtonState::Rest, double size = 13,
                    FontWeight weight = FontWeight::Semibold);
};

struct ToggleGroup {
  // Equal segments across `r`; returns each segment's rectangle.
  static std::vector<Rect> paint(Scene& scene, const TextRenderer& text, Rect r,
                                 std::span<const std::string> labels,
                                 std::optional<std::size_t> selected,
                                 std::optional<std::size_t> hovered = std::nullopt);
};

}  // namespace vexa_ui
