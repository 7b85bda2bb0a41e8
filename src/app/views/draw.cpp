// The whole window in one pass, in drawing order: screen, navigation, notice, dialog, tooltip.
// The accessibility tree is what that pass emitted.
#include "app/remote_app.hpp"
#include "app/views/views.hpp"
#include "platform/ui/theme.hpp"

namespace app {

using namespace vexa_ui;

void RemoteApp::draw(DrawContext& ctx) {
  window.scale = ctx.scale;
  ctx.scene.fill_rect({0, 0, ctx.window.width, ctx.window.height}, Colors::background);
  if (!dialogs.modal_open()) dialogs.scroll = 0;  // each dialog opens at the top of its text
  views::Ui ui(ctx, window.pointer, window.pointer_down, dialogs.modal_open());
  views::Fields fields{inputs, focused_input};
  switch (window.screen) {
    case Screen::List: views::list_screen(list, window, fields, ui); break;
    case Screen::FormNew:
    case Screen::FormEdit: views::form_screen(form, window, fields, ui); break;
    case Screen::Session: {
      views::SessionView view{live, list.find(live.target.id), waiting_host_key(live.target.id)};
      views::session_screen(view, window, ui);
      break;
    }
  }
  if (!(window.fullscreen && window.screen == Screen::Session)) views::navigation(window, ui);
  views::notice_card(dialogs, window, ui);
  views::confirmation(dialogs, list, window, ui);
  views::secret_dialog(dialogs, window, ui);
  hit_regions = ui.take_regions();
  // A field that is not on screen (another kind's field, scrolled away, under a dialog) gives
  // up the focus, so it cannot swallow keys the user cannot see land.
  if (focused_input && !ui.shown_fields().contains(*focused_input) && !dialogs.modal_open()) focus_input(std::nullopt);
  access_tree = ui.take_tree();
  if ((window.screen == Screen::FormNew || window.screen == Screen::FormEdit)) {
    window.page_scroll = std::clamp(window.page_scroll, 0.0, window.page_scroll_max);
    // A field that takes the focus (Tab, a click, a shortcut) is scrolled into view once.
    if (focused_input && focused_input != form.revealed_field) {
      Rect r = form.field_rects[*focused_input];
      double top = form.viewport.y + 8, bottom = form.viewport.bottom() - 8;
      double next = window.page_scroll;
      if (r.bottom() - next > bottom) next = r.bottom() - bottom;
      if (r.y - next < top) next = r.y - top;
      next = std::clamp(next, 0.0, window.page_scroll_max);
      if (next != window.page_scroll) {
        window.page_scroll = next;
        mark_repaint();
      }
    }
    form.revealed_field = focused_input;
  }
  // A tooltip belongs to a region that can still be hovered; a dialog opening hides the rest.
  if (tooltips.visible() || tooltips.unsettled()) {
    bool anchored = false;
    for (const auto& r : hit_regions) anchored = anchored || (r.tooltip && *r.tooltip == tooltips.text() && r.rect.contains(window.pointer));
    if (!anchored) tooltips.dismiss();
  }
  tooltips.draw_hover_tooltip(ctx.scene, ctx.text, ctx.window);
}

AccessNode RemoteApp::accessibility_tree() {
  // Changed since the last frame: a pass over the current state into a scratch scene, so the
  // tree never describes a screen that is about to be replaced. The next frame draws the same.
  if (needs_repaint_) {
    if (!tree_text_) tree_text_ = std::make_unique<TextRenderer>();
    tree_text_->set_scale_factor(window.scale);
    Scene scratch;
    DrawContext ctx{scratch, *tree_text_, {window.content.right(), window.content.bottom()}, window.scale};
    draw(ctx);
  }
  return access_tree;
}

}  // namespace app
