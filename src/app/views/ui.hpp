#pragma once
// One pass over the window per frame. Each widget call draws the widget, records its clickable
// region cut to the viewport it sits in, and emits its accessibility node, so what is drawn,
// what can be clicked and what assistive tools read come from the same state and cannot drift.
//
// Layers: while a modal dialog is open everything drawn outside it is inert: it still paints,
// but takes no click, hover, tooltip or focus and leaves nothing in the accessibility tree.
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/view_command.hpp"
#include "platform/ui/access.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/text_input.hpp"

namespace app {

// A clickable rectangle recorded while drawing; later regions win. `node` names the
// accessibility node of the same widget (empty for surfaces that only stop clicks or carry a
// tooltip).
struct HitRegion {
  vexa_ui::Rect rect;
  ViewCommand command;
  std::optional<std::string> tooltip;
  std::string node;
};

namespace views {

// Room enough for any text: a label that is never cut.
inline constexpr double kNoLimit = 1e9;

class Ui {
 public:
  Ui(vexa_ui::DrawContext& ctx, vexa_ui::Point pointer, bool pointer_down, bool modal_open);

  vexa_ui::Scene& scene;
  const vexa_ui::TextRenderer& text;
  const vexa_ui::Size window;

  // --- accessibility structure: groups nest; nodes go into the innermost open group.
  void open(vexa_ui::Role role, std::string id, std::string label);
  vexa_ui::AccessNode& group();
  void close();
  // A node in the innermost open group; while inert the node is discarded after the call.
  vexa_ui::AccessNode& node(vexa_ui::Role role, std::string id, std::string label);

  // --- layers
  void begin_modal();
  bool inert() const { return modal_open_ && !in_modal_; }

  // --- viewports: drawing and regions below are cut to r (within the enclosing viewport).
  void push_clip(vexa_ui::Rect r);
  void pop_clip();
  vexa_ui::Rect clip() const { return clips_.back(); }

  // --- regions
  // Records `command` over r cut to the viewport; nothing when inert or cut away entirely.
  void region(vexa_ui::Rect r, ViewCommand command, std::string node, std::optional<std::string> tooltip = std::nullopt);
  // An opaque surface: clicks on it reach nothing drawn before it.
  void block(vexa_ui::Rect r);
  bool hovered(vexa_ui::Rect r) const;

  // --- widgets
  // A push button; its node is a Button labelled `access_label` (the visible label when empty).
  vexa_ui::AccessNode& button(vexa_ui::Rect r, std::string_view label, vexa_ui::ButtonStyle style, ViewCommand command, std::string id,
              std::string access_label = {}, std::optional<std::string> tooltip = std::nullopt);
  // A text field: card, text scrolled to keep the caret visible, region and TextField node.
  vexa_ui::AccessNode& field(vexa_ui::TextInput& input, std::size_t index, vexa_ui::Rect r, bool focused, std::string id,
             std::string label);
  // The same for a field a dialog owns: a click runs `command`. A masked field's node never
  // carries its text.
  vexa_ui::AccessNode& field(vexa_ui::TextInput& input, vexa_ui::Rect r, bool focused, ViewCommand command, std::string id,
             std::string label);
  // One line of text at `at`, cut with an ellipsis to max_width. When cut, the
  // whole text becomes the tooltip of what is drawn. Returns the drawn width.
  double label(std::string_view text, vexa_ui::Point at, double max_width, double size, vexa_ui::FontWeight weight,
               vexa_ui::Color color);
  // Text wrapped to `width`, at most `max_lines` lines (0: all); returns the height used.
  double paragraph(std::string_view text, vexa_ui::Point at, double width, double size, vexa_ui::Color color,
                   int max_lines = 0, vexa_ui::FontWeight weight = vexa_ui::FontWeight::Regular);
  // The height paragraph() takes for the same arguments.
  double paragraph_height(std::string_view text, double width, double size, int max_lines = 0,
                          vexa_ui::FontWeight weight = vexa_ui::FontWeight::Regular) const;

  // --- results
  std::vector<HitRegion> take_regions() { return std::move(regions_); }
  vexa_ui::AccessNode take_tree();
  // The text fields this pass drew outside an inert layer (possibly scrolled out of view).
  const std::set<std::size_t>& shown_fields() const { return shown_fields_; }

 private:
  std::vector<vexa_ui::AccessNode> stack_;
  std::vector<vexa_ui::Rect> clips_;
  std::vector<HitRegion> regions_;
  std::set<std::size_t> shown_fields_;
  vexa_ui::AccessNode discarded_;
  vexa_ui::Point pointer_;
  bool pointer_down_ = false;
  bool modal_open_ = false;
  bool in_modal_ = false;
};

// `text` cut at a character boundary with an ellipsis so that it fits max_width; unchanged
// when it fits.
std::string elide(const vexa_ui::TextRenderer& text, std::string_view s, double max_width, double size,
                  vexa_ui::FontWeight weight);

}  // namespace views
}  // namespace app
