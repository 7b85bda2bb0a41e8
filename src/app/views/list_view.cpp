// The list screen: header with counts, search field, and the saved connections.
#include <cmath>
#include <fmt/format.h>
#include <numbers>

#include "app/views/views.hpp"
#include "platform/ui/surface.hpp"
#include "platform/ui/theme.hpp"

namespace app::views {

using namespace vexa_ui;
using profiles::Availability;

namespace {

// Compact widths, under 520, get the shorter title and button label; header_bottom measures the
// same title, so both follow g.compact.
std::string_view title_for(bool compact) { return compact ? "Remote" : "Remote machines"; }
std::string_view new_label(bool compact) { return compact ? "+ New" : "+ New connection"; }

// Ready has no chip, and that is what makes row draw a clickable Connect button; any other
// availability shows a chip naming what stops the connection.
std::optional<std::string_view> status_chip(Availability a) {
  switch (a) {
    case Availability::Ready: return std::nullopt;
    case Availability::NeedsAccess: return "Needs access";
    case Availability::NotSupported: return "Not supported";
    case Availability::Invalid: return "Fix profile";
  }
  return std::nullopt;
}

// Invalid is drawn in the error colour, NeedsAccess in warning and NotSupported in neutral.
Color chip_color(Availability a) {
  return a == Availability::Invalid ? Colors::error : a == Availability::NeedsAccess ? Colors::warning : Colors::neutral;
}

// Ten vertices, 36 degrees apart and starting straight up at minus pi/2, alternate between radius
// 7 and 2.94 to make a five-pointed star; row adds it as a closed path filled only for a
// favourite.
std::vector<Point> star_points(Point center) {
  std::vector<Point> points;
  for (int i = 0; i < 10; ++i) {
    double angle = i * std::numbers::pi / 5 - std::numbers::pi / 2;
    double radius = i % 2 == 0 ? 7 : 2.94;
    points.push_back({center.x + radius * std::cos(angle), center.y + radius * std::sin(angle)});
  }
  return points;
}

// The header block is at least 64 tall, or the title, a 4 gap and one counts line when those
// measure taller, starting 16 below the content top; list_geometry puts the search field 8 under
// it.
double header_bottom(const ListGeometry& g, const TextRenderer& text) {
  auto title = text.layout_metrics(title_for(g.compact), 22, FontWeight::Bold, 0);
  auto counts = text.layout_metrics("0", 13, FontWeight::Regular, 0);
  double block = std::max(64.0, title.height + 4 + counts.height);
  return g.top + 16 + block;
}

// Online gets a faint halo of radius 9 behind its dot; every presence draws a dot of radius 5.
void draw_presence(Scene& scene, Point center, profiles::Presence presence) {
  switch (presence) {
    case profiles::Presence::Online:
      scene.fill_circle(center, 9, Colors::success.with_alpha(0.25f));
      scene.fill_circle(center, 5, Colors::success);
      break;
    case profiles::Presence::Offline: scene.fill_circle(center, 5, Colors::error); break;
    case profiles::Presence::Unknown: scene.fill_circle(center, 5, Colors::muted); break;
  }
}

// One saved connection: the card, its text, star and buttons, and its list item with the
// actions it offers. Rows scrolled out of the viewport keep their nodes but paint nothing.
void row(const ProfileList& list, Ui& ui, const ListGeometry& g, const profiles::ConnectionProfile& p, Rect r, bool on_screen) {
  Scene& s = ui.scene;
  const TextRenderer& tr = ui.text;
  auto availability = profiles::availability_of(p);
  // Selection compares ids, so the highlight stays on the same profile whatever the filter shows.
  bool is_selected = list.selected && *list.selected == p.id;
  std::string state = availability == Availability::Ready ? "ready to connect"
                                                          : std::string(profiles::availability_text(availability, p.kind));
  // The row's own controls are the list item's children in the tree.
  std::string item_id = connection_id(p.id, "select");
  // The item's label carries the name, kind, target, state and last-used text, so the whole row is
  // described by one node.
  ui.open(Role::ListItem, item_id,
          fmt::format("{}, {}, {}, {}, last used {}", p.name, profiles::kind_label(p.kind), profiles::target_label(p), state, p.last_used));
  ui.group().selected = is_selected;
  std::string favourite_label = p.favorite ? "Remove from favourites" : "Add to favourites";
  // Off screen, the four control nodes are emitted with the same ids and labels as the painted
  // branch and the item is closed before returning, so the tree keeps its shape while the list
  // scrolls.
  if (!on_screen) {
    ui.node(Role::Button, connection_id(p.id, "connect"), "Connect");
    ui.node(Role::Button, connection_id(p.id, "edit"), "Edit connection");
    ui.node(Role::Toggle, connection_id(p.id, "favorite"), favourite_label).selected = p.favorite;
    ui.node(Role::Button, connection_id(p.id, "delete"), "Delete connection");
    ui.close();
    return;
  }
  surface::card(s, r, 12, ui.hovered(r) ? Colors::lift_hover : Colors::lift);
  if (is_selected) surface::edge_on(s, r, 12);
  // The whole card is a Select region under the item's id; the buttons and the star add their own
  // regions inside it.
  ui.region(r, cmd::Select{p.id}, item_id);

  double single_center = r.y + r.height / 2;
  draw_presence(s, {r.x + 22, g.stacked ? r.y + 36 : single_center}, p.presence);

  // The slot: Connect for a ready profile, otherwise the status chip; Edit left of it.
  double slot_right = r.right() - (g.stacked ? 12 : 16);
  // Stacked rows put the controls in a 32 high band 12 above the card's bottom; single-line rows
  // centre that band on the card.
  double buttons_y = g.stacked ? r.bottom() - 12 - 32 : single_center - 16;
  Rect slot;
  if (auto chip = status_chip(availability)) {
    auto cm = tr.layout_metrics(*chip, 11.5, FontWeight::Semibold, 0);
    // The chip is 24 high at buttons_y + 4, so it is centred in the same 32 band the buttons use,
    // and 20 wider than its text.
    slot = {slot_right - (cm.width + 20), buttons_y + 4, cm.width + 20, 24};
    Color c = chip_color(availability);
    s.fill_rect(slot, c.with_alpha(0.12f), 8);
    s.stroke_rect(slot, c.with_alpha(0.75f), 1, 8);
    tr.draw_text_weighted(s, *chip, c, Transform::translate(slot.x + 10, slot.y + (24 - cm.height) / 2), 0, 11.5, FontWeight::Semibold);
    // Not connectable here: the node stays, so assistive tools can ask why.
    ui.node(Role::Button, connection_id(p.id, "connect"), "Connect").describe(state);
  } else {
    // Connect is its text width plus 28, and never under 90; Edit below uses the same rule with a
    // 76 minimum.
    double w = std::max(tr.measure_weighted("Connect", 13, FontWeight::Semibold) + 28, 90.0);
    slot = {slot_right - w, buttons_y, w, 32};
    ui.button(slot, "Connect", ButtonStyle::Primary, cmd::AskConnect{p.id}, connection_id(p.id, "connect"));
  }
  double edit_w = std::max(tr.measure_weighted("Edit", 13, FontWeight::Semibold) + 28, 76.0);
  // Edit always sits 12 left of the slot, so its position moves with the chip's width.
  Rect edit{slot.x - 12 - edit_w, buttons_y, edit_w, 32};
  ui.button(edit, "Edit", ButtonStyle::Secondary, cmd::OpenEditForm{p.id}, connection_id(p.id, "edit"), "Edit connection");

  // Text runs from the name column to the controls; long names, targets and groups are cut.
  double name_x = r.x + 44;
  // Stacked rows have their buttons on a band of their own, so text may run to the card's right
  // padding.
  double text_right = g.stacked ? r.right() - 12 : edit.x - 16;
  double group_x = text_right;
  // The group takes at most 30% of the text width, right-aligned against text_right; group_x then
  // moves 16 further left and bounds both the name and the target line. Example: 400 of text width
  // leaves the group at most 120.
  if (!p.group.empty() && !g.stacked) {
    double room = std::max(0.0, (text_right - name_x) * 0.3);
    std::string shown = elide(tr, p.group, room, 12, FontWeight::Regular);
    auto gm = tr.layout_metrics(shown, 12, FontWeight::Regular, 0);
    group_x = text_right - gm.width;
    ui.label(p.group, {group_x, single_center - gm.height / 2}, room, 12, FontWeight::Regular, Colors::text_muted);
    group_x -= 16;
  }

  // Name and favourite star.
  double name_room = std::max(0.0, group_x - name_x - 32);
  // name_room keeps 32 back for the star, which is centred 16 past the drawn name with a 22 square
  // region around it.
  double name_w = ui.label(p.name, {name_x, r.y + 13}, name_room, 16, FontWeight::Semibold, Colors::text);
  Point star{name_x + name_w + 16, r.y + 21};
  PathShape shape{star_points(star), true, p.favorite, 1.2, p.favorite ? Colors::accent : Colors::muted};
  s.add(std::move(shape));
  // The star's region and its toggle node share the favorite id; delete gets a node with no
  // painted control or region here.
  ui.region({star.x - 11, star.y - 11, 22, 22}, cmd::ToggleFavorite{p.id}, connection_id(p.id, "favorite"), favourite_label);
  ui.node(Role::Toggle, connection_id(p.id, "favorite"), favourite_label).selected = p.favorite;
  ui.node(Role::Button, connection_id(p.id, "delete"), "Delete connection");

  // Kind pill, target, last used.
  double line_y = r.y + 42;
  auto token = profiles::kind_token(p.kind);
  double pill_w = tr.measure_weighted(token, 11, FontWeight::Semibold) + 16;
  Rect pill{name_x, line_y, pill_w, 18};
  surface::pill(s, pill, kind_color(p.kind).with_alpha(0.18f));
  auto tm = tr.layout_metrics(token, 11, FontWeight::Semibold, 0);
  tr.draw_text_weighted(s, token, kind_color(p.kind), Transform::translate(pill.x + 8, pill.y + (18 - tm.height) / 2), 0, 11, FontWeight::Semibold);
  double target_x = pill.right() + 12;
  // In single-line rows the target line stops where the group begins.
  double line_right = g.stacked ? r.right() - 12 : group_x;
  auto lh = tr.layout_metrics("Ag", 13, FontWeight::Regular, 0).height;
  double target_w = ui.label(profiles::target_label(p), {target_x, pill.y + (18 - lh) / 2}, std::max(0.0, line_right - target_x), 13,
                             FontWeight::Regular, Colors::text_muted);
  if (!g.stacked && !p.last_used.empty()) {
    std::string used = fmt::format("\u00b7 {}", p.last_used);
    double used_x = target_x + target_w + 14;
    // The last-used text is drawn only when all of it fits; it is never cut.
    if (used_x + tr.measure(used, 12) <= line_right) {
      auto um = tr.layout_metrics(used, 12, FontWeight::Regular, 0);
      tr.draw_text(s, used, Colors::text_muted, Transform::translate(used_x, pill.y + (18 - um.height) / 2), 0, 12);
    }
  }
  // Stacked rows show the group left of the buttons when a useful part of it fits.
  if (double room = edit.x - 12 - name_x; !p.group.empty() && g.stacked && room >= 48) {
    auto gm = tr.layout_metrics("Ag", 12, FontWeight::Regular, 0);
    ui.label(p.group, {name_x, buttons_y + (32 - gm.height) / 2}, room, 12, FontWeight::Regular, Colors::text_muted);
  }
  ui.close();
}

// Centres its text in the list's width, starting 48 below the viewport top; the lambda returns
// each block's wrapped height so the next line stacks under it.
void empty_state(const ProfileList& list, Ui& ui, const ListGeometry& g) {
  const TextRenderer& tr = ui.text;
  double cx = (g.left + g.right) / 2;
  double y = g.viewport.y + 48;
  double room = std::max(0.0, g.right - g.left - 48);
  auto centred = [&](std::string_view text, double top, double size, FontWeight weight, Color color) {
    double h = tr.layout_metrics(text, size, weight, room).height;
    // The width is capped at room, so a string that wraps to room is still centred.
    double w = std::min(tr.measure_weighted(text, size, weight), room);
    tr.draw_text_weighted(ui.scene, text, color, Transform::translate(cx - w / 2, top), room, size, weight);
    return h;
  };
  // With no profiles at all it offers a New connection button under two lines; profiles that exist
  // but are all filtered out only get the no-match line.
  if (list.profiles.empty()) {
    double t = centred("No machines yet", y, 18, FontWeight::Bold, Colors::text);
    double b = centred("Add one to reach it over SSH, VNC, or the Vexa relay.", y + t + 8, 13, FontWeight::Regular, Colors::text_muted);
    ui.node(Role::Text, "remote.list.empty", "No machines yet. Add a connection to reach it over SSH, VNC, or the Vexa relay.");
    double w = tr.measure_weighted("+ New connection", 13, FontWeight::Semibold) + 28;
    ui.button({cx - w / 2, y + t + b + 24, w, 36}, "+ New connection", ButtonStyle::Primary, cmd::OpenNewForm{}, "remote.list.empty.new",
              "New connection");
  } else {
    centred("No machines match your search.", y, 14, FontWeight::Regular, Colors::text_muted);
    ui.node(Role::Text, "remote.list.empty", "No machines match your search.");
  }
}

}  // namespace

// Derived from the window and text metrics alone, with nothing kept between frames: compact below
// 520 wide, the search field under the header, a viewport reaching to 16 above the content bottom,
// and stacked rows 116 tall below 620 wide, 72 otherwise.
ListGeometry list_geometry(const WindowState& window, const TextRenderer& text) {
  ListGeometry g;
  Rect c = window.content;
  g.left = content_left(window);
  g.right = c.right();
  g.top = c.y;
  g.compact = g.right - g.left < 520;
  double search_y = header_bottom(g, text) + 8;
  g.search = {g.left + 24, search_y, std::max(0.0, g.right - g.left - 48), 36};
  double list_top = g.search.bottom() + 16;
  g.viewport = {g.left + 24, list_top, g.search.width, std::max(0.0, c.bottom() - 16 - list_top)};
  g.stacked = g.viewport.width < 620;  // logical pixels, whatever the display's scale
  g.row_height = g.stacked ? 116 : 72;
  return g;
}

void list_screen(ProfileList& list, const WindowState& window, const Fields& fields, Ui& ui) {
  auto g = list_geometry(window, ui.text);
  const TextRenderer& tr = ui.text;
  ui.open(Role::Group, "remote.list-screen", "Connections");
  auto title = title_for(g.compact);
  double title_x = title_left(window);
  auto label = new_label(g.compact);
  // The New button is its text width plus 28, at least 88 when compact and 150 otherwise; the
  // title's width stops 12 short of it.
  double bw = std::max(tr.measure_weighted(label, 13, FontWeight::Semibold) + 28, g.compact ? 88.0 : 150.0);
  Rect new_button{g.right - 24 - bw, g.top + 16, bw, 32};
  auto tm = tr.layout_metrics(title, 22, FontWeight::Bold, 0);
  ui.label(title, {title_x, g.top + 16}, std::max(0.0, new_button.x - 12 - title_x), 22, FontWeight::Bold, Colors::text);
  ui.node(Role::Heading, "remote.list.heading", std::string(title));
  std::string counts = counts_line(list);
  ui.label(counts, {title_x, g.top + 16 + tm.height + 4}, std::max(0.0, g.right - 24 - title_x), 13, FontWeight::Regular,
           Colors::text_muted);
  ui.node(Role::Text, "remote.list.counts", counts);
  ui.button(new_button, label, ButtonStyle::Primary, cmd::OpenNewForm{}, "remote.list.new", "New connection");

  ui.field(fields.inputs[kSearch], kSearch, g.search, fields.focused == kSearch, "remote.field:search", "Search saved connections")
      .describe("Shortcut: slash or Control F");

  auto shown = list.visible();
  double pitch = g.pitch();
  // Example: 10 rows at pitch 80 in a 500 high viewport give 10 * 80 - 8 - 500 = 292; fewer rows
  // than fit give 0. The scroll is clamped against it every frame, so a shrinking list pulls the
  // scroll back.
  list.scroll_max = std::max(0.0, static_cast<double>(shown.size()) * pitch - 8 - g.viewport.height);
  list.scroll = std::clamp(list.scroll, 0.0, list.scroll_max);
  list.pitch = pitch;
  list.viewport_height = g.viewport.height;
  // With nothing shown the outer group is closed here, since the list group and its clip are never
  // opened.
  if (shown.empty()) {
    empty_state(list, ui, g);
    ui.close();
    return;
  }
  ui.open(Role::List, "remote.list", "Saved connections");
  // Rows paint and take clicks only inside the list's viewport: not under the search field.
  ui.push_clip({g.viewport.x - 4, g.viewport.y, g.viewport.width + 8, g.viewport.height});
  for (std::size_t i = 0; i < shown.size(); ++i) {
    double y = g.viewport.y + static_cast<double>(i) * pitch - list.scroll;
    // A row counts as on screen when any part of it overlaps the viewport; the rest only add their
    // nodes.
    bool on_screen = y < g.viewport.bottom() && y + g.row_height > g.viewport.y;
    row(list, ui, g, *shown[i], {g.viewport.x, y, g.viewport.width, g.row_height}, on_screen);
  }
  ui.pop_clip();
  ui.close();
  // Two closes: the list, then the screen group opened at the top.
  ui.close();
}

}  // namespace app::views
