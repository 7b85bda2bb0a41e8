// The confirmation dialog and the notice card.
#include <fmt/format.h>

#include "app/views/views.hpp"
#include "platform/ui/surface.hpp"
#include "platform/ui/theme.hpp"

namespace app::views {

using namespace vexa_ui;
using Kind = PendingConfirmation::Kind;

namespace {

// The four strings a confirmation shows: the heading, the scrolling body, the confirm button's
// label and the dialog's accessible description.
struct DialogTexts {
  std::string title, body, confirm, description;
};

// What the user's OpenSSH known_hosts says of the key, as a sentence (with its leading space).
std::string openssh_evidence(const PendingConfirmation& pending) {
  // A confirmation without a key, such as Connect or Delete, adds nothing; each sentence starts
  // with a space so it can follow the body's previous sentence directly.
  if (!pending.key) return {};
  switch (pending.key->openssh) {
    case ssh::OpenSshEvidence::SameKey: return " Your OpenSSH known_hosts lists this same key for this host.";
    case ssh::OpenSshEvidence::DifferentKey:
      return " Your OpenSSH known_hosts lists a different key for this host: find out why before trusting.";
    case ssh::OpenSshEvidence::NotListed: return " Your OpenSSH known_hosts does not list this host.";
  }
  return {};
}

// Texts come from the profile's name, with a generic phrase when the profile is gone, so a deleted
// profile still gives a readable dialog.
DialogTexts texts_for(const ProfileList& list, const PendingConfirmation& pending) {
  const auto* p = list.find(pending.id);
  std::string name = p ? p->name : "this saved connection";
  // The key and the target it was seen on, which is what a pin names (not the profile).
  std::string algorithm = pending.key ? pending.key->identity.algorithm : "";
  std::string fingerprint = pending.key ? pending.key->identity.fingerprint : "";
  // A key seen on host h, port 22 reads "h:22"; without a key the host-key texts get an empty
  // target, algorithm and fingerprint.
  std::string seen_on = pending.key ? fmt::format("{}:{}", pending.key->host, pending.key->port) : "";
  switch (pending.kind) {
    case Kind::Connect:
      return {fmt::format("Connect to {}?", name),
              "This opens a live remote session. Remote will recheck the saved target and access before anything is sent.",
              "Connect", "The target and access are rechecked before a remote session opens."};
    case Kind::Delete:
      return {fmt::format("Delete {}?", name),
              "This removes the shared saved profile from Remote. It does not modify the remote machine.", "Delete",
              "This removes the shared saved profile, not the remote machine."};
    case Kind::TrustHostKey:
      return {fmt::format("Trust SSH key for {}?", name),
              fmt::format("Verify this out of band before trusting: {} presented {} {}.{} This pin is private to this device.",
                          seen_on, algorithm, fingerprint, openssh_evidence(pending)),
              "Trust key",
              fmt::format("Verify {} {} of {} out of band. This device-private trust is checked again before connecting.", algorithm,
                          fingerprint, seen_on)};
    case Kind::ForgetHostKey:
      return {fmt::format("Forget SSH key for {}?", name),
              fmt::format("This removes only this device's saved host-key pin for {}. Reconnect to inspect and explicitly trust a "
                          "replacement key.",
                          seen_on),
              "Forget key",
              fmt::format("Remove this device-private pin for {}, then reconnect to inspect a replacement key before trusting it.",
                          seen_on)};
  }
  // Reached only for a kind outside the enumerators, giving empty texts.
  return {};
}

}  // namespace

// Centres a 224-high box on the content right of content_left; the width is that area less 32,
// held between 280 and 460, so a 600-wide area gives 460 and a 200-wide one still gives 280.
Rect dialog_rect(const WindowState& window) {
  Rect c = window.content;
  double left = content_left(window);
  double area = c.right() - left;
  double width = std::clamp(area - 32, 280.0, 460.0);
  double cx = left + area / 2, cy = c.y + c.height / 2;
  return {cx - width / 2, cy - 112, width, 224};
}

namespace {

// Opens a modal layer over the whole window and returns the dialog's rectangle placed across
// it: centred over the content, or over the window when the content is narrower. The caller
// sets the height and y.
Rect begin_dialog(Ui& ui, const WindowState& window) {
  // The scrim and the full-window block sit inside the modal layer, so clicks and hovers outside
  // the box land on the block and reach nothing beneath.
  ui.begin_modal();
  ui.scene.fill_rect({0, 0, ui.window.width, ui.window.height}, Colors::scrim.with_alpha(0.62f));
  ui.block({0, 0, ui.window.width, ui.window.height});
  Rect box = dialog_rect(window);
  // Keeps 8 free on each side: a 280 box in a 250 window shrinks to 234, and a box crossing either
  // margin is recentred on the window.
  box.width = std::min(box.width, ui.window.width - 16);
  if (box.x < 8 || box.right() > ui.window.width - 8) box.x = (ui.window.width - box.width) / 2;
  return box;
}

// The inner hairline sits one pixel in with a radius one smaller, so it follows the 14 corner.
void paint_dialog(Scene& s, Rect box) {
  chrome::shell::panel_ground(s, box, 14);
  chrome::shell::panel_border(s, box, 14);
  surface::edge_outline(s, box.inset(1, 1), 13, Colors::hairline);
}

}  // namespace

// Does nothing unless a confirmation is pending; heights are worked out first, then the box is
// painted, and the nodes carry the identifiers perform_semantic_action accepts.
void confirmation(DialogState& dialogs, const ProfileList& list, const WindowState& window, Ui& ui) {
  if (!dialogs.confirmation) return;
  const auto& pending = *dialogs.confirmation;
  auto t = texts_for(list, pending);
  Scene& s = ui.scene;
  // Title and target take at most two lines each; the body (which holds what the person must
  // check, such as a key's fingerprint) scrolls when the window is short.
  Rect d = begin_dialog(ui, window);
  double wrap = d.width - 48;
  const auto* p = list.find(pending.id);
  std::string target = p ? profiles::target_label(*p) : "";
  double title_h = ui.paragraph_height(t.title, wrap, 18, 2, FontWeight::Bold);
  // The target line and its 10 gap drop out when the profile is gone or has no target label.
  double target_h = target.empty() ? 0 : ui.paragraph_height(target, wrap, 12.5, 2) + 10;
  double body_h = ui.paragraph_height(t.body, wrap, 13);
  // The fixed parts: 28 top, the title, 12, the target line, 24 before the buttons, 40 of buttons
  // and 18 bottom; the body gets what the window leaves after 16 of margin.
  double chrome_h = 28 + title_h + 12 + target_h + 24 + 40 + 18;
  // Body 300, chrome 200 and window 400 give 184 of room and a scroll range of 116; a window
  // shorter than the chrome leaves the body no room.
  double body_room = std::min(body_h, std::max(0.0, ui.window.height - 16 - chrome_h));
  d.height = chrome_h + body_room;
  Rect c = window.content;
  // Centred on the content vertically, but never higher than 8 from the window's top.
  d.y = std::max(8.0, c.y + (c.height - d.height) / 2);
  paint_dialog(s, d);
  ui.open(Role::Dialog, "remote.confirmation", t.title);
  ui.group().describe(t.description);
  double y = d.y + 28;
  y += ui.paragraph(t.title, {d.x + 24, y}, wrap, 18, Colors::text, 2, FontWeight::Bold) + 12;
  if (!target.empty()) y += ui.paragraph(target, {d.x + 24, y}, wrap, 12.5, Colors::text_muted, 2) + 10;
  Rect body{d.x + 24, y, wrap, body_room};
  dialogs.scroll_max = std::max(0.0, body_h - body_room);
  // Clamping every frame keeps an earlier scroll in range after the text or the window changes
  // size.
  dialogs.scroll = std::clamp(dialogs.scroll, 0.0, dialogs.scroll_max);
  ui.push_clip(body);
  ui.paragraph(t.body, {body.x, body.y - dialogs.scroll}, wrap, 13, Colors::text);
  ui.pop_clip();
  // The node carries the whole body even when the painted part is scrolled or clipped.
  ui.node(Role::Text, "remote.confirmation.body", t.body);
  // The buttons are placed from the box's bottom, 18 up, so they stay put whatever room the body
  // gets.
  double by = d.bottom() - 18 - 40;
  ui.button({d.right() - 244, by, 112, 40}, "Cancel", ButtonStyle::Secondary, cmd::CancelConfirmation{}, "remote.confirmation.cancel");
  // Only Delete gets the destructive style; connect and the key actions use the primary one.
  ui.button({d.right() - 120, by, 102, 40}, t.confirm, pending.kind == Kind::Delete ? ButtonStyle::Destructive : ButtonStyle::Primary,
            cmd::Confirm{}, "remote.confirmation.confirm");
  ui.close();
}

// Pinned 16 in from the content's bottom-right corner and drawn without a modal layer, so the
// screen beneath stays usable while block stops clicks on the card itself.
void notice_card(const DialogState& dialogs, const WindowState& window, Ui& ui) {
  if (!dialogs.notice) return;
  const TextRenderer& tr = ui.text;
  Rect c = window.content;
  double left = content_left(window);
  // At most 520 wide and 32 narrower than the area right of content_left, and never negative.
  double width = std::max(0.0, std::min(c.right() - left - 32, 520.0));
  // The text wraps; a notice longer than four lines keeps the rest in its tooltip and the tree.
  double wrap = std::max(0.0, width - 24 - 36);
  double line_h = tr.layout_metrics("Ag", 12, FontWeight::Regular, 0).height;
  // The height is capped at four lines of the measured "Ag" line, matching the four-line limit
  // passed to paragraph below.
  double text_h = std::min(tr.layout_metrics(*dialogs.notice, 12, FontWeight::Regular, wrap).height, line_h * 4);
  // 27 above the text for the heading and 10 below it.
  Rect card{c.right() - 16 - width, 0, width, 27 + text_h + 10};
  card.y = c.bottom() - 16 - card.height;
  surface::card(ui.scene, card, 10, Colors::lift);
  surface::edge_outline(ui.scene, card, 10, Colors::warning.with_alpha(0.6f));
  ui.block(card);
  tr.draw_text_weighted(ui.scene, "Action needs review", Colors::warning, Transform::translate(card.x + 12, card.y + 9), 0, 12.5,
                        FontWeight::Semibold);
  ui.paragraph(*dialogs.notice, {card.x + 12, card.y + 27}, wrap, 12, Colors::text, 4);
  ui.open(Role::Alert, "remote.action.notice", *dialogs.notice);
  Rect close{card.right() - 36, card.y + 6, 28, 28};
  if (ui.hovered(close)) ui.scene.fill_rect(close, Colors::lift_hover, 6);
  auto m = tr.layout_metrics("\u00d7", 16, FontWeight::Regular, 0);
  tr.draw_text(ui.scene, "\u00d7", Colors::text, Transform::translate(close.center().x - m.width / 2, close.center().y - m.height / 2), 0, 16);
  // The region takes clicks for DismissNotice, and the node exposes the button to assistive tools
  // under the identifier perform_semantic_action accepts.
  ui.region(close, cmd::DismissNotice{}, "remote.notice.close", "Close notice (Escape)");
  ui.node(Role::Button, "remote.notice.close", "Close notice");
  ui.close();
}

}  // namespace app::views

namespace app::views {

// The session's question for a secret, over everything else: what the server or the key file
// asked, why the last answer failed, one field per question, the keyring offer and the buttons.
void secret_dialog(DialogState& dialogs, const WindowState& window, Ui& ui) {
  // Nothing is drawn without a pending question.
  if (!dialogs.secret) return;
  auto& d = *dialogs.secret;
  const auto& p = d.prompt;
  Scene& s = ui.scene;
  Rect box = begin_dialog(ui, window);
  double wrap = box.width - 48;
  // The refusal line appears only after a failed answer and adds the attempt count, so the second
  // attempt reads "Try 2 of" kMaxSecretAttempts.
  std::string refusal = p.refusal.empty() ? std::string()
                                          : fmt::format("{} Try {} of {}.", p.refusal, p.attempt, vexa::sys::kMaxSecretAttempts);
  // The title and the buttons stay put; what lies between (the server's words, the refusal,
  // the fields, the keyring offer) scrolls when the window is too short for all of it.
  double title_h = ui.paragraph_height(p.title, wrap, 18, 2, FontWeight::Bold);
  double instruction_h = p.instruction.empty() ? 0 : ui.paragraph_height(p.instruction, wrap, 13, 3) + 10;
  double refusal_h = refusal.empty() ? 0 : ui.paragraph_height(refusal, wrap, 12.5, 2) + 10;
  double label_h = ui.text.layout_metrics("Ag", 12.5, FontWeight::Semibold, 0).height;
  // Each question is its label, 6 of gap, a 40-high field and 12 below; the checkbox row adds 36
  // when it is offered.
  double question_h = label_h + 6 + 40 + 12;
  double remember_h = p.can_remember ? 36 : 0;
  double body_h = instruction_h + refusal_h + static_cast<double>(d.answers.size()) * question_h + remember_h;
  // Fixed parts: 24 top, the title, 12 below it, 12 before the buttons, 40 of buttons and 18
  // bottom.
  double chrome_h = 24 + title_h + 12 + 12 + 40 + 18;
  double body_room = std::min(body_h, std::max(0.0, ui.window.height - 16 - chrome_h));
  box.height = chrome_h + body_room;
  Rect c = window.content;
  box.y = std::max(8.0, c.y + (c.height - box.height) / 2);
  // If centring on the content would push the box past the window's bottom margin, it is lifted to
  // end 8 above it, but never higher than 8 from the top.
  if (box.bottom() > ui.window.height - 8) box.y = std::max(8.0, ui.window.height - 8 - box.height);
  paint_dialog(s, box);
  ui.open(Role::Dialog, "remote.secret", p.title);
  if (!p.instruction.empty()) ui.group().describe(p.instruction);
  double x = box.x + 24;
  double title_y = box.y + 24;
  ui.paragraph(p.title, {x, title_y}, wrap, 18, Colors::text, 2, FontWeight::Bold);
  // The clip spans the box less its one-pixel border, so outlines near the sides are not cut.
  Rect body{box.x + 1, title_y + title_h + 12, box.width - 2, body_room};
  // A stop that takes the focus (Tab, a click, an action) is scrolled into view once.
  dialogs.scroll_max = std::max(0.0, body_h - body_room);
  // Comparing with the last revealed stop scrolls only once per focus change, so the user can
  // scroll away afterwards.
  if (d.revealed != d.focus) {
    // Offsets are in body coordinates, and the checkbox stop (answers.size()) starts after all
    // questions; with no instruction or refusal and question_h 70, focus 2 gives top 140 and
    // bottom 198, the trailing 12 left out.
    double top = instruction_h + refusal_h + static_cast<double>(std::min(d.focus, d.answers.size())) * question_h;
    double bottom = top + (d.focus < d.answers.size() ? question_h - 12 : remember_h);
    // The bottom is checked before the top, so a stop taller than the room ends with its top in
    // view.
    if (bottom - dialogs.scroll > body_room) dialogs.scroll = bottom - body_room;
    if (top < dialogs.scroll) dialogs.scroll = top;
    d.revealed = d.focus;
  }
  // Clamping after the reveal keeps the scroll in range even when bottom minus room went past
  // scroll_max.
  dialogs.scroll = std::clamp(dialogs.scroll, 0.0, dialogs.scroll_max);
  ui.push_clip(body);
  double y = body.y - dialogs.scroll;
  if (!p.instruction.empty()) y += ui.paragraph(p.instruction, {x, y}, wrap, 13, Colors::text_muted, 3) + 10;
  if (!refusal.empty()) {
    y += ui.paragraph(refusal, {x, y}, wrap, 12.5, Colors::error, 2) + 10;
    // The refusal is announced as an alert as well as painted.
    ui.node(Role::Alert, "remote.secret.refusal", refusal);
  }
  // The field identifiers use each answer's index, the same one perform_semantic_action parses
  // from "remote.secret.field:".
  for (std::size_t i = 0; i < d.answers.size(); ++i) {
    const auto& question = p.questions[i];
    ui.label(question.text, {x, y}, wrap, 12.5, FontWeight::Semibold, Colors::text_muted);
    y += label_h + 6;
    ui.field(d.answers[i], {x, y, wrap, 40}, d.focus == i, cmd::FocusSecret{i}, fmt::format("remote.secret.field:{}", i),
             question.text);
    y += 40 + 12;
  }
  if (p.can_remember) {
    Rect check{x, y + 6, 20, 20};
    // The checkbox is the stop one past the last answer, the value focus holds for it.
    bool focused = d.focus == d.answers.size();
    s.fill_rect(check, d.remember ? Colors::accent : Colors::field, 5);
    if (focused) surface::edge_on(s, check, 5); else surface::edge_outline(s, check, 5);
    if (d.remember) {
      auto m = ui.text.layout_metrics("\u2713", 14, FontWeight::Bold, 0);
      ui.text.draw_text_weighted(s, "\u2713", Colors::on_accent, Transform::translate(check.center().x - m.width / 2, check.center().y - m.height / 2), 0,
                                 14, FontWeight::Bold);
    }
    double lh = ui.text.layout_metrics("Ag", 13, FontWeight::Regular, 0).height;
    // The label is centred on the box's middle, and its measured width widens the clickable
    // region.
    double label_w = ui.label("Remember in keyring", {check.right() + 10, check.center().y - lh / 2}, std::max(0.0, wrap - 30), 13,
                              FontWeight::Regular, Colors::text);
    // The region reaches 4 above and below the 20 box and runs across the label, so clicking the
    // text toggles too.
    ui.region({check.x, check.y - 4, check.width + 10 + label_w, check.height + 8}, cmd::ToggleRemember{}, "remote.secret.remember");
    auto& n = ui.node(Role::Toggle, "remote.secret.remember", "Remember in keyring");
    n.selected = d.remember;
    n.focused = focused;
  }
  ui.pop_clip();
  // The buttons are drawn after the clip is popped, so they stay visible however far the body
  // scrolls.
  double by = box.bottom() - 18 - 40;
  ui.button({box.right() - 244, by, 112, 40}, "Cancel", ButtonStyle::Secondary, cmd::CancelSecret{}, "remote.secret.cancel");
  ui.button({box.right() - 120, by, 102, 40}, "Connect", ButtonStyle::Primary, cmd::AnswerSecret{}, "remote.secret.connect");
  ui.close();
}

}  // namespace app::views
