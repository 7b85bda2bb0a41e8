// Accessibility identifiers to commands, for assistive tools and automation.
#include "app/remote_app.hpp"

namespace app {

namespace {

using vexa_ui::SemanticKind;

// The form's field names in order; a name's position here is the index passed to FocusField,
// inputs and field_offered, and compared with kPort.
constexpr std::string_view kFields[] = {"search", "name", "host", "port", "user", "group"};

// Linear search for an exact match; any other name, an empty one included, gives nullopt.
std::optional<std::size_t> field_index(std::string_view name) {
  for (std::size_t i = 0; i < std::size(kFields); ++i) {
    if (kFields[i] == name) return i;
  }
  return std::nullopt;
}

// Only 1 to 9 decimal digits pass, so stoul cannot throw or overflow: "007" gives 7, while "",
// "-1", "1a" or ten digits give nullopt.
std::optional<std::size_t> parse_index(std::string_view text) {
  if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  return std::stoul(std::string(text));
}

}  // namespace

// Maps one accessibility identifier and action kind to a command and returns true only when it was
// taken. An open secret question is checked first, then a confirmation, so while either is open no
// identifier below can be reached.
bool RemoteApp::perform_semantic_action(std::string_view id, const vexa_ui::SemanticAction& action) {
  const SemanticKind kind = action.kind;
  // Lets each accepted branch execute its command and return true in one expression.
  auto run = [&](ViewCommand c) {
    execute(c);
    return true;
  };
  if (dialogs.secret) {
    // The session's question takes every action: its fields, the keyring offer, its buttons.
    auto& d = *dialogs.secret;
    if (id.starts_with("remote.secret.field:")) {
      // 20 is the length of "remote.secret.field:", so "remote.secret.field:1" gives answer 1; an
      // index past the last answer is refused.
      auto index = parse_index(id.substr(20));
      if (!index || *index >= d.answers.size()) return false;
      // A set value moves the dialog's focus to that answer and replaces its text directly, then
      // asks for a repaint, without a command.
      if (kind == SemanticKind::SetValue) {
        d.focus = *index;
        d.answers[*index].set_text(action.value);
        needs_repaint_ = true;
        return true;
      }
      if (kind != SemanticKind::Activate && kind != SemanticKind::Focus) return false;
      return run(cmd::FocusSecret{*index});
    }
    if (id == "remote.secret.remember") {
      // Refused when the prompt does not offer remembering, so an absent checkbox cannot be
      // switched.
      if (!d.prompt.can_remember || (kind != SemanticKind::Activate && kind != SemanticKind::Toggle)) return false;
      return run(cmd::ToggleRemember{});
    }
    // Any other identifier, those of the screens beneath included, is refused while the question
    // is open.
    if (kind != SemanticKind::Activate) return false;
    if (id == "remote.secret.connect") return run(cmd::AnswerSecret{});
    if (id == "remote.secret.cancel") return run(cmd::CancelSecret{});
    return false;
  }
  if (dialogs.confirmation) {
    // The confirmation has only its two buttons, so only Activate on them is taken.
    if (kind != SemanticKind::Activate) return false;
    if (id == "remote.confirmation.cancel") return run(cmd::CancelConfirmation{});
    if (id == "remote.confirmation.confirm") return run(cmd::Confirm{});
    return false;
  }
  if (id.starts_with("remote.field:")) {
    // 13 is the length of "remote.field:", so "remote.field:port" becomes the position of "port"
    // in kFields.
    auto index = field_index(id.substr(13));
    // Only a field the screen shows: a hidden one must not take text or the focus.
    if (!index || !field_offered(*index)) return false;
    if (kind == SemanticKind::SetValue) {
      // The port keeps only the digits of the given text; the field is focused before its text
      // changes, then on_form_text_changed reacts to the edit.
      std::string value = *index == kPort ? digits_only(action.value) : action.value;
      execute(cmd::FocusField{*index});
      inputs[*index].set_text(value);
      on_form_text_changed(*index);
      return true;
    }
    if (kind != SemanticKind::Activate && kind != SemanticKind::Focus) return false;
    return run(cmd::FocusField{*index});
  }
  // No node below takes a value, so SetValue on any remaining identifier is refused here.
  if (kind == SemanticKind::SetValue) return false;
  if (id.starts_with("remote.kind:")) {
    if (kind != SemanticKind::Activate && kind != SemanticKind::Toggle) return false;
    // 12 is the length of "remote.kind:"; the token must equal kind_token of one of kOfferedKinds,
    // or nothing is chosen.
    auto token = id.substr(12);
    for (auto k : kOfferedKinds) {
      if (profiles::kind_token(k) == token) return run(cmd::ChooseKind{k});
    }
    return false;
  }
  if (id.starts_with("remote.auth:")) {
    if (kind != SemanticKind::Activate && kind != SemanticKind::Toggle) return false;
    // Only the identifiers the form shows: an unknown method is refused, not taken as a password.
    auto token = id.substr(12);
    std::optional<AuthMethod> auth = token == "password"          ? std::optional(AuthMethod::Password)
                                     : token == "public-key"      ? std::optional(AuthMethod::PublicKey)
                                     : token == "device-identity" ? std::optional(AuthMethod::DeviceIdentity)
                                                                  : std::nullopt;
    // Also refused when the method is not allowed for the form's current connection kind.
    if (!auth || !profiles::auth_allowed(*auth, form.fields.kind)) return false;
    return run(cmd::ChooseAuth{*auth});
  }
  if (id.starts_with("remote.device:")) {
    if (kind != SemanticKind::Activate && kind != SemanticKind::Focus) return false;
    // Device nodes exist only on a device form, one per discovered device.
    auto index = parse_index(id.substr(14));
    // 14 is the length of "remote.device:"; the index must name one of the nearby devices.
    if (!index || form.fields.kind != profiles::ConnectionKind::Vexa || *index >= form.nearby_devices.size()) return false;
    return run(cmd::ChooseDevice{*index});
  }
  if (id.starts_with("remote.connection:")) {
    // 18 is the length of "remote.connection:"; what follows is a UUID, optionally followed by a
    // colon and a verb, as connection_id builds it.
    auto rest = id.substr(18);
    auto colon = rest.find(':');
    // Without a colon, npos as the length takes the whole rest as the UUID.
    auto uuid = profiles::Uuid::parse(rest.substr(0, colon));
    if (!uuid) return false;
    // A bare row identifier takes only Reveal, which selects and scrolls to the row if the search
    // shows it, and fails for a row the search hides.
    if (colon == std::string_view::npos) {
      if (kind != SemanticKind::Reveal) return false;
      auto shown = list.visible();
      for (auto* p : shown) {
        if (p->id == *uuid) {
          list.selected = *uuid;
          list.scroll_to_selected();
          needs_repaint_ = true;
          return true;
        }
      }
      return false;
    }
    auto verb = rest.substr(colon + 1);
    // select also takes Focus and favorite also takes Toggle; every other verb needs Activate.
    if (verb == "select" && (kind == SemanticKind::Activate || kind == SemanticKind::Focus)) return run(cmd::Select{*uuid});
    if (verb == "favorite" && (kind == SemanticKind::Activate || kind == SemanticKind::Toggle)) return run(cmd::ToggleFavorite{*uuid});
    if (kind != SemanticKind::Activate) return false;
    if (verb == "edit") return run(cmd::OpenEditForm{*uuid});
    if (verb == "connect") return run(cmd::AskConnect{*uuid});
    if (verb == "delete") return run(cmd::AskDelete{*uuid});
    if (verb == "trust-key") return run(cmd::AskTrustKey{*uuid});
    if (verb == "forget-key") return run(cmd::AskForgetKey{*uuid});
    return false;
  }
  if (id == "remote.session.scale" && (kind == SemanticKind::Activate || kind == SemanticKind::Toggle)) {
    return run(cmd::ToggleScale{});
  }
  // Everything left is a plain button, answering only to Activate.
  if (kind != SemanticKind::Activate) return false;
  if (id == "remote.nav.toggle") return run(cmd::ToggleNavigation{});
  if (id == "remote.nav.list") return run(cmd::OpenList{});
  // Three identifiers open the same new-connection form.
  if (id == "remote.connection.new" || id == "remote.list.new" || id == "remote.list.empty.new") return run(cmd::OpenNewForm{});
  if (id == "remote.notice.close") return run(cmd::DismissNotice{});
  if (id == "remote.session.back") return run(cmd::CloseSession{});
  if (id == "remote.form.cancel") return run(cmd::CancelForm{});
  if (id == "remote.form.save") return run(cmd::SaveForm{});
  // Disconnect and back both end in CloseSession.
  if (id == "remote.session.disconnect") return run(cmd::CloseSession{});
  if (id == "remote.session.fullscreen") return run(cmd::ToggleFullscreen{});
  return false;
}

}  // namespace app
