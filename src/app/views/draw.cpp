// The whole window in one pass, in drawing order: screen, navigation, notice, dialog, tooltip.
// The accessibility tree is what that pass emitted.
#include "app/views/views.hpp"
#include "platform/ui/theme.hpp"

namespace app {

using namespace vexa_ui;

void RemoteApp::draw(DrawContext& ctx) {
  scale = ctx.scale;
  ctx.scene.fill_rect({0, 0, ctx.window.width, ctx.window.height}, Colors::background);
  if (!pending_confirmation) dialog_scroll = 0;  // each dialog opens at the top of its text
  views::Ui ui(ctx, pointer, pointer_down, pending_confirmation.has_value());
  switch (screen) {
    case Screen::List: views::list_screen(*this, ui); break;
    case Screen::FormNew:
    case Screen::FormEdit: views::form_screen(*this, ui); break;
    case Screen::Session: views::session_screen(*this, ui); break;
  }
  if (!(fullscreen && screen == Screen::Session)) views::navigation(*this, ui);
  views::notice_card(*this, ui);
  views::confirmation(*this, ui);
  hit_regions = ui.take_regions();
  // A field that is not on screen (another kind's field, scrolled away, under a dialog) gives
  // up the focus, so it cannot swallow keys the user cannot see land.
  if (focused_input && !ui.shown_fields().contains(*focused_input) && !pending_confirmation) focus_input(std::nullopt);
  access_tree = ui.take_tree();
  if ((screen == Screen::FormNew || screen == Screen::FormEdit)) {
    page_scroll = std::clamp(page_scroll, 0.0, page_scroll_max);
    // A field that takes the focus (Tab, a click, a shortcut) is scrolled into view once.
    if (focused_input && focused_input != revealed_field) {
      Rect r = form_field_rects[*focused_input];
      double top = form_viewport.y + 8, bottom = form_viewport.bottom() - 8;
      double next = page_scroll;
      if (r.bottom() - next > bottom) next = r.bottom() - bottom;
      if (r.y - next < top) next = r.y - top;
      next = std::clamp(next, 0.0, page_scroll_max);
      if (next != page_scroll) {
        page_scroll = next;
        mark_repaint();
      }
    }
    revealed_field = focused_input;
  }
  // A tooltip belongs to a region that can still be hovered; a dialog opening hides the rest.
  if (tooltips.visible() || tooltips.unsettled()) {
    bool anchored = false;
    for (const auto& r : hit_regions) anchored = anchored || (r.tooltip && *r.tooltip == tooltips.text() && r.rect.contains(pointer));
    if (!anchored) tooltips.dismiss();
  }
  tooltips.draw_hover_tooltip(ctx.scene, ctx.text, ctx.window);
}

AccessNode RemoteApp::accessibility_tree() {
  // Changed since the last frame: a pass over the current state into a scratch scene, so the
  // tree never describes a screen that is about to be replaced. The next frame draws the same.
  if (needs_repaint_) {
    if (!tree_text_) tree_text_ = std::make_unique<TextRenderer>();
    tree_text_->set_scale_factor(scale);
    Scene scratch;
    DrawContext ctx{scratch, *tree_text_, {content_.right(), content_.bottom()}, scale};
    draw(ctx);
  }
  return access_tree;
}

}  // namespace app
