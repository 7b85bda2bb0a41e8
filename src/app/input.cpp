// Keyboard and pointer input: shortcuts, list navigation, form typing and hit testing.
#include <cmath>

#include "app/remote_app.hpp"
#include "session/input_routing.hpp"
#include "session/terminal_input.hpp"

namespace app {

namespace {
// Both the new and the edit form count, so Tab, Enter, Escape and the wheel treat them alike.
bool is_form(Screen s) { return s == Screen::FormNew || s == Screen::FormEdit; }
}  // namespace

void RemoteApp::handle_event(const vexa_ui::Event& event) {
  // Whatever the event did, a session that is no longer shown (or is under a dialog) lets go of
  // what it holds: the releases would come to another screen.
  auto release_hidden = [this] {
    if (window.screen != Screen::Session || dialogs.modal_open()) session::release_held_input(live.sessions);
  };
  // The guard's destructor runs release_hidden on every return path below, after the event has
  // been handled and may have changed the screen.
  struct AfterEvent {
    decltype(release_hidden)& run;
    ~AfterEvent() { run(); }
  } after{release_hidden};
  // Any event other than a pointer move hides an open tooltip, and a repaint is asked for only
  // when one was actually dismissed.
  if (!std::holds_alternative<vexa_ui::PointerMove>(event) && tooltips.dismiss()) needs_repaint_ = true;
  // Keys and clicks arrive only while the window has the focus.
  if (std::holds_alternative<vexa_ui::Key>(event) || std::holds_alternative<vexa_ui::PointerButton>(event)) {
    if (!window.focused) {
      // Where no event says the focus came back, the first key or click after its loss does.
      needs_repaint_ = true;
      // Regaining focus this way also tells an open session's terminal that it has the focus
      // again.
      if (window.screen == Screen::Session) session::terminal_focus(live.sessions, true);
    }
    window.focused = true;
  }
  if (auto* key = std::get_if<vexa_ui::Key>(&event)) {
    handle_key(*key);
    return;
  }
  if (std::holds_alternative<vexa_ui::TextCommit>(event)) {
    if (dialogs.secret) {
      auto& d = *dialogs.secret;
      // Committed text goes to the secret dialog's focused answer, and a focus index past the
      // answers drops it.
      if (d.focus < d.answers.size()) d.answers[d.focus].handle_event(event);
      needs_repaint_ = true;
      return;
    }
    // Under a confirmation, or with no field focused, committed text is dropped.
    if (dialogs.confirmation || !focused_input) return;
    // on_form_text_changed runs only when the input reports that its text changed.
    if (inputs[*focused_input].handle_event(event)) on_form_text_changed(*focused_input);
    needs_repaint_ = true;
    return;
  }
  if (std::holds_alternative<vexa_ui::FocusGained>(event)) {
    // The terminal hears of the regain only on a real transition from unfocused, so repeated
    // FocusGained events do not repeat it.
    if (!window.focused && window.screen == Screen::Session) session::terminal_focus(live.sessions, true);
    window.focused = true;
    needs_repaint_ = true;
    return;
  }
  if (std::holds_alternative<vexa_ui::FocusLost>(event)) {
    // Releases typed or clicked after this go to another window; the session must not keep
    // holding what was down.
    session::release_held_input(live.sessions);
    // Likewise the terminal is told of the loss only when the window was focused before.
    if (window.focused && window.screen == Screen::Session) session::terminal_focus(live.sessions, false);
    window.focused = false;
    needs_repaint_ = true;
    return;
  }
  handle_pointer(event);
}

bool RemoteApp::handle_key(const vexa_ui::Key& key) {
  // Releases always return false; on the session screen the session route gets the release first
  // and the device route only if the session route did not take it.
  if (!key.pressed) {
    // Only the keys the session holds are released there; it held none from other screens.
    if (window.screen == Screen::Session && !session_key(key)) device_key(key);
    return false;
  }
  // An open secret prompt takes every press, and a confirmation takes all presses but acts only on
  // Enter and Escape.
  if (dialogs.secret) return secret_key(key);
  if (dialogs.confirmation) {
    if (key.key == "Enter") execute(cmd::Confirm{});
    if (key.key == "Escape") execute(cmd::CancelConfirmation{});
    return true;
  }
  const auto& m = key.modifiers;
  if (m.shortcut() && !m.alt && !m.shift) {
    // The typed text is preferred over the key name when present, so the check reads the letter
    // either way.
    std::string letter = key.text.empty() ? key.key : key.text;
    if (letter == "n" || letter == "N") return execute(cmd::OpenNewForm{}), true;
    if (letter == "f" || letter == "F") {
      if (window.screen != Screen::List) execute(cmd::OpenList{});
      execute(cmd::FocusField{kSearch});
      return true;
    }
    // Close-session is honoured only on the session screen; elsewhere the press falls through to
    // the rules below.
    if ((letter == "w" || letter == "W") && window.screen == Screen::Session) return execute(cmd::CloseSession{}), true;
  }
  if (window.screen == Screen::Session) {
    // In fullscreen, Escape leaves fullscreen before the session sees it; otherwise the session
    // route and then the device route may consume the key.
    if (window.fullscreen && key.key == "Escape") return execute(cmd::ToggleFullscreen{}), true;
    if (session_key(key) || device_key(key)) return true;
  }
  if (key.key == "Escape") {
    // The topmost thing closes first: the notice card, then the panel, the search, the form.
    if (dialogs.notice) {
      execute(cmd::DismissNotice{});
      return true;
    }
    if (window.narrow() && window.nav_open() && window.screen != Screen::Session) {
      window.nav_choice = false;
      needs_repaint_ = true;
      return true;
    }
    if (window.screen == Screen::List && focused_input == kSearch) {
      set_search("");
      focus_input(std::nullopt);
      return true;
    }
    // On the session screen Escape backs out only once the session is no longer live and the
    // window is not fullscreen.
    if (is_form(window.screen) || (window.screen == Screen::Session && !live.sessions.live() && !window.fullscreen)) {
      execute(cmd::CancelForm{});
      return true;
    }
  }
  if (is_form(window.screen)) {
    if (key.key == "Tab") {
      // Tab moves to the next field in the kind's order; with no focus, focus on the last field,
      // or focus on a field this kind does not show, it wraps to the first. This relies on
      // fields_for_kind returning at least one field.
      auto order = fields_for_kind(form.fields.kind);
      std::size_t next = order.front();
      if (focused_input) {
        auto it = std::find(order.begin(), order.end(), static_cast<Field>(*focused_input));
        if (it != order.end() && ++it != order.end()) next = *it;
      }
      execute(cmd::FocusField{next});
      return true;
    }
    if (key.key == "Enter") return execute(cmd::SaveForm{}), true;
  }
  // A focused text field takes every remaining press, so the list keys below apply only when
  // nothing is focused.
  if (focused_input) {
    if (inputs[*focused_input].handle_event(key)) on_form_text_changed(*focused_input);
    needs_repaint_ = true;
    return true;
  }
  if (window.screen == Screen::List) {
    if (key.text == "/") return execute(cmd::FocusField{kSearch}), true;
    if (key.key == "ArrowDown") return move_selection(1), true;
    if (key.key == "ArrowUp") return move_selection(-1), true;
    if (key.key == "Enter" && list.selected) return execute(cmd::AskConnect{*list.selected}), true;
  }
  return false;
}

void RemoteApp::move_selection(int delta) {
  auto shown = list.visible();
  if (shown.empty()) return;
  std::size_t position = 0;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    if (list.selected && shown[i]->id == *list.selected) position = i;
  }
  // The selection moves without wrapping: with three rows shown and the last selected, +1 gives 3,
  // clamped to 2. With no selection, position stays 0, so ArrowDown selects the second visible row
  // and ArrowUp the first.
  long next = std::clamp<long>(static_cast<long>(position) + delta, 0, static_cast<long>(shown.size()) - 1);
  list.selected = shown[static_cast<std::size_t>(next)]->id;
  list.scroll_to_selected();
  needs_repaint_ = true;
}

void RemoteApp::handle_pointer(const vexa_ui::Event& event) {
  if (auto* move = std::get_if<vexa_ui::PointerMove>(&event)) {
    // Positions are divided by the window scale so hit regions and hover use logical units; at
    // scale 2 a device x of 300 becomes 150.
    vexa_ui::Point p{move->position.x / window.scale, move->position.y / window.scale};
    if (p != window.pointer) needs_repaint_ = true;  // hover tints follow the pointer
    window.pointer = p;
    std::optional<std::string> tip;
    vexa_ui::Rect anchor;
    // Regions are searched from the back, so the last one added wins where regions overlap.
    for (auto it = hit_regions.rbegin(); it != hit_regions.rend(); ++it) {
      if (it->rect.contains(p)) {
        tip = it->tooltip;
        anchor = it->rect;
        break;
      }
    }
    if (tooltips.on_pointer(tip, anchor)) needs_repaint_ = true;
    if (window.screen == Screen::Session) session_pointer(event);
    return;
  }
  if (auto* wheel = std::get_if<vexa_ui::Wheel>(&event)) {
    // The session gets the wheel first unless a dialog is open, and page scrolling applies only if
    // it declines.
    if (window.screen == Screen::Session && !dialogs.modal_open() && session_pointer(event)) return;
    bool page = is_form(window.screen) || (window.screen == Screen::Session && !live.sessions.live());
    // A dialog takes the wheel for its own text; otherwise the list or the page scrolls.
    double* scroll = dialogs.modal_open() ? &dialogs.scroll : window.screen == Screen::List ? &list.scroll : page ? &window.page_scroll : nullptr;
    if (!scroll) return;
    double max = dialogs.modal_open() ? dialogs.scroll_max : window.screen == Screen::List ? list.scroll_max : window.page_scroll_max;
    // Line-based wheels move 48 units per line and pixel wheels move by dy itself; a dy of 1 line
    // subtracts 48 from the scroll, which the clamp keeps within 0 and max.
    double delta = wheel->in_lines ? -48 * wheel->dy : -wheel->dy;
    double next = std::clamp(*scroll + delta, 0.0, max);
    // A change below this small threshold counts as no movement, so a wheel pushing past either
    // end asks for no repaint.
    if (std::abs(next - *scroll) > 2.2e-16) {
      *scroll = next;
      needs_repaint_ = true;
    }
    return;
  }
  auto* button = std::get_if<vexa_ui::PointerButton>(&event);
  if (!button) return;
  vexa_ui::Point p{button->position.x / window.scale, button->position.y / window.scale};
  window.pointer = p;
  // Only the primary button 0 drives the pressed state, updated on both press and release.
  if (button->button == 0 && window.pointer_down != button->pressed) {
    window.pointer_down = button->pressed;
    needs_repaint_ = true;
  }
  // With no dialog open, the session sees every button event, press or release, before the
  // screen's own controls.
  if (window.screen == Screen::Session && !dialogs.modal_open() && session_pointer(event)) return;
  if (!button->pressed || button->button != 0) return;
  // In the narrow layout an open navigation panel closes on any left click outside the 64-wide
  // panel strip and the 40-square toggle, and that click goes no further.
  if (!dialogs.modal_open() && window.narrow() && window.nav_open() && window.screen != Screen::Session) {
    vexa_ui::Rect panel{window.content.x, window.content.y, 64, window.content.height};
    vexa_ui::Rect toggle{window.content.x + 12, window.content.y + 12, 40, 40};
    if (!panel.contains(p) && !toggle.contains(p)) {
      window.nav_choice = false;
      needs_repaint_ = true;
      return;
    }
  }
  for (auto it = hit_regions.rbegin(); it != hit_regions.rend(); ++it) {
    if (!it->rect.contains(p)) continue;
    // An open dialog's own controls are the only ones a click reaches.
    const auto& c = it->command;
    bool secret_command = std::holds_alternative<cmd::AnswerSecret>(c) || std::holds_alternative<cmd::CancelSecret>(c) ||
                          std::holds_alternative<cmd::ToggleRemember>(c) || std::holds_alternative<cmd::FocusSecret>(c);
    bool confirmation_command = std::holds_alternative<cmd::Confirm>(c) || std::holds_alternative<cmd::CancelConfirmation>(c);
    // With a secret prompt open only secret commands run, with a confirmation only Confirm and
    // CancelConfirmation, and otherwise any region's command runs.
    if (dialogs.secret ? !secret_command : dialogs.confirmation && !confirmation_command) continue;
    // A click elsewhere takes the focus out of the text fields.
    if (!std::holds_alternative<cmd::FocusField>(it->command)) focus_input(std::nullopt);
    execute(it->command);
    return;
  }
  // A left click that hits no region clears the field focus, unless a dialog is open.
  if (!dialogs.modal_open()) focus_input(std::nullopt);
}

}  // namespace app
