/*
 * Core UI-thread behaviour of the application object: it builds the six text fields, decides which
 * field the current screen offers and moves keyboard focus, and copies search and form state into
 * the fields and back as they are edited. It also records the content layout and does the
 * per-frame work. frame_start eases the navigation flap toward open or closed, ticks tooltips,
 * then polls keyring erasures and live-session output. wants_frame reports whether any of these
 * still needs another frame. Most mutators set needs_repaint_ so the framework redraws.
 */
#include "app/remote_app.hpp"

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace app {

using profiles::ConnectionProfile;

// The field order here (search, name, host, port, user, group) is the order refill_inputs copies
// values in, so each array index always pairs with the same piece of state.
RemoteApp::RemoteApp()
    : inputs{vexa_ui::TextInput::with_placeholder("Search machines\u2026  ( / )"),
             vexa_ui::TextInput::with_placeholder("My machine"),
             vexa_ui::TextInput::with_placeholder("hostname or IP"),
             vexa_ui::TextInput::with_placeholder("Port"),
             vexa_ui::TextInput::with_placeholder("username"),
             vexa_ui::TextInput::with_placeholder("group (optional)")} {}

RemoteApp::~RemoteApp() {
  // A headless script ends right after its last step; a deletion's keyring erasure gets a
  // moment to finish rather than being cut off with the process.
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  // All receivers share one two-second deadline rather than two seconds each. Polling every 5 ms
  // stops as soon as try_recv reports anything but Empty, and the outcome itself is discarded.
  for (auto& erasure : keyring_erasures_) {
    std::optional<std::expected<void, std::string>> outcome;
    while (erasure.try_recv(outcome) == vexa::sys::OneshotState::Empty && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

bool RemoteApp::field_offered(std::size_t index) const {
  // An index past the six fields is never offered.
  if (index >= inputs.size()) return false;
  switch (window.screen) {
    case Screen::List: return index == kSearch;
    case Screen::FormNew:
    case Screen::FormEdit: {
      auto fields = fields_for_kind(form.fields.kind);
      // On a form, a field counts only if it is listed for the form's connection kind, so fields
      // outside that kind's list cannot take focus.
      return std::find(fields.begin(), fields.end(), static_cast<Field>(index)) != fields.end();
    }
    case Screen::Session: return false;
  }
  // Reached only if the screen holds a value the switch does not list.
  return false;
}

void RemoteApp::focus_input(std::optional<std::size_t> index) {
  // Refocusing the field that already has focus does nothing, so it neither marks the field
  // touched nor repaints.
  if (focused_input == index) return;
  // Leaving a form field marks it touched, so its message may show.
  if (focused_input && (window.screen == Screen::FormNew || window.screen == Screen::FormEdit)) {
    if (*focused_input == kName) form.flags.name_touched = true;
    if (*focused_input == kHost) form.flags.host_touched = true;
    if (*focused_input == kPort) form.flags.port_touched = true;
  }
  focused_input = index;
  needs_repaint_ = true;
}

void RemoteApp::refill_inputs() {
  // This order must match the inputs array, because index i of both is paired in the loop.
  const std::string* values[] = {&list.search_query, &form.fields.name, &form.fields.host, &form.fields.port, &form.fields.user, &form.fields.group};
  for (std::size_t i = 0; i < inputs.size(); ++i) inputs[i].set_text(*values[i]);
  // The host placeholder depends on the kind, so a kind change needs a refill to update it.
  inputs[kHost].set_placeholder(form.fields.kind == ConnectionKind::Vexa ? "certified Vexa endpoint id" : "hostname or IP");
}

void RemoteApp::on_form_text_changed(std::size_t index) {
  auto& input = inputs[index];
  switch (index) {
    // The search field returns early: set_search also resets the selection and scroll and requests
    // a repaint, which the form fields do not.
    case kSearch: set_search(input.text()); return;
    case kName: form.fields.name = input.text(); break;
    case kHost: form.fields.host = input.text(); break;
    case kPort: {
      // Non-digits are stripped and the field is rewritten only when something was removed. For
      // example, "22a" becomes "22" in both the input and the form.
      std::string clean = digits_only(input.text());
      if (clean != input.text()) input.set_text(clean);
      form.fields.port = clean;
      break;
    }
    case kUser: form.fields.user = input.text(); break;
    case kGroup: form.fields.group = input.text(); break;
    default: break;
  }
}

void RemoteApp::set_search(std::string text) {
  list.search_query = std::move(text);
  // The text is written back only when it differs, so a change that came from the input itself
  // does not rewrite the input.
  if (inputs[kSearch].text() != list.search_query) inputs[kSearch].set_text(list.search_query);
  // A new filter moves the selection to the first visible profile and scrolls back to the top.
  list.selected = list.first_visible();
  list.scroll = 0;
  needs_repaint_ = true;
}

void RemoteApp::layout(vexa_ui::Rect content) {
  bool was_narrow = window.narrow();
  // A zero width means no layout has happened yet, so the first call never drops the navigation
  // choice.
  bool first = window.content.width == 0;
  window.content = content;
  // A switch between narrow and wide drops the explicit choice.
  if (!first && was_narrow != window.narrow()) window.nav_choice.reset();
  needs_repaint_ = true;
}

void RemoteApp::set_reduced_motion(bool reduced) {
  window.reduced_motion = reduced;
  // With reduced motion the flap jumps straight to fully open (1.0) or fully closed (0.0) instead
  // of animating.
  if (reduced) window.flap.set_reveal(window.nav_open() ? 1.0 : 0.0);
  needs_repaint_ = true;
}

bool RemoteApp::wants_frame() const {
  double target = window.nav_open() ? 1.0 : 0.0;
  // The animation still needs frames while the reveal is at least 0.001 away from its target.
  if (!window.reduced_motion && std::abs(window.flap.reveal() - target) >= 0.001) return true;
  if (tooltips.unsettled()) return true;
  // A live session keeps frames coming even when nothing else moves.
  return live.sessions.live();
}

void RemoteApp::frame_start() {
  auto now = std::chrono::steady_clock::now();
  // The very first frame, with no earlier time point, gets a step of 0.
  double dt = last_frame_ == std::chrono::steady_clock::time_point{}
                  ? 0.0
                  : std::chrono::duration<double>(now - last_frame_).count();
  last_frame_ = now;
  double target = window.nav_open() ? 1.0 : 0.0;
  if (window.reduced_motion) {
    if (window.flap.reveal() != target) {
      window.flap.set_reveal(target);
      needs_repaint_ = true;
    }
  } else if (window.flap.step(target, std::min(dt, 0.05))) {
    needs_repaint_ = true;
  }
  if (tooltips.tick()) needs_repaint_ = true;
  // Erasures and session output are handled after the animation and tooltip updates, on every
  // frame.
  poll_keyring_erasures();
  frame_start_session();
}

}  // namespace app
