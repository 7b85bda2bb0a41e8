// Confirmations: what needs the user's explicit yes, the signature re-check before acting,
// and the notice sentences of every refusal and outcome.
#include <fmt/format.h>

#include "app/remote_app.hpp"
#include "ssh/session.hpp"
#include "ssh/trust_store.hpp"

namespace app {

namespace {
// Notice text for the user; kTargetMovedError below is the same refusal as a returned error
// string.
constexpr const char* kTargetMoved =
    "This connection's host or port changed after its SSH host key was seen. Reconnect to review "
    "the key of the current target.";
constexpr const char* kTargetMovedError =
    "the saved connection's host or port changed after the SSH host key was seen; reconnect to "
    "inspect the current key";

// A key is pinned or forgotten only for the target it was seen on, and only while the profile
// still names that target: an edit since (here or by another replica) would otherwise pin one
// server's key under another's name.
bool seen_at(const WaitingHostKey& key, const profiles::ConnectionProfile& profile) {
  // Both host and port must match: a profile moved to another port of the same host is a different
  // target.
  return key.host == profile.host && key.port == profile.port;
}
}  // namespace

void RemoteApp::ask_connect(const Uuid& id) {
  const auto* p = list.find(id);
  // A missing profile gets a notice here, while the key requests below return silently.
  if (!p) {
    dialogs.notice = kMissingConnectionNotice;
    return;
  }
  if (profiles::availability_of(*p) != profiles::Availability::Ready) {
    // Nothing to confirm: the session surface explains why it cannot connect.
    execute(cmd::Connect{id});
    return;
  }
  dialogs.notice.reset();
  focus_input(std::nullopt);
  // The signature snapshot lets confirm() refuse if the profile changes while the dialog is open.
  dialogs.confirmation = PendingConfirmation{PendingConfirmation::Kind::Connect, id,
                                             profiles::profile_signature(*p), std::nullopt};
}

void RemoteApp::ask_delete(const Uuid& id) {
  const auto* p = list.find(id);
  if (!p) {
    dialogs.notice = kMissingConnectionNotice;
    return;
  }
  dialogs.notice.reset();
  focus_input(std::nullopt);
  // Delete always asks, whatever the profile's availability.
  dialogs.confirmation = PendingConfirmation{PendingConfirmation::Kind::Delete, id,
                                             profiles::profile_signature(*p), std::nullopt};
}

void RemoteApp::ask_trust_key(const Uuid& id) {
  const auto* p = list.find(id);
  if (!p) return;
  auto waiting = waiting_host_key(id);
  if (waiting && waiting->kind == WaitingHostKey::Kind::NeedsTrust) {
    if (!seen_at(*waiting, *p)) {
      dialogs.notice = kTargetMoved;
      return;
    }
    // The waiting key is stored so confirm_trust can check that the same key is still waiting.
    dialogs.confirmation = PendingConfirmation{PendingConfirmation::Kind::TrustHostKey, id,
                                               profiles::profile_signature(*p), waiting};
    return;
  }
  dialogs.notice =
      "No new SSH host key is waiting for trust. Changed keys must be forgotten before they can be "
      "reviewed again.";
}

void RemoteApp::ask_forget_key(const Uuid& id) {
  const auto* p = list.find(id);
  if (!p) return;
  auto waiting = waiting_host_key(id);
  // Only a key reported as changed can be forgotten; a new key must be trusted instead.
  if (waiting && waiting->kind == WaitingHostKey::Kind::Changed) {
    if (!seen_at(*waiting, *p)) {
      dialogs.notice = kTargetMoved;
      return;
    }
    dialogs.confirmation = PendingConfirmation{PendingConfirmation::Kind::ForgetHostKey, id,
                                               profiles::profile_signature(*p), waiting};
    return;
  }
  dialogs.notice =
      "Only a currently changed SSH host key can be forgotten. Reconnect to revalidate this target "
      "first.";
}

void RemoteApp::confirm() {
  if (!dialogs.confirmation) return;
  // Taken out and cleared first, so every outcome below, including a refusal, closes the dialog.
  PendingConfirmation pending = std::move(*dialogs.confirmation);
  dialogs.confirmation.reset();
  const auto* p = list.find(pending.id);
  if (!p) {
    dialogs.notice = "The saved connection was removed before confirmation.";
    return;
  }
  // Any change to the profile since asking, here or from another replica, aborts the action.
  if (profiles::profile_signature(*p) != pending.signature) {
    dialogs.notice =
        "This connection changed while confirmation was open. Review the current profile, then try "
        "again.";
    return;
  }
  switch (pending.kind) {
    case PendingConfirmation::Kind::Connect: execute(cmd::Connect{pending.id}); break;
    case PendingConfirmation::Kind::Delete: {
      Uuid id = pending.id;
      // Removed locally, then published, then the selection moves off it to the first visible
      // profile.
      std::erase_if(list.profiles, [&](const auto& q) { return q.id == id; });
      publish_delete(id);
      if (list.selected == id) list.selected = list.first_visible();
      // Nothing of the deleted profile stays open: its session ends, and its edit form closes so
      // a later Save cannot bring it back.
      if (live.target.open && live.target.id == id) end_session();
      if (window.screen == Screen::FormEdit && form.editing_id == id) {
        window.screen = Screen::List;
        focus_input(std::nullopt);
      }
      break;
    }
    case PendingConfirmation::Kind::TrustHostKey: confirm_trust(pending, *p); break;
    case PendingConfirmation::Kind::ForgetHostKey: confirm_forget(pending, *p); break;
  }
}

// A key is reported only for the SSH session currently open on this very profile, and only for a
// NeedsTrust or Changed verdict; anything else is nullopt.
std::optional<WaitingHostKey> RemoteApp::waiting_host_key(const Uuid& id) const {
  const auto* s = live.sessions.ssh_session();
  if (!s || !live.target.open || live.target.id != id) return std::nullopt;
  auto seen = ssh::ssh_host_key_seen(*s);
  if (!seen) return std::nullopt;
  if (auto* needs = std::get_if<ssh::NeedsTrust>(&seen->verdict)) {
    return WaitingHostKey{WaitingHostKey::Kind::NeedsTrust, needs->observed, seen->host, seen->port, seen->openssh};
  }
  if (auto* changed = std::get_if<ssh::Changed>(&seen->verdict)) {
    return WaitingHostKey{WaitingHostKey::Kind::Changed, changed->observed, seen->host, seen->port, seen->openssh};
  }
  return std::nullopt;
}

void RemoteApp::confirm_trust(const PendingConfirmation& pending, const profiles::ConnectionProfile& profile) {
  auto waiting = waiting_host_key(profile.id);
  // The whole waiting key must equal the one shown when asking, so a key that changed in between
  // is never pinned.
  if (!waiting || waiting->kind != WaitingHostKey::Kind::NeedsTrust || waiting != pending.key) {
    dialogs.notice = "The observed SSH host key changed before it was trusted. Review it again.";
    return;
  }
  if (!seen_at(*waiting, profile)) {
    dialogs.notice = kTargetMoved;
    return;
  }
  auto store = ssh::store_path();
  if (!store) {
    dialogs.notice = fmt::format("Could not use private SSH host-key storage: {}", store.error());
    return;
  }
  // Pins the host, port and identity that were observed, not those of the profile.
  if (auto saved = ssh::trust_host_key(*store, waiting->host, waiting->port, waiting->identity); !saved) {
    dialogs.notice = fmt::format("Could not save SSH host-key trust: {}", saved.error());
    return;
  }
  // Reconnects so the session proceeds under the new pin.
  execute(cmd::Connect{profile.id});
}

void RemoteApp::confirm_forget(const PendingConfirmation& pending, const profiles::ConnectionProfile& profile) {
  auto waiting = waiting_host_key(profile.id);
  if (!waiting || waiting->kind != WaitingHostKey::Kind::Changed || waiting != pending.key) {
    dialogs.notice =
        "The SSH host key is no longer the changed key you approved for removal. Reconnect to review "
        "it again.";
    return;
  }
  if (!seen_at(*waiting, profile)) {
    dialogs.notice = kTargetMoved;
    return;
  }
  auto store = ssh::store_path();
  if (!store) {
    dialogs.notice = fmt::format("Could not use private SSH host-key storage: {}", store.error());
    return;
  }
  // The result is false when the store held no pin for this host and port.
  auto removed = ssh::forget_host_key(*store, waiting->host, waiting->port);
  if (!removed) {
    dialogs.notice = fmt::format("Could not forget SSH host-key trust: {}", removed.error());
    return;
  }
  if (!*removed) {
    dialogs.notice = "No local SSH host-key pin was found for this target.";
    return;
  }
  dialogs.notice = "Forgot the local SSH host-key pin. Reconnect to review the next key before trusting it.";
  // The session is closed so the next connection meets the key afresh.
  execute(cmd::CloseSession{});
}

std::optional<std::string> RemoteApp::trust_observed_key(const Uuid& id, const ssh::HostKeyIdentity& observed) {
  auto waiting = waiting_host_key(id);
  // The caller's identity must equal the waiting one; returns nullopt on success, else the reason
  // as lower-case text.
  if (!waiting || waiting->kind != WaitingHostKey::Kind::NeedsTrust || waiting->identity != observed) {
    return "the observed SSH host key is stale; reconnect to inspect the current key";
  }
  if (!seen_at(*waiting, *list.find(id))) return kTargetMovedError;
  auto store = ssh::store_path();
  if (!store) return fmt::format("private SSH host-key storage is unavailable: {}", store.error());
  if (auto saved = ssh::trust_host_key(*store, waiting->host, waiting->port, observed); !saved) {
    return fmt::format("could not save SSH host-key trust: {}", saved.error());
  }
  execute(cmd::Connect{id});
  return std::nullopt;
}

std::optional<std::string> RemoteApp::forget_changed_key(const Uuid& id) {
  auto waiting = waiting_host_key(id);
  if (!waiting || waiting->kind != WaitingHostKey::Kind::Changed) {
    return "only the currently observed changed SSH host key can be forgotten";
  }
  // Any successful removal, whether or not a pin existed, closes the session.
  if (!seen_at(*waiting, *list.find(id))) return kTargetMovedError;
  auto store = ssh::store_path();
  if (!store) return fmt::format("private SSH host-key storage is unavailable: {}", store.error());
  if (auto removed = ssh::forget_host_key(*store, waiting->host, waiting->port); !removed) {
    return fmt::format("could not forget SSH host-key trust: {}", removed.error());
  }
  execute(cmd::CloseSession{});
  return std::nullopt;
}

}  // namespace app
