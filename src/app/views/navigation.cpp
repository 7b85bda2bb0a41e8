// The navigation panel and its toggle.
#include "app/views/views.hpp"
#include "platform/ui/surface.hpp"
#include "platform/ui/theme.hpp"

namespace app::views {

using namespace vexa_ui;

namespace {

// Three 18 by 2 bars, 6 apart, spanning 14 pixels centred in r.
void draw_bars(Scene& scene, Rect r) {
  double x = r.center().x - 9, y = r.center().y - 7;
  for (int i = 0; i < 3; ++i) scene.fill_rect({x, y + 6.0 * i, 18, 2}, Colors::text, 1);
}

// A small list glyph and a plus glyph for the panel's entries.
void draw_list_glyph(Scene& scene, Rect r, Color c) {
  for (int i = 0; i < 3; ++i) {
    scene.fill_circle({r.center().x - 7, r.center().y - 6 + 6.0 * i}, 1.5, c);
    scene.fill_rect({r.center().x - 3, r.center().y - 7 + 6.0 * i, 11, 2}, c, 1);
  }
}
void draw_plus_glyph(Scene& scene, Rect r, Color c) {
  scene.fill_rect({r.center().x - 8, r.center().y - 1, 16, 2}, c, 1);
  scene.fill_rect({r.center().x - 1, r.center().y - 8, 2, 16}, c, 1);
}

}  // namespace

// The panel is 64 wide and slides in from the left: slide() at 0 puts it at c.x - 64, at 1 at c.x.
// Below a reveal of 0.001 none of the panel is drawn and its entries get no click regions.
void navigation(const WindowState& window, Ui& ui) {
  Rect c = window.content;
  Scene& scene = ui.scene;
  double reveal = window.flap.reveal();
  ui.open(Role::Group, "remote.nav", "Remote navigation");
  Rect toggle{c.x + 12, c.y + 12, 40, 40};
  bool open = window.nav_open();
  if (reveal > 0.001) {
    double left = c.x - (1 - window.flap.slide()) * 64;
    Rect panel{left, c.y, 64, c.height};
    chrome::shell::panel_ground(scene, panel);
    chrome::shell::chrome_hairline(scene, {panel.right() - 1, panel.y, 1, panel.height});
    // ui.block gets the panel's rect in each frame that draws it.
    ui.block(panel);
  }
  if (ui.hovered(toggle)) scene.fill_rect(toggle, Colors::lift_hover, 10);
  // Open shows a left angle mark and closed shows the bars; the toggle's label follows the same
  // state.
  if (open) {
    auto m = ui.text.layout_metrics("\u2039", 22, FontWeight::Regular, 0);
    ui.text.draw_text(scene, "\u2039", Colors::text,
                      Transform::translate(toggle.center().x - m.width / 2, toggle.center().y - m.height / 2), 0, 22);
  } else {
    draw_bars(scene, toggle);
  }
  std::string toggle_label = open ? "Close navigation" : "Open navigation";
  ui.region(toggle, cmd::ToggleNavigation{}, "remote.nav.toggle", toggle_label);
  ui.node(Role::Button, "remote.nav.toggle", toggle_label).describe("Show Connections and Add connection");
  // The entries are in the tree whether or not the panel shows: they are reachable by keyboard
  // (Control+N, Control+F) either way.
  Rect list_entry{0, 0, 0, 0}, add_entry{0, 0, 0, 0};
  if (reveal > 0.001) {
    // The entries take the panel's sliding left edge, so they move with it.
    double left = c.x - (1 - window.flap.slide()) * 64;
    list_entry = {left + 12, c.y + 68, 40, 40};
    add_entry = {left + 12, c.y + 116, 40, 40};
    bool on_list = window.screen == Screen::List;
    // The list entry is tinted with the accent while the list screen shows and takes the hover
    // tint otherwise; the add entry only takes hover.
    if (on_list) scene.fill_rect(list_entry, Colors::accent.with_alpha(0.16f), 10);
    else if (ui.hovered(list_entry)) scene.fill_rect(list_entry, Colors::lift_hover, 10);
    if (ui.hovered(add_entry)) scene.fill_rect(add_entry, Colors::lift_hover, 10);
    draw_list_glyph(scene, list_entry, on_list ? Colors::accent : Colors::text_muted);
    draw_plus_glyph(scene, add_entry, Colors::text_muted);
    ui.region(list_entry, cmd::OpenList{}, "remote.nav.list", "Connections");
    ui.region(add_entry, cmd::OpenNewForm{}, "remote.connection.new", "Add connection (Ctrl+N)");
  }
  ui.node(Role::Button, "remote.nav.list", "Connections");
  ui.node(Role::Button, "remote.connection.new", "Add connection");
  ui.close();
}

}  // namespace app::views
