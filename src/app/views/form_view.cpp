// The connection form: protocol, fields per kind, authentication, problems and actions.
#include <fmt/format.h>

#include "app/views/views.hpp"
#include "platform/ui/surface.hpp"
#include "platform/ui/theme.hpp"

namespace app::views {

using namespace vexa_ui;
using profiles::ConnectionKind;

namespace {

// Shortens a device's endpoint id for display only; the row's selection test and its node use the
// device's full id and name.
std::string short_id(const std::string& id) {
  // 12 characters, then an ellipsis when the id is longer.
  std::size_t chars = 0, i = 0;
  // Counts up to 12 UTF-8 characters by stepping over whole sequences: the lead byte sets the
  // step, 1 below 0x80, 2 for 110xxxxx, 3 for 1110xxxx and 4 for anything else.
  while (i < id.size() && chars < 12) {
    unsigned char c = static_cast<unsigned char>(id[i]);
    i += c < 0x80 ? 1 : c >> 5 == 6 ? 2 : c >> 4 == 14 ? 3 : 4;
    ++chars;
  }
  // A multi-byte step near the end can pass the string's size, so i is clamped before the length
  // test; an id of 12 or fewer characters comes back unchanged, with no ellipsis.
  i = std::min(i, id.size());
  return i < id.size() ? id.substr(0, i) + "\u2026" : id;
}

// Draws a section heading at (x, y) and returns the y where that section's content starts: the
// heading's measured height plus a 6 pixel gap.
double heading(Ui& ui, std::string_view text, double x, double y) {
  auto m = ui.text.layout_metrics(text, 12.5, FontWeight::Semibold, 0);
  ui.text.draw_text_weighted(ui.scene, text, Colors::text_muted, Transform::translate(x, y), 0, 12.5, FontWeight::Semibold);
  return y + m.height + 6;
}

}  // namespace

// The column is at most 560 wide, and 48 narrower than the space right of content_left when that
// space is small, centred in it and 72 below the content top. Example: 700 free gives 560 wide at
// left + 70. Its height is 0; form_screen grows downward from its y.
Rect form_column(const WindowState& window) {
  Rect c = window.content;
  double left = content_left(window);
  double width = std::min(c.right() - left - 48, 560.0);
  return {left + (c.right() - left - width) / 2, c.y + 72, std::max(0.0, width), 0};
}

// Besides painting, this fills form.field_rects, form.viewport and window.page_scroll_max, which
// draw() uses after the pass to clamp page_scroll and to bring the focused field into view. Every
// y below is in screen coordinates, already shifted up by page_scroll.
void form_screen(FormState& form, WindowState& window, const Fields& fields, Ui& ui) {
  Scene& s = ui.scene;
  const TextRenderer& tr = ui.text;
  const auto& f = form.fields;
  bool editing = window.screen == Screen::FormEdit;
  Rect c = window.content;
  std::string title = editing ? "Edit connection" : "New connection";
  ui.open(Role::Group, "remote.form", title);
  double tx = title_left(window);
  ui.label(title, {tx, c.y + 18}, std::max(0.0, c.right() - 24 - tx), 22, FontWeight::Bold, Colors::text);
  ui.node(Role::Heading, "remote.form.heading", title);
  Rect col = form_column(window);
  double x = col.x, w = col.width;

  // Everything below the title scrolls when the window is too short for it.
  Rect viewport{c.x, col.y - 8, c.width, std::max(0.0, c.bottom() - col.y + 8)};
  // This clip is popped only after the actions group, so every toggle, field and button below is
  // cut to the viewport.
  ui.push_clip(viewport);
  double top = col.y - window.page_scroll;

  // Protocol.
  double y = heading(ui, "Protocol", x, top);
  Rect toggle{x, y, w, 40};
  std::vector<std::string> labels;
  std::optional<std::size_t> chosen;
  // The chosen segment is the offered kind equal to the profile's kind; a kind missing from
  // kOfferedKinds leaves chosen empty, so no segment shows as selected.
  for (std::size_t i = 0; i < std::size(kOfferedKinds); ++i) {
    labels.emplace_back(profiles::kind_token(kOfferedKinds[i]));
    if (kOfferedKinds[i] == f.kind) chosen = i;
  }
  auto segments = ToggleGroup::paint(s, tr, toggle, labels, chosen);
  ui.open(Role::Group, "remote.form.protocol", "Protocol");
  for (std::size_t i = 0; i < segments.size(); ++i) {
    std::string id = fmt::format("remote.kind:{}", labels[i]);
    // Each segment gets a click region and a toggle node under the same id, built from its kind
    // token.
    ui.region(segments[i], cmd::ChooseKind{kOfferedKinds[i]}, id);
    ui.node(Role::Toggle, id, labels[i]).selected = chosen == i;
  }
  ui.close();
  y += 56;

  if (f.kind == ConnectionKind::Rdp) {
    std::string body = "RDP has no client backend here. Select SSH, VNC, or Vexa to migrate this profile.";
    double body_h = tr.layout_metrics(body, 11.5, FontWeight::Regular, w - 24).height;
    // The title sits 9 below the top and the body 29 below it, with 9 under the body, so the box
    // grows with the wrapped body.
    Rect note{x, y, w, 29 + body_h + 9};
    s.fill_rect(note, Colors::warning.with_alpha(0.12f), 8);
    s.stroke_rect(note, Colors::warning.with_alpha(0.75f), 1, 8);
    tr.draw_text_weighted(s, "Legacy RDP profile", Colors::warning, Transform::translate(x + 12, y + 9), w - 24, 12, FontWeight::Semibold);
    tr.draw_text(s, body, Colors::text, Transform::translate(x + 12, y + 29), w - 24, 11.5);
    ui.node(Role::Alert, "remote.form.legacy-rdp",
            "Legacy RDP profile. RDP has no client backend in this build; select SSH, VNC, or Vexa to migrate this profile.");
    y += note.height + 12;
  }
  if (f.kind == ConnectionKind::Vexa) {
    y = heading(ui, "Discovered Vexa devices", x, y);
    ui.open(Role::Group, "remote.form.devices", "Discovered Vexa devices");
    // Columns narrower than 360 drop the short id and give its space back to the name.
    bool show_ids = w >= 360;
    for (std::size_t i = 0; i < form.nearby_devices.size(); ++i) {
      const auto& d = form.nearby_devices[i];
      // Rows are 36 tall on a 44 pitch, leaving 8 between them; the whole block's height is added
      // to y once, after the loop.
      Rect row{x, y + 44.0 * static_cast<double>(i), w, 36};
      // A row counts as chosen when its endpoint id equals the host field, so the selection is
      // read from the host value.
      bool chosen_row = d.endpoint_id == f.host;
      if (chosen_row) {
        s.fill_rect(row, Colors::accent.with_alpha(0.14f), 8);
        surface::edge_on_with(s, row, 8, Colors::accent, 1.5);
      } else {
        s.fill_rect(row, ui.hovered(row) ? Colors::lift_hover : Colors::lift, 8);
      }
      s.fill_circle({row.x + 16, row.center().y}, 4, d.online ? Colors::success : Colors::muted);
      double lh = tr.layout_metrics("Ag", 13, FontWeight::Regular, 0).height;
      double name_room = row.width - 30 - (show_ids ? 172 : 12);
      ui.label(d.name, {row.x + 30, row.center().y - lh / 2}, std::max(0.0, name_room), 13, FontWeight::Regular, Colors::text);
      if (show_ids) {
        auto idm = tr.layout_metrics(short_id(d.endpoint_id), 12, FontWeight::Regular, 0);
        tr.draw_text(s, short_id(d.endpoint_id), Colors::text_muted, Transform::translate(row.right() - 160, row.center().y - idm.height / 2), 0, 12);
      }
      std::string id = fmt::format("remote.device:{}", i);
      ui.region(row, cmd::ChooseDevice{i}, id);
      ui.node(Role::Button, id, fmt::format("{}, {}", d.name, d.online ? "online" : "offline")).selected = chosen_row;
    }
    ui.close();
    y += 44.0 * static_cast<double>(form.nearby_devices.size()) + 8;
  }

  // Draws one input and records its rect with page_scroll added back, in unscrolled coordinates,
  // so draw() can test it against any later scroll. keys is indexed by the same field index, so
  // its order must follow the field constants; any index other than name, host, port or user is
  // labelled Group.
  auto field = [&](std::size_t index, Rect r) {
    static constexpr const char* keys[] = {"search", "name", "host", "port", "user", "group"};
    std::string label = index == kName   ? "Connection name"
                        : index == kHost ? (f.kind == ConnectionKind::Vexa ? "Device node" : "Host name or IP address")
                        : index == kPort ? "Port"
                        : index == kUser ? "User name"
                                         : "Group";
    ui.field(fields.inputs[index], index, r, fields.focused == index, fmt::format("remote.field:{}", keys[index]), label);
    form.field_rects[index] = {r.x, r.y + window.page_scroll, r.width, r.height};
  };
  y = heading(ui, "Name", x, y);
  field(kName, {x, y, w, 40});
  y += 40 + 16;
  y = heading(ui, f.kind == ConnectionKind::Vexa ? "Device node" : "Host", x, y);
  if (f.kind == ConnectionKind::Vexa) {
    field(kHost, {x, y, w, 40});
  } else {
    // Example: w 560 gives port_w 130, a host field 430 wide and a port at x + 442, 118 wide; the
    // 12 gap is taken from the port's width.
    double port_w = std::min(130.0, w * 0.35);
    field(kHost, {x, y, w - port_w, 40});
    field(kPort, {x + w - port_w + 12, y, port_w - 12, 40});
  }
  y += 40 + 16;
  // VNC shows Group alone, SSH and RDP split one row into User and Group, and Vexa shows neither.
  if (f.kind == ConnectionKind::Vnc) {
    y = heading(ui, "Group", x, y);
    field(kGroup, {x, y, w, 40});
    y += 40 + 16;
  } else if (f.kind == ConnectionKind::Ssh || f.kind == ConnectionKind::Rdp) {
    y = heading(ui, "User", x, y);
    double half = (w - 12) / 2;
    field(kUser, {x, y, half, 40});
    field(kGroup, {x + half + 12, y, half, 40});
    y += 40 + 16;
  }

  y = heading(ui, "Authentication", x, y);
  if (f.kind == ConnectionKind::Vexa) {
    std::string text = "Authenticated by Vexa device identity over the P2P fabric \u2014 no password needed.";
    auto m = tr.layout_metrics(text, 12.5, FontWeight::Regular, w - 24);
    Rect note{x, y, w, std::max(40.0, m.height + 16)};
    s.fill_rect(note, Colors::accent.with_alpha(0.1f), 8);
    tr.draw_text(s, text, Colors::text, Transform::translate(x + 12, note.center().y - m.height / 2), w - 24, 12.5);
    ui.node(Role::Text, "remote.form.vexa-authentication",
            "Authentication: Vexa device identity. No password is stored or requested.");
    y += note.height + 16;
  } else {
    // Only the methods allowed for the kind are offered; a stored method outside that set leaves
    // no segment selected.
    auto allowed = profiles::allowed_auth(f.kind);
    std::vector<std::string> names;
    std::optional<std::size_t> current;
    for (std::size_t i = 0; i < allowed.size(); ++i) {
      names.emplace_back(profiles::auth_label(allowed[i]));
      if (allowed[i] == f.auth) current = i;
    }
    auto segs = ToggleGroup::paint(s, tr, {x, y, w, 40}, names, current);
    ui.open(Role::Group, "remote.form.authentication", "Authentication");
    for (std::size_t i = 0; i < segs.size(); ++i) {
      std::string id = fmt::format("remote.auth:{}", profiles::auth_token(allowed[i]));
      ui.region(segs[i], cmd::ChooseAuth{allowed[i]}, id);
      ui.node(Role::Toggle, id, names[i]).selected = current == i;
    }
    ui.close();
    y += 56;
  }

  auto messages = visible_form_messages(form.fields, form.flags);
  std::string joined, problems;
  // The same messages are joined twice: with a middle dot for the painted line and with full stops
  // for the problems node, which stays an empty string when there are no messages.
  for (const auto& m : messages) {
    joined += (joined.empty() ? "" : " \u00b7 ") + m;
    problems += (problems.empty() ? "" : ". ") + m;
  }
  std::string line = joined.empty() ? "Enter a name and target to save this connection." : joined;
  y += ui.paragraph(line, {x, y}, w, 12.5, joined.empty() ? Colors::text_muted : Colors::error);
  ui.node(Role::Text, "remote.form.problems", problems);

  double by = y + 28;
  ui.open(Role::Group, "remote.form.actions", "Form actions");
  Rect save{x + w - 120, by, 120, 40};
  ui.button({save.x - 12 - 98, by, 98, 40}, "Cancel", ButtonStyle::Secondary, cmd::CancelForm{}, "remote.form.cancel");
  ui.button(save, "Save", ButtonStyle::Primary, cmd::SaveForm{}, "remote.form.save", "Save connection");
  double bottom = by + 40;
  if (editing) {
    // Beside Cancel when the column has room, otherwise on a row of its own.
    bool beside = w >= 120 + 12 + 98 + 12 + 120;
    Rect del{x, beside ? by : by + 52, 120, 40};
    ui.button(del, "Delete", ButtonStyle::Destructive, cmd::AskDelete{form.editing_id}, connection_id(form.editing_id, "delete"),
              "Delete connection");
    bottom = del.bottom();
  }
  ui.close();
  ui.pop_clip();
  // bottom is in scrolled coordinates, so adding page_scroll turns it into content height.
  // Example: bottom 900, page_scroll 100 and a viewport bottom of 700 give a max of 324, which
  // keeps a 24 margin under the last button.
  window.page_scroll_max = std::max(0.0, bottom + 24 + window.page_scroll - viewport.bottom());
  form.viewport = viewport;
  ui.close();
}

}  // namespace app::views
