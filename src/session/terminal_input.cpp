/*
 * Turns keys, pointer and wheel events over the SSH terminal view into bytes for the remote shell,
 * or into changes of the view's own state kept in SurfaceMemory's TerminalView. Keys may scroll
 * the history, copy the selection or paste the clipboard; other keys are encoded with the
 * terminal's cursor and keypad modes. Pointer events are mapped to cells by cell_at. They are
 * either reported to a program that enabled mouse tracking, or used to scroll and to build a
 * character, word or line selection. Selection ends are history positions, so follow_dropped_lines
 * has to run after the scrollback drops old lines, or the ends would point at later text. All
 * outgoing bytes pass through send, which splits them into pieces the input queue accepts.
 */
#include "session/terminal_input.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <span>

#include "platform/ui/widgets/clipboard.hpp"
#include "ssh/input.hpp"
#include "vt/keys.hpp"
#include "vt/paste.hpp"

namespace session {

namespace {

using Clock = std::chrono::steady_clock;
// Clicks closer than this, on the same cell, count as a double or triple click.
constexpr auto kMultiClick = std::chrono::milliseconds(400);
// Lines scrolled per wheel step when the event counts in lines.
constexpr long kWheelLines = 3;

void send(ssh::SshSession& session, std::string_view bytes) {
  // A full or closed queue drops the input; the delivery path reports why.
  for (std::size_t at = 0; at < bytes.size(); at += ssh::kMaxInputBytes) {
    // Each piece is at most kMaxInputBytes and is sent on its own, so a refused piece does not
    // stop the ones after it.
    auto part = bytes.substr(at, ssh::kMaxInputBytes);
    (void)ssh::send_ssh_input(session, std::span(reinterpret_cast<const std::uint8_t*>(part.data()), part.size()));
  }
}

// Meta is not passed on; the order is ctrl, shift, alt.
vt::KeyModifiers key_modifiers(const vexa_ui::Modifiers& m) { return {m.ctrl, m.shift, m.alt}; }

bool letter_is(const vexa_ui::Key& key, char lower) {
  // The typed text is preferred, with the key name used when text is empty. Subtracting 32 gives
  // the ASCII upper case, so 'c' matches "c" or "C".
  std::string_view s = key.text.empty() ? std::string_view(key.key) : std::string_view(key.text);
  return s.size() == 1 && (s[0] == lower || s[0] == lower - 32);
}

struct Cell {
  vt::CellPosition at;  // history position
  bool inside = false;  // over the grid itself
  std::size_t column = 0, row = 0;  // on the grid, clamped
};

// view.area must be set; terminal_pointer checks it before any call.
Cell cell_at(const TerminalView& view, const vt::TerminalScreen& screen, vexa_ui::Point p) {
  const auto& a = *view.area;
  // Floor keeps points left of or above the grid negative: x 5 with a.x 10 and cell width 8 gives
  // fx -1, not 0.
  double fx = std::floor((p.x - a.x) / a.cell_width), fy = std::floor((p.y - a.y) / a.cell_height);
  Cell cell;
  cell.inside = fx >= 0 && fy >= 0 && fx < static_cast<double>(screen.width()) && fy < static_cast<double>(screen.height());
  // Clamped to the nearest cell, so a point off the grid still has a grid position for reporting
  // and dragging.
  cell.column = static_cast<std::size_t>(std::clamp(fx, 0.0, static_cast<double>(screen.width() - 1)));
  cell.row = static_cast<std::size_t>(std::clamp(fy, 0.0, static_cast<double>(screen.height() - 1)));
  // The alternate screen shows no history, so it is never offset.
  std::size_t offset = screen.alternate_screen() ? 0 : std::min(view.scrollback_offset, screen.scrollback().size());
  cell.at = {screen.scrollback().size() - offset + cell.row, cell.column};
  return cell;
}

vt::MouseButton mouse_button(int button) {
  switch (button) {
    case 0: return vt::MouseButton::Left;
    case 1: return vt::MouseButton::Right;
    case 2: return vt::MouseButton::Middle;
    default: return vt::MouseButton::None;
  }
}

void select_click(TerminalView& view, const vt::TerminalScreen& screen, vt::CellPosition at) {
  auto now = Clock::now();
  // The count rises only for a click on the same cell within kMultiClick of the last one; after a
  // triple, the next click starts again at 1.
  view.clicks = (view.clicks > 0 && view.clicks < 3 && at == view.last_click_at && now - view.last_click < kMultiClick)
                    ? view.clicks + 1
                    : 1;
  view.last_click = now;
  view.last_click_at = at;
  view.selecting = true;
  if (view.clicks == 1) {
    view.anchor = at;
    view.head.reset();  // nothing shows until the pointer drags
  } else if (view.clicks == 2) {
    // Word bounds come from vt::word_at, which decides what a word is.
    auto word = vt::word_at(screen, at);
    view.anchor = word.first;
    view.head = word.last;
  } else {
    view.anchor = vt::CellPosition{at.line, 0};
    // The line's last cell; an empty line gives cell 0, since the max with 1 keeps the minus one
    // from wrapping.
    view.head = vt::CellPosition{at.line, std::max<std::size_t>(screen.history_line(at.line).cells.size(), 1) - 1};
  }
}

}  // namespace

void terminal_focus(SessionManager& sessions, bool focused) {
  auto* s = sessions.ssh_session();
  // Focus changes are reported only to a connected terminal.
  if (!s || !s->terminal || s->status->get().kind != vexa::sys::SessionStatus::Kind::Connected) return;
  // Nothing is sent when focus_bytes yields no bytes for the current modes.
  if (auto bytes = vt::focus_bytes(focused, s->terminal->modes()); !bytes.empty()) send(*s, bytes);
}

bool scroll_terminal_view(TerminalView& view, const vt::TerminalScreen& screen, long lines) {
  // The alternate screen has no history to scroll back into.
  if (screen.alternate_screen()) return false;
  // Clamped to between 0 and the history length: 5 lines back plus 10 more with 8 lines of history
  // gives 8.
  long next = std::clamp<long>(static_cast<long>(view.scrollback_offset) + lines, 0, static_cast<long>(screen.scrollback().size()));
  // False when the offset did not move, so callers repaint only on change.
  if (static_cast<std::size_t>(next) == view.scrollback_offset) return false;
  view.scrollback_offset = static_cast<std::size_t>(next);
  return true;
}

void follow_dropped_lines(TerminalView& view, const vt::TerminalScreen& screen) {
  // The count is recorded even without a selection, so a later selection starts from the current
  // total.
  std::size_t gone = screen.scrollback().dropped() - view.dropped_lines;
  view.dropped_lines = screen.scrollback().dropped();
  if (gone == 0 || !view.anchor) return;
  auto follow = [gone](std::optional<vt::CellPosition>& at) {
    if (!at) return true;
    // An end whose line was dropped takes the whole selection with it.
    if (at->line < gone) return false;
    at->line -= gone;
    return true;
  };
  // Short-circuiting can leave head unadjusted, but both ends are cleared in that case anyway.
  if (!follow(view.anchor) || !follow(view.head)) {
    view.anchor.reset();
    view.head.reset();
    view.selecting = false;
  }
}

std::string terminal_selection_text(const TerminalView& view, const vt::TerminalScreen& screen) {
  // A single click without a drag has no head yet, so nothing is copied.
  if (!view.anchor || !view.head) return {};
  return vt::selected_text(screen, *view.anchor, *view.head);
}

void paste_into_terminal(ssh::SshSession& session, std::string_view text) {
  if (text.empty()) return;
  // The terminal's bracketed-paste mode decides how the text is wrapped.
  send(session, vt::paste_bytes(text, session.terminal->modes().bracketed_paste));
}

void terminal_key(SessionManager& sessions, ssh::SshSession& session, const vexa_ui::Key& key) {
  auto& view = sessions.surface.terminal;
  // Releases still count as taken by route_session_key, but a terminal gets nothing for them.
  if (!key.pressed) return;
  auto& screen = *session.terminal;
  const auto& m = key.modifiers;
  // Shift with PageUp or PageDown scrolls the local history instead of going to the shell.
  if (m.shift && !m.ctrl && !m.alt && !screen.alternate_screen() && (key.key == "PageUp" || key.key == "PageDown")) {
    // A page is one line less than the height, at least 1: 24 rows scroll 23 lines.
    long page = static_cast<long>(std::max<std::size_t>(screen.height() - 1, 1));
    scroll_terminal_view(view, screen, key.key == "PageUp" ? page : -page);
    return;
  }
  // Ctrl+Shift+C copies, so plain Ctrl+C still reaches the shell.
  if (m.ctrl && m.shift && !m.alt && letter_is(key, 'c')) {
    if (auto text = terminal_selection_text(view, screen); !text.empty()) vexa_ui::Clipboard::current().set(text);
    return;
  }
  if (m.ctrl && m.shift && !m.alt && letter_is(key, 'v')) {
    // Pasting returns the view to the live output, as typing does.
    if (auto& get = vexa_ui::Clipboard::current().get) paste_into_terminal(session, get());
    view.scrollback_offset = 0;
    return;
  }
  // Keypad keys are told apart by their physical code: their names are the digits'.
  std::string_view name = key.code.starts_with("Numpad") ? std::string_view(key.code) : std::string_view(key.key);
  const auto& modes = screen.modes();
  std::string bytes = vt::key_bytes(name, key.text, key_modifiers(m), {modes.application_cursor, modes.application_keypad});
  if (bytes.empty()) return;  // a modifier alone leaves the view where it is
  send(session, bytes);
  // Any key that produced bytes jumps back to the live output.
  view.scrollback_offset = 0;
}

PointerOutcome terminal_pointer(SessionManager& sessions, ssh::SshSession& session, const vexa_ui::Event& event,
                                double scale) {
  auto& view = sessions.surface.terminal;
  // Until a frame has drawn the grid there is no cell geometry to map the pointer onto.
  if (!view.area) return {};
  const auto& screen = *session.terminal;
  const auto& modes = screen.modes();
  // A program that asked for the mouse gets it, unless Shift is held to select instead.
  const vexa_ui::Modifiers held = vexa_ui::modifiers_of(event);
  const bool report = modes.mouse != vt::MouseTracking::Off && !held.shift;
  const auto mods = key_modifiers(held);
  if (auto* wheel = std::get_if<vexa_ui::Wheel>(&event)) {
    Cell cell = cell_at(view, screen, {wheel->position.x / scale, wheel->position.y / scale});
    // A wheel event off the grid or with no vertical movement is left for others.
    if (!cell.inside || wheel->dy == 0) return {};
    if (report) {
      // A positive dy is reported as wheel up.
      auto button = wheel->dy > 0 ? vt::MouseButton::WheelUp : vt::MouseButton::WheelDown;
      send(session, vt::mouse_bytes({vt::MouseAction::Press, button, cell.column, cell.row, mods}, modes));
      return {true, false};
    }
    // Line steps scroll 3 lines each; pixel deltas are divided by the cell height, so 40 pixels
    // over 16-pixel cells is 2.5, rounded to 3.
    double lines = wheel->in_lines ? wheel->dy * kWheelLines : wheel->dy / view.area->cell_height;
    long whole = static_cast<long>(std::lround(lines));
    // A small pixel delta that rounds to 0 still moves one line in its direction.
    if (whole == 0) whole = lines > 0 ? 1 : -1;
    if (screen.alternate_screen()) {
      // The alternate screen keeps no history: a pager or an editor there scrolls by its cursor
      // keys instead, as most terminals do.
      std::string arrow = vt::key_bytes(whole > 0 ? "ArrowUp" : "ArrowDown", "", vt::KeyModifiers{},
                                        {modes.application_cursor, modes.application_keypad});
      std::string arrows;
      // At most one screen height of arrow keys, however large the wheel step.
      for (long i = std::min<long>(std::labs(whole), static_cast<long>(screen.height())); i > 0; --i) arrows += arrow;
      send(session, arrows);
      return {true, false};
    }
    return {true, scroll_terminal_view(view, screen, whole)};
  }
  if (auto* move = std::get_if<vexa_ui::PointerMove>(&event)) {
    Cell cell = cell_at(view, screen, {move->position.x / scale, move->position.y / scale});
    // Motion is reported while a reported button is held, even off the grid at the clamped cell,
    // and otherwise only over the grid when tracking is on.
    if (view.reported_button != vt::MouseButton::None || (report && cell.inside)) {
      std::string bytes =
          vt::mouse_bytes({vt::MouseAction::Motion, view.reported_button, cell.column, cell.row, mods}, modes);
      // An empty encoding sends nothing.
      if (!bytes.empty()) send(session, bytes);
      return {};
    }
    if (!view.selecting) return {};
    // Only character selections follow the drag; word and line selections keep their span. A
    // repaint is asked for only when the head moves, and not while the pointer stays on the anchor
    // cell before any head exists.
    if (view.clicks == 1 && (!view.head || *view.head != cell.at) && (view.head || cell.at != *view.anchor)) {
      view.head = cell.at;
      return {false, true};
    }
    return {};
  }
  auto* button = std::get_if<vexa_ui::PointerButton>(&event);
  if (!button) return {};
  Cell cell = cell_at(view, screen, {button->position.x / scale, button->position.y / scale});
  auto which = mouse_button(button->button);
  if (which == vt::MouseButton::None) return {};
  // A release is reported only for the button the program was told was pressed, even outside the
  // grid.
  bool releasing_reported = !button->pressed && view.reported_button == which;
  if ((report && cell.inside && button->pressed) || releasing_reported) {
    auto action = button->pressed ? vt::MouseAction::Press : vt::MouseAction::Release;
    send(session, vt::mouse_bytes({action, which, cell.column, cell.row, mods}, modes));
    view.reported_button = button->pressed ? which : vt::MouseButton::None;
    return {true, false};
  }
  // Any unreported release ends a selection drag.
  if (!button->pressed) {
    bool was = view.selecting;
    view.selecting = false;
    // What was just selected becomes the primary selection, for a middle click here or elsewhere.
    auto& clipboard = vexa_ui::Clipboard::current();
    if (was && clipboard.set_primary) {
      if (auto text = terminal_selection_text(view, screen); !text.empty()) clipboard.set_primary(text);
    }
    // Taken only when the release ended a selection.
    return {was, false};
  }
  // Presses off the grid neither paste nor select.
  if (!cell.inside) return {};
  if (which == vt::MouseButton::Middle) {
    auto& clipboard = vexa_ui::Clipboard::current();
    // Falls back to the regular clipboard when the platform has no primary selection.
    auto& get = clipboard.get_primary ? clipboard.get_primary : clipboard.get;
    if (get) paste_into_terminal(session, get());
    view.scrollback_offset = 0;
    return {true, true};
  }
  // An unreported right-button press does nothing.
  if (which != vt::MouseButton::Left) return {};
  select_click(view, screen, cell.at);
  return {true, true};
}

}  // namespace session
