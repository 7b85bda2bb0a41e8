/*
 * An immediate-mode drawing helper. Each call paints into the scene right away and also records
 * clickable regions and accessibility nodes for the frame. Two stacks run side by side. The clip
 * stack holds each pushed rect intersected with its parent's, mirroring the scene's clips. The
 * node stack nests groups from open to close under a root Window node, and take_tree folds it into
 * one tree. When inert() is true, regions and nodes are dropped and focus is ignored, but painting
 * still happens. Labels, buttons and paragraphs that do not fit are cut with an ellipsis and carry
 * the full text as a tooltip.
 */
#include "app/views/ui.hpp"

#include "platform/ui/surface.hpp"
#include "platform/ui/theme.hpp"

namespace app::views {

using namespace vexa_ui;

namespace {

// Rects that do not overlap give a zero-sized rect rather than a negative one, which callers then
// treat as empty.
Rect intersect(Rect a, Rect b) {
  double x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
  double x1 = std::min(a.right(), b.right()), y1 = std::min(a.bottom(), b.bottom());
  return {x0, y0, std::max(0.0, x1 - x0), std::max(0.0, y1 - y0)};
}

// Moves past continuation bytes (those with top bits 10), so i always ends on the start of a UTF-8
// character or at the end of the string.
std::size_t next_char(std::string_view s, std::size_t i) {
  ++i;
  while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
  return i;
}

}  // namespace

std::string elide(const TextRenderer& text, std::string_view s, double max_width, double size, FontWeight weight) {
  // Empty text, or text that already fits, comes back unchanged.
  if (s.empty() || text.measure_weighted(s, size, weight) <= max_width) return std::string(s);
  // The longest prefix of whole characters that fits with the ellipsis (widths grow with the
  // prefix, so a binary search over character boundaries finds it).
  std::vector<std::size_t> starts;
  // starts holds the byte offset of each character. starts[0] is 0, so prefix 0 is just the
  // ellipsis.
  for (std::size_t i = 0; i < s.size(); i = next_char(s, i)) starts.push_back(i);
  auto fits = [&](std::size_t k) {
    return text.measure_weighted(std::string(s.substr(0, starts[k])) + "\u2026", size, weight) <= max_width;
  };
  // Prefix 0 is taken as the fallback even if the ellipsis alone does not fit. hi stops at the
  // last character's start, so at least one character is always cut. mid rounds up so that lo =
  // mid always makes progress.
  std::size_t lo = 0, hi = starts.size() - 1;
  while (lo < hi) {
    std::size_t mid = (lo + hi + 1) / 2;
    if (fits(mid)) lo = mid;
    else hi = mid - 1;
  }
  std::string head(s.substr(0, starts[lo]));
  while (!head.empty() && head.back() == ' ') head.pop_back();
  return head + "\u2026";
}

// The root clip is the whole window and the root node is the Window; neither is ever popped by
// close or pop_clip.
Ui::Ui(DrawContext& ctx, Point pointer, bool pointer_down, bool modal_open)
    : scene(ctx.scene), text(ctx.text), window(ctx.window), pointer_(pointer), pointer_down_(pointer_down), modal_open_(modal_open) {
  clips_.push_back({0, 0, window.width, window.height});
  stack_.push_back(AccessNode::with_children(Role::Window, "remote", "Remote"));
}

void Ui::open(Role role, std::string id, std::string label) {
  stack_.push_back(AccessNode::with_children(role, std::move(id), std::move(label)));
}

AccessNode& Ui::group() { return stack_.back(); }

void Ui::close() {
  // Every close must follow an open, or the root itself would be popped here.
  AccessNode done = std::move(stack_.back());
  stack_.pop_back();
  // An inert layer's groups vanish from the tree.
  if (inert()) return;
  stack_.back().children.push_back(std::move(done));
}

AccessNode& Ui::node(Role role, std::string id, std::string label) {
  // In an inert layer the caller still gets a node to set fields on. It is a scratch member,
  // replaced by the next inert call and never added to the tree.
  if (inert()) {
    discarded_ = AccessNode::with_children(role, std::move(id), std::move(label));
    return discarded_;
  }
  stack_.back().children.push_back(AccessNode::with_children(role, std::move(id), std::move(label)));
  return stack_.back().children.back();
}

void Ui::begin_modal() {
  in_modal_ = true;
  // The dialog shuts off everything beneath it: no region from before stays clickable.
  regions_.clear();
}

void Ui::push_clip(Rect r) {
  // Intersecting with the current clip means nested clips can only shrink.
  Rect cut = intersect(r, clips_.back());
  clips_.push_back(cut);
  scene.push_clip(cut);
}

void Ui::pop_clip() {
  clips_.pop_back();
  scene.pop_clip();
}

void Ui::region(Rect r, ViewCommand command, std::string node, std::optional<std::string> tooltip) {
  if (inert()) return;
  Rect cut = intersect(r, clips_.back());
  // A region that is clipped away entirely is not recorded.
  if (cut.width <= 0 || cut.height <= 0) return;
  regions_.push_back({cut, std::move(command), std::move(tooltip), std::move(node)});
}

void Ui::block(Rect r) { region(r, cmd::None{}, {}); }

bool Ui::hovered(Rect r) const { return !inert() && intersect(r, clips_.back()).contains(pointer_); }

AccessNode& Ui::button(Rect r, std::string_view label, ButtonStyle style, ViewCommand command, std::string id,
                std::string access_label, std::optional<std::string> tooltip) {
  // The text is elided to the button width minus 16 px of padding. If it was shortened and no
  // tooltip was given, the full label becomes the tooltip.
  std::string shown = elide(text, label, r.width - 16, 13, FontWeight::Semibold);
  if (shown != label && !tooltip) tooltip = std::string(label);
  bool hot = hovered(r);
  // Pressed is shown only while the pointer is over the button and held down.
  Button::paint(scene, text, r, shown, style,
                hot ? (pointer_down_ ? ButtonState::Pressed : ButtonState::Hovered) : ButtonState::Rest);
  region(r, std::move(command), id, std::move(tooltip));
  // The accessibility label falls back to the full label, never the elided one.
  return node(Role::Button, std::move(id), access_label.empty() ? std::string(label) : std::move(access_label));
}

AccessNode& Ui::field(TextInput& input, std::size_t index, Rect r, bool focused, std::string id, std::string label) {
  // Scrolled out of its viewport still counts as shown: taking the focus scrolls it back.
  if (!inert()) shown_fields_.insert(index);
  return field(input, r, focused, cmd::FocusField{index}, std::move(id), std::move(label));
}

AccessNode& Ui::field(TextInput& input, Rect r, bool focused, ViewCommand command, std::string id, std::string label) {
  // An inert layer never shows a focused field.
  focused = focused && !inert();
  surface::card(scene, r, 8, Colors::field);
  if (focused) {
    surface::edge_on(scene, r, 8);
  } else {
    surface::edge_outline(scene, r, 8);
  }
  input.apply_layout_external(r);
  input.draw(scene, text, focused, 14);
  region(r, std::move(command), id);
  auto& n = node(Role::TextField, std::move(id), std::move(label));
  // A masked field exposes only a description, never its text.
  if (input.masked()) {
    n.describe("Hidden text");
  } else {
    n.with_value(input.text());
  }
  n.focused = focused;
  return n;
}

double Ui::label(std::string_view s, Point at, double max_width, double size, FontWeight weight, Color color) {
  std::string shown = elide(text, s, max_width, size, weight);
  auto m = text.layout_metrics(shown, size, weight, 0);
  text.draw_text_weighted(scene, shown, color, Transform::translate(at.x, at.y), 0, size, weight);
  // An elided label gets a command-less region carrying the full text as its tooltip. The returned
  // width is that of the shortened text.
  if (shown != s) region({at.x, at.y, m.width, m.height}, cmd::None{}, {}, std::string(s));
  return m.width;
}

double Ui::paragraph_height(std::string_view s, double width, double size, int max_lines, FontWeight weight) const {
  double height = text.layout_metrics(s, size, weight, width).height;
  double line = text.layout_metrics("Ag", size, weight, 0).height;
  // A max_lines of zero or less means no limit. The line height comes from a sample string.
  return max_lines > 0 ? std::min(height, line * max_lines) : height;
}

double Ui::paragraph(std::string_view s, Point at, double width, double size, Color color, int max_lines, FontWeight weight) {
  double full = text.layout_metrics(s, size, weight, width).height;
  double height = paragraph_height(s, width, size, max_lines, weight);
  // The 0.5 px tolerance keeps rounding in the layout from counting as overflow.
  if (height + 0.5 < full) {
    // Too long for its place: as much as fits in those lines with an ellipsis (the longest
    // prefix of whole characters, found by halving), and the whole text in a tooltip.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < s.size(); i = next_char(s, i)) starts.push_back(i);
    auto cut = [&](std::size_t k) { return std::string(s.substr(0, starts[k])) + "\u2026"; };
    std::size_t lo = 0, hi = starts.size() - 1;
    while (lo < hi) {
      std::size_t mid = (lo + hi + 1) / 2;
      // A prefix fits when its wrapped height stays within the allowed lines.
      if (text.layout_metrics(cut(mid), size, weight, width).height <= height + 0.5) lo = mid;
      else hi = mid - 1;
    }
    scene.push_clip(intersect({at.x, at.y, width, height}, clips_.back()));
    text.draw_text_weighted(scene, cut(lo), color, Transform::translate(at.x, at.y), width, size, weight);
    scene.pop_clip();
    region({at.x, at.y, width, height}, cmd::None{}, {}, std::string(s));
    return height;
  }
  text.draw_text_weighted(scene, s, color, Transform::translate(at.x, at.y), width, size, weight);
  return height;
}

AccessNode Ui::take_tree() {
  // Groups still open are attached to their parents here. The root is moved out, so the Ui's tree
  // is empty afterwards.
  while (stack_.size() > 1) {
    AccessNode done = std::move(stack_.back());
    stack_.pop_back();
    stack_.back().children.push_back(std::move(done));
  }
  return std::move(stack_.front());
}

}  // namespace app::views
