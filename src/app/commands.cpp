// The central command handler: what each view command does to the application state.
#include "app/remote_app.hpp"
#include "app/views/terminal_view.hpp"
#include "app/views/views.hpp"
#include "session/terminal_fit.hpp"
#include "platform/sys/overloaded.hpp"

namespace app {

void RemoteApp::execute(const ViewCommand& command) {
  // Set before dispatch, so even cmd::None or a command that is refused below still repaints.
  needs_repaint_ = true;
  std::visit(
      vexa::sys::overloaded{
          [&](const cmd::OpenList&) {
            window.screen = Screen::List;
            // Clears the keyboard focus along with leaving the form.
            focus_input(std::nullopt);
          },
          [&](const cmd::OpenNewForm&) {
            // A new form starts from defaults, with no earlier validation state, scroll or
            // revealed field.
            form.fields = FormFields{};
            form.flags = FormFlags{};
            window.screen = Screen::FormNew;
            window.page_scroll = 0;
            form.revealed_field.reset();
            // After the fields are reset, so the inputs show the cleared values.
            refill_inputs();
            focused_input = kName;
          },
          [&](const cmd::OpenEditForm& c) {
            const auto* p = list.find(c.id);
            // An unknown id leaves the screen and form as they were.
            if (!p) return;
            form.fields = FormFields::from_profile(*p);
            form.flags = FormFlags{};
            window.screen = Screen::FormEdit;
            window.page_scroll = 0;
            form.revealed_field.reset();
            // save_form reads this to write over the same profile instead of making a new one.
            form.editing_id = c.id;
            refill_inputs();
            focused_input = kName;
          },
          [&](const cmd::Connect& c) { start_session(c.id); },
          [&](const cmd::AskConnect& c) { ask_connect(c.id); },
          [&](const cmd::Select& c) { list.selected = c.id; },
          [&](const cmd::ToggleFavorite& c) { toggle_favorite(c.id); },
          [&](const cmd::AskDelete& c) { ask_delete(c.id); },
          [&](const cmd::AskTrustKey& c) { ask_trust_key(c.id); },
          [&](const cmd::AskForgetKey& c) { ask_forget_key(c.id); },
          [&](const cmd::Confirm&) { confirm(); },
          [&](const cmd::AnswerSecret&) { answer_secret(); },
          [&](const cmd::CancelSecret&) { cancel_secret(); },
          [&](const cmd::ToggleRemember&) {
            // Only a prompt that allows remembering can flip the choice.
            if (dialogs.secret && dialogs.secret->prompt.can_remember) dialogs.secret->remember = !dialogs.secret->remember;
          },
          [&](const cmd::FocusSecret& c) {
            // An index past the dialog's focus stops is ignored.
            if (dialogs.secret && c.index < dialogs.secret->stops()) dialogs.secret->focus = c.index;
          },
          [&](const cmd::CancelConfirmation&) {
            dialogs.confirmation.reset();
            dialogs.notice = "Action cancelled. No connection or profile was changed.";
          },
          [&](const cmd::FocusField& c) {
            // Only a field the current screen shows can take the keys.
            if (field_offered(c.index)) focus_input(c.index);
          },
          [&](const cmd::ChooseKind& c) {
            // The kind may reset other fields, so the inputs are refilled from them.
            choose_kind(form.fields, c.kind);
            refill_inputs();
          },
          [&](const cmd::ChooseAuth& c) { form.fields.auth = c.auth; },
          [&](const cmd::SaveForm&) { save_form(); },
          [&](const cmd::CancelForm&) {
            window.screen = Screen::List;
            focus_input(std::nullopt);
          },
          [&](const cmd::ToggleScale&) { live.scale_fit = !live.scale_fit; },
          [&](const cmd::ToggleFullscreen&) { window.fullscreen = !window.fullscreen; },
          [&](const cmd::CloseSession&) { end_session(); },
          [&](const cmd::ChooseDevice& c) {
            // An index past the nearby list, for example one from a list that shrank, does
            // nothing.
            if (c.index >= form.nearby_devices.size()) return;
            const auto& device = form.nearby_devices[c.index];
            form.fields.name = device.name;
            form.fields.host = device.endpoint_id;
            // A chosen device fixes the kind and auth and addresses it by endpoint id; the port is
            // cleared.
            form.fields.auth = AuthMethod::DeviceIdentity;
            form.fields.kind = ConnectionKind::Vexa;
            form.fields.port.clear();
            refill_inputs();
            focus_input(kName);
          },
          [&](const cmd::ToggleNavigation&) { window.nav_choice = !window.nav_open(); },
          [&](const cmd::None&) {},
          [&](const cmd::DismissNotice&) { dialogs.notice.reset(); },
      },
      command);
}

void RemoteApp::toggle_favorite(const Uuid& id) {
  auto* p = list.find(id);
  if (!p) return;
  // The local list changes first; the new value is then published for other instances.
  p->favorite = !p->favorite;
  publish_favorite(id, p->favorite);
}

void RemoteApp::save_form() {
  auto messages = validate_form(form.fields);
  // On failure the focus goes to the first empty field of name, host, port in that order; a Vexa
  // kind goes to host once a name is present, whatever the host holds.
  if (!messages.empty()) {
    form.flags.submit_attempted = true;
    if (profiles::trim(form.fields.name).empty()) {
      focus_input(kName);
    } else if (profiles::trim(form.fields.host).empty() || form.fields.kind == ConnectionKind::Vexa) {
      focus_input(kHost);
    } else if (profiles::trim(form.fields.port).empty()) {
      focus_input(kPort);
    }
    return;
  }
  // Editing keeps the profile's id; a new profile gets a fresh random one.
  Uuid id = window.screen == Screen::FormEdit ? form.editing_id : Uuid::new_v4();
  if (window.screen == Screen::FormEdit && !list.find(id)) {
    // Deleted meanwhile (here or by another instance): saving must not bring it back.
    window.screen = Screen::List;
    focus_input(std::nullopt);
    dialogs.notice = kMissingConnectionNotice;
    return;
  }
  auto profile = build_profile(form.fields, id);
  if (auto* existing = list.find(id)) {
    // These three are not edited by the form, so they carry over from the stored profile.
    profile.presence = existing->presence;
    profile.favorite = existing->favorite;
    profile.last_used = existing->last_used;
    *existing = profile;
  } else {
    list.profiles.push_back(profile);
  }
  // Published after the local list holds the profile, which is then selected.
  publish_upsert(profile);
  list.selected = id;
  window.screen = Screen::List;
  focus_input(std::nullopt);
}

void RemoteApp::start_session(const Uuid& id) {
  auto* p = list.find(id);
  if (!p) return;
  // The pseudo-terminal asks for the grid the surface will hold.
  auto grid = views::terminal_grid(views::session_surface(window, p), {live.cell_width, live.cell_height});
  live.sessions.terminal_size = session::terminal_size(grid.columns, grid.rows);
  auto started = live.sessions.start(*p);
  // The session screen opens even when no session could be started, so it can show why.
  live.target = {true, id};
  window.screen = Screen::Session;
  window.page_scroll = 0;
  // When starts are exhausted the fullscreen state and last_used are left untouched.
  if (started == session::SessionManager::Started::Exhausted) return;
  window.fullscreen = false;
  // last_used is touched only for a session that actually started.
  if (started == session::SessionManager::Started::Started) p->last_used = "just now";
}

void RemoteApp::end_session() {
  live.sessions.end();
  live.target.open = false;
  window.fullscreen = false;
  window.screen = Screen::List;
  needs_repaint_ = true;
}

}  // namespace app
