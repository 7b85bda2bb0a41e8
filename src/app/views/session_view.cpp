// The session screen: header bar, and the status card while the session is not live.
#include <fmt/format.h>

#include "app/views/views.hpp"
#include "platform/ui/surface.hpp"
#include "platform/ui/theme.hpp"

namespace app::views {

using namespace vexa_ui;
using profiles::ConnectionKind;
using SK = vexa::sys::SessionStatus::Kind;

namespace {

// Texts and colour for the status card: a title for the pill, zero or more body lines drawn one
// under another, and a tone that tints both the badge and the pill.
struct CardTexts {
  std::string title;
  std::vector<std::string> body;
  Color tone;
};

// Picks the card's wording from the session status and the profile's kind. With no status at all
// it reports that the transport is unavailable. Connecting reads as waiting for consent only for
// Vexa profiles, and other kinds get a generic connecting line. Unavailable and Failed put the
// status's own text first in the body.
CardTexts card_texts(const std::optional<vexa::sys::SessionStatus>& status, ConnectionKind kind) {
  if (!status) {
    return {"Not connected", {"This transport is unavailable in this build.", "Your saved connection is unchanged."}, Colors::neutral};
  }
  switch (status->kind) {
    case SK::Connecting:
      if (kind == ConnectionKind::Vexa) {
        return {"Waiting for consent\u2026",
                {"Opening an authenticated route to the exact target, then waiting for it to share a workspace surface\u2026"},
                Colors::progress};
      }
      return {"Connecting\u2026", {"Negotiating the transport and authenticating\u2026"}, Colors::progress};
    case SK::Connected: return {"Connected", {}, Colors::success};
    case SK::Ended: return {"Session ended", {"The remote closed the session."}, Colors::neutral};
    case SK::Unavailable: {
      // The advice depends on the kind: Rdp is told to switch protocol, Vexa that nothing was
      // attempted, and every other kind (Ssh, Vnc) gets the install advice.
      std::string advice = kind == ConnectionKind::Rdp    ? "Edit this saved profile to use SSH, VNC, or Vexa device control."
                           : kind == ConnectionKind::Vexa ? "No connection was attempted."
                                                          : "Use Vexa device control now, or install Remote with live network and host-key trust access.";
      return {"Connection not available", {status->text, advice}, Colors::neutral};
    }
    case SK::Failed:
      return {"Connection failed", {status->text, "This is the real error \u2014 nothing is simulated."}, Colors::error};
  }
  // Reached only when the kind holds a value outside the enumerators; it yields an empty title and
  // a default-constructed tone.
  return {};
}

// Text for the accessibility status node. Unavailable and Failed carry the status text after a
// colon, so a failure with text "timeout" reads "Connection failed: timeout".
std::string status_label(const std::optional<vexa::sys::SessionStatus>& status) {
  if (!status) return "Not connected";
  switch (status->kind) {
    case SK::Connecting: return "Connecting";
    case SK::Connected: return "Connected";
    case SK::Ended: return "Session ended";
    case SK::Unavailable: return fmt::format("Not available: {}", status->text);
    case SK::Failed: return fmt::format("Connection failed: {}", status->text);
  }
  return "Not connected";
}

// Colour of the small dot in the header. Ended and Unavailable fall to the default branch and look
// the same as having no status.
Color status_dot(const std::optional<vexa::sys::SessionStatus>& status) {
  if (!status) return Colors::muted;
  switch (status->kind) {
    case SK::Connecting: return Colors::progress;
    case SK::Connected: return Colors::success;
    case SK::Failed: return Colors::error;
    default: return Colors::muted;
  }
}

// True only when a status exists and its kind is Connected. Connecting, Ended and the rest all
// count as not live.
bool connected(const LiveState& live) {
  auto s = live.sessions.status();
  return s && s->kind == SK::Connected;
}

// One action on the status card: the shown label, the command it sends, the accessibility id and
// the spoken label.
struct CardButton {
  std::string label;
  ViewCommand command;
  std::string id;
  std::string access_label;
};

// Returns at most one button, which the card places before "Back to list". A pending host-key
// decision outranks the session status. NeedsTrust offers trusting the key, and any other waiting
// kind offers forgetting it. Without a waiting key, Failed offers Retry and Unavailable offers
// editing the profile. Any other status gives no button.
std::vector<CardButton> leading_buttons(const SessionView& view, const profiles::ConnectionProfile& p,
                                        const std::optional<vexa::sys::SessionStatus>& status) {
  if (const auto& waiting = view.waiting) {
    if (waiting->kind == WaitingHostKey::Kind::NeedsTrust) {
      return {{"Trust key", cmd::AskTrustKey{p.id}, connection_id(p.id, "trust-key"), "Trust SSH host key"}};
    }
    return {{"Forget key", cmd::AskForgetKey{p.id}, connection_id(p.id, "forget-key"), "Forget SSH host key"}};
  }
  if (status && status->kind == SK::Failed) return {{"Retry", cmd::AskConnect{p.id}, connection_id(p.id, "connect"), "Retry connection"}};
  if (status && status->kind == SK::Unavailable) {
    return {{"Edit profile", cmd::OpenEditForm{p.id}, connection_id(p.id, "edit"), "Edit connection"}};
  }
  return {};
}

// A centred line; a long one wraps inside max_width instead of spilling out. Returns its height.
double centered(Ui& ui, std::string_view text, double cx, double y, double size, FontWeight weight, Color color,
                double max_width) {
  // Measured first without wrapping (width 0). If the line is wider than max_width, it is drawn
  // wrapped from the left edge of a max_width box centred on cx, and its height is measured again
  // at that wrap width.
  auto m = ui.text.layout_metrics(text, size, weight, 0);
  if (m.width > max_width) {
    ui.text.draw_text_weighted(ui.scene, text, color, Transform::translate(cx - max_width / 2, y), max_width, size, weight);
    return ui.text.layout_metrics(text, size, weight, max_width).height;
  }
  ui.text.draw_text_weighted(ui.scene, text, color, Transform::translate(cx - m.width / 2, y), 0, size, weight);
  return m.height;
}

// Vnc and Vexa show a picture of the remote. These two kinds get the Scale and Fullscreen buttons
// and need the wider single-row header.
bool image_kind(ConnectionKind k) { return k == ConnectionKind::Vnc || k == ConnectionKind::Vexa; }

}  // namespace

// The header is one row when the name and the buttons fit beside each other, else two.
double header_height(const WindowState& window, const profiles::ConnectionProfile* p) {
  // In fullscreen there is no header, so the surface starts at the top of the content. Image kinds
  // need 600 px for one row because of their two extra buttons, and other kinds need 380. For
  // example, a 500 px wide content gives 92 for Vnc but 48 for Ssh.
  if (window.fullscreen) return 0;
  bool image = p && image_kind(p->kind);
  double width = window.content.right() - content_left(window);
  return width >= (image ? 600 : 380) ? 48 : 92;
}

// The area below the header, from the content's left edge to its right. The height is clamped at 0
// so a header taller than the window never yields a negative rect.
Rect session_surface(const WindowState& window, const profiles::ConnectionProfile* p) {
  Rect c = window.content;
  double left = content_left(window);
  double header = header_height(window, p);
  return {left, c.y + header, c.right() - left, std::max(0.0, c.height - header)};
}

// The backdrop is filled before the profile check, so the surface is cleared even when there is no
// profile to describe. The card is 40 px narrower than the surface, capped at 460, and its text is
// inset a further 16 px on each side.
void status_card(const SessionView& view, WindowState& window, Ui& ui, Rect surface) {
  Scene& s = ui.scene;
  s.fill_rect(surface, Colors::backdrop);
  const auto* p = view.profile;
  if (!p) return;
  auto status = view.live.sessions.status();
  auto t = card_texts(status, p->kind);
  double width = std::max(0.0, std::min(surface.width - 40, 460.0));
  double text_w = std::max(0.0, width - 32);
  // The badge shows only when the surface is tall enough for it; a short window keeps the
  // texts and buttons.
  auto leading = leading_buttons(view, *p, status);
  double body = 0;
  // Each body line takes its wrapped height plus 6, and at least 22. This is the same rule the
  // drawing loop uses below, so the measured card height matches what is drawn.
  for (const auto& line : t.body) body += std::max(22.0, ui.text.layout_metrics(line, 13, FontWeight::Regular, text_w).height + 6);
  double name_h = ui.text.layout_metrics(p->name, 20, FontWeight::Bold, text_w).height;
  std::string target = fmt::format("{} \u00b7 {}", profiles::kind_label(p->kind), profiles::target_label(*p));
  double target_h = ui.text.layout_metrics(target, 13, FontWeight::Regular, text_w).height;
  // Buttons stack when there is a leading button and the card is narrower than 384 px
  // (2*104+12+132+32). With no leading button, "Back to list" always stays on one row.
  bool stack_buttons = !leading.empty() && width < 2 * 104 + 12 + 132 + 32;
  // Stacked means the one leading button, a 12 px gap and then "Back to list"; otherwise one 38 px
  // row.
  double buttons_h = stack_buttons ? 38 + 12 + 38 : 38;
  // Everything below the badge: name, 10 gap, target, 14 gap, 30 px pill, 16 gap, body, 14 gap,
  // buttons, 24 bottom padding.
  double texts = name_h + 10 + target_h + 14 + 30 + 16 + body + 14 + buttons_h + 24;
  // The badge needs the 24 px top padding, 68 px circle, 28 px gap and 32 px of margin on top of
  // the texts. With texts of 250 it shows only when the surface is at least 406 tall.
  bool badge_shown = surface.height >= texts + 24 + 68 + 28 + 32;
  double height = 24 + (badge_shown ? 68 + 28 : 0) + texts;
  double cx = surface.center().x;
  // Taller than the surface (a short window, a long error): the card scrolls.
  window.page_scroll_max = std::max(0.0, height + 32 - surface.height);
  // The window may have grown since the last frame, so the stored scroll is pulled back into the
  // new range.
  window.page_scroll = std::clamp(window.page_scroll, 0.0, window.page_scroll_max);
  // The card is centred vertically but never starts closer than 16 px to the surface top, then it
  // is moved up by the scroll.
  double top = surface.y + std::max((surface.height - height) / 2, 16.0) - window.page_scroll;
  Rect card{cx - width / 2, top, width, height};
  // The clip keeps a scrolled card inside the surface. Both return paths below pop it again.
  ui.push_clip(surface);
  surface::card(s, card, 16, Colors::lift);
  surface::edge_outline(s, card, 16);
  // Registers the card as a region with no command.
  ui.block(card);
  double y = top + 24;
  if (badge_shown) {
    // A 34 px radius circle centred 34 below y fills the 68 px that the height calculation
    // reserved.
    Point badge{cx, y + 34};
    s.fill_circle(badge, 34, t.tone.with_alpha(0.14f));
    s.stroke_circle(badge, 34, t.tone.with_alpha(0.9f), 1.5);
    auto token = profiles::kind_token(p->kind);
    auto tm = ui.text.layout_metrics(token, 15, FontWeight::Semibold, 0);
    ui.text.draw_text_weighted(s, token, Colors::text, Transform::translate(cx - tm.width / 2, badge.y - tm.height / 2), 0, 15,
                               FontWeight::Semibold);
    y += 68 + 28;
  }
  y += centered(ui, p->name, cx, y, 20, FontWeight::Bold, Colors::text, text_w) + 10;
  y += centered(ui, target, cx, y, 13, FontWeight::Regular, Colors::text_muted, text_w) + 14;
  // The pill's text starts 28 px in (after the 16 px dot position) and has 16 px on its right. The
  // title is elided to leave those 44 px inside the text width.
  std::string pill_text = elide(ui.text, t.title, text_w - 44, 13, FontWeight::Semibold);
  double pill_w = ui.text.measure_weighted(pill_text, 13, FontWeight::Semibold) + 44;
  Rect pill{cx - pill_w / 2, y, pill_w, 30};
  surface::pill(s, pill, t.tone.with_alpha(0.16f));
  s.fill_circle({pill.x + 16, pill.center().y}, 4, t.tone.with_alpha(0.55f));
  auto pm = ui.text.layout_metrics(pill_text, 13, FontWeight::Semibold, 0);
  ui.text.draw_text_weighted(s, pill_text, Colors::text, Transform::translate(pill.x + 28, pill.center().y - pm.height / 2), 0, 13,
                             FontWeight::Semibold);
  // Continues from the pill's real bottom rather than from y + 30.
  y = pill.bottom() + 16;
  for (const auto& line : t.body) {
    double h = centered(ui, line, cx, y, 13, FontWeight::Regular, Colors::text_muted, text_w);
    y += std::max(22.0, h + 6);
  }
  double by = y + 14;
  // Stacked buttons share one width, at most 200, centred one under another.
  if (stack_buttons) {
    double bw = std::min(text_w, 200.0);
    for (auto& b : leading) {
      ui.button({cx - bw / 2, by, bw, 38}, b.label, ButtonStyle::Primary, b.command, b.id, b.access_label);
      by += 38 + 12;
    }
    ui.button({cx - bw / 2, by, bw, 38}, "Back to list", ButtonStyle::Secondary, cmd::CloseSession{}, "remote.session.back");
    // The clip is popped before this early return so the clip stack stays balanced.
    ui.pop_clip();
    return;
  }
  // The row is centred: 248 px wide (104 + 12 + 132) with a leading button, or 132 px for "Back to
  // list" alone.
  double bx = leading.empty() ? cx - 66 : cx - 124;
  for (auto& b : leading) {
    ui.button({bx, by, 104, 38}, b.label, ButtonStyle::Primary, b.command, b.id, b.access_label);
    bx += 104 + 12;
  }
  ui.button({bx, by, 132, 38}, "Back to list", ButtonStyle::Secondary, cmd::CloseSession{}, "remote.session.back");
  ui.pop_clip();
}

namespace {

// Draws the header bar and its accessibility nodes. Buttons are placed first from the right, and
// the remaining width decides how much of the name and target line is shown.
void session_header(const LiveState& live, const WindowState& window, Ui& ui, const profiles::ConnectionProfile& p) {
  Scene& s = ui.scene;
  Rect c = window.content;
  double x = content_left(window);
  double height = header_height(window, &p);
  // Two rows exactly when header_height chose 92 over 48.
  bool two_rows = height > 48;
  Rect bar{x, c.y, c.right() - x, height};
  chrome::shell::panel_ground(s, bar);
  chrome::shell::chrome_hairline(s, {bar.x, bar.bottom() - 1, bar.width, 1});
  ui.block(bar);
  auto status = live.sessions.status();
  // Buttons from the right (on their own row when narrow); the name and target take what is
  // left of theirs and are cut to it.
  double right = bar.right() - 12;
  // On two rows the buttons start on the second 48 px row. On one row a 32 px button sits 8 px
  // down, centred in the 48 px row.
  double by = two_rows ? bar.y + 48 : bar.y + 8;
  bool is_live = connected(live);
  Rect disconnect{right - 110, by, 110, 32};
  // On two rows the text has the full width up to the right margin; on one row it stops 12 px
  // before the disconnect button.
  double text_right = two_rows ? right : disconnect.x - 12;
  std::optional<Rect> full, scale;
  std::string scale_label = live.scale_fit ? "Scale: Fit" : "Scale: 1:1";
  std::string full_label = "Fullscreen";
  if (image_kind(p.kind)) {
    // Lays out Fullscreen 12 px left of Disconnect and Scale 8 px left of Fullscreen, each as wide
    // as its label plus 24. It writes into full and scale so it can be run again with other
    // labels.
    auto place = [&] {
      double fw = ui.text.measure_weighted(full_label, 13, FontWeight::Semibold) + 24;
      full = Rect{disconnect.x - 12 - fw, by, fw, 32};
      double sw = ui.text.measure_weighted(scale_label, 13, FontWeight::Semibold) + 24;
      scale = Rect{full->x - 8 - sw, by, sw, 32};
    };
    place();
    // If Scale would start within 12 px of the bar's left edge, the layout is redone once with
    // shorter labels. A bar even narrower than that can still overflow.
    if (scale->x < bar.x + 12) {
      // Short labels on a narrow bar; the tree keeps the full names.
      scale_label = live.scale_fit ? "Fit" : "1:1";
      full_label = "Full";
      place();
    }
    // On one row the name and target must end before the Scale button.
    if (!two_rows) text_right = scale->x - 12;
  }
  double row_center = bar.y + 24;
  double dot_x = std::max(x + 18, c.x + 64 + 6);
  s.fill_circle({dot_x, row_center}, 5, status_dot(status));
  double name_x = dot_x + 14;
  // The height of a sample line, used to centre the text vertically on row_center, 24 px below the
  // bar's top.
  double lh = ui.text.layout_metrics("Ag", 14, FontWeight::Semibold, 0).height;
  double room = std::max(0.0, text_right - name_x);
  // The name may use at most 60% of the space left, and longer names are elided. label returns the
  // width actually drawn, so the target line starts right after it.
  double name_w = ui.label(p.name, {name_x, row_center - lh / 2}, room * 0.6, 14, FontWeight::Semibold, Colors::text);
  std::string_view what = p.kind == ConnectionKind::Ssh ? "shell" : p.kind == ConnectionKind::Vexa ? "workspace stream" : "framebuffer";
  std::string line = fmt::format("\u00b7 {} \u00b7 {}", profiles::target_label(p), what);
  double line_x = name_x + name_w + 8;
  double sh = ui.text.layout_metrics("Ag", 12, FontWeight::Regular, 0).height;
  // The target line is skipped unless more than 24 px remain after the name.
  if (text_right - line_x > 24) {
    ui.label(line, {line_x, row_center - sh / 2}, text_right - line_x, 12, FontWeight::Regular, Colors::text_muted);
  }
  if (scale) {
    auto& toggle = ui.button(*scale, scale_label, ButtonStyle::Secondary, cmd::ToggleScale{}, "remote.session.scale",
                             "Scale remote desktop to fit");
    // Exposed as a toggle whose selected state follows scale_fit, not as a plain button.
    toggle.role = Role::Toggle;
    toggle.selected = live.scale_fit;
    ui.button(*full, full_label, ButtonStyle::Secondary, cmd::ToggleFullscreen{}, "remote.session.fullscreen",
              window.fullscreen ? "Exit fullscreen" : "Enter fullscreen");
  }
  // The same CloseSession command either way; only the label changes with whether the session is
  // live.
  ui.button(disconnect, is_live ? "Disconnect" : "Back to list", ButtonStyle::Secondary, cmd::CloseSession{}, "remote.session.disconnect");
}

std::string_view surface_label(ConnectionKind kind) {
  switch (kind) {
    case ConnectionKind::Ssh: return "Interactive SSH terminal";
    case ConnectionKind::Vnc: return "Interactive remote desktop";
    case ConnectionKind::Vexa: return "Interactive device stream";
    case ConnectionKind::Rdp: return "RDP session (no client in this build)";
  }
  return "Remote session";
}

}  // namespace

// Builds the session screen inside a "Remote session" group with a status text node. Without a
// profile it shows a short message and a way back. With a profile it draws the header (when not
// fullscreen), then the live surface if connected, otherwise the status card.
void session_screen(const SessionView& view, WindowState& window, Ui& ui) {
  const auto* p = view.profile;
  Rect surface = session_surface(window, p);
  auto status = view.live.sessions.status();
  ui.open(Role::Group, "remote.session.heading", "Remote session");
  ui.node(Role::Text, "remote.session.status", status_label(status));
  // The view has no profile, so only a message and a back button are drawn.
  if (!p) {
    ui.scene.fill_rect(surface, Colors::backdrop);
    ui.label("Connection no longer exists.", {surface.x + 24, surface.y + 24}, std::max(0.0, surface.width - 48), 14,
             FontWeight::Regular, Colors::text);
    ui.button({surface.x + 24, surface.y + 56, 132, 38}, "Back to list", ButtonStyle::Secondary, cmd::CloseSession{},
              "remote.session.disconnect");
    // The group opened above is closed before returning so the tree's stack stays balanced.
    ui.close();
    return;
  }
  if (!window.fullscreen) session_header(view.live, window, ui, *p);
  // draw_live_surface runs only when connected, because of the short-circuit. live is true only if
  // it is connected and the drawing also succeeded.
  bool live = connected(view.live) && draw_live_surface(view.live, window, ui, surface);
  auto& node = ui.node(p->kind == ConnectionKind::Ssh ? Role::Terminal : Role::Image, "remote.session.surface",
                       std::string(surface_label(p->kind)));
  if (live) {
    node.describe("Keyboard and pointer input are sent to the remote machine");
    node.with_value(live_surface_text(view.live));
  } else {
    node.describe("Not connected: no input is sent");
  }
  // In fullscreen the header and its Fullscreen button are not drawn. A button node with the same
  // id is still added for image kinds, with "Escape" as its description.
  if (window.fullscreen && image_kind(p->kind)) {
    ui.node(Role::Button, "remote.session.fullscreen", "Exit fullscreen").describe("Escape");
  }
  // The card is drawn over the surface after the surface node, and only when nothing live was
  // drawn.
  if (!live) status_card(view, window, ui, surface);
  ui.close();
}
}  // namespace app::views
