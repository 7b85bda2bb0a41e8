/*
 * Owns the single live-session slot and its identity counter. start advances the identity, clears
 * the surface memory and drops the previous slot. It then checks the profile's availability and
 * starts an SSH, VNC or device-stream session by kind, storing the live handle or a failure value.
 * end drops the slot and advances the identity too. status and live read the slot through a
 * visitor, so callers see one SessionStatus whatever it holds. The typed accessors return a
 * pointer only when the slot holds that kind of session.
 */
#include "session/session_manager.hpp"

#include <glib.h>

#include <fmt/format.h>

#include "platform/sys/env.hpp"
#include "ssh/credentials.hpp"
#include "ssh/trust_store.hpp"

namespace session {

using profiles::Availability;
using profiles::ConnectionKind;

namespace {

// An environment value that is valid UTF-8, or nothing.
std::optional<std::string> text_env(const char* name) {
  auto value = vexa::sys::env(name);
  // A value that is not valid UTF-8 is treated as unset, so it never becomes a user name, path or
  // password.
  if (!value || !g_utf8_validate(value->data(), static_cast<gssize>(value->size()), nullptr)) return std::nullopt;
  return value;
}

}  // namespace

LiveSession SessionManager::start_ssh(const profiles::ConnectionProfile& p) {
  auto store = ssh::store_path();
  // Without a trust-store path no connection is attempted.
  if (!store) return StartFailed{fmt::format("SSH host-key trust is unavailable: {}", store.error())};
  auto credentials = ssh::resolve_credentials(p.auth == profiles::AuthMethod::PublicKey, ssh::candidate_key_files());
  if (!credentials) return StartFailed{credentials.error()};
  std::string user = p.user;
  // An empty profile user falls back to the USER variable, then to root.
  if (user.empty()) user = text_env("USER").value_or("root");
  ssh::SshTarget target;
  target.host = p.host;
  target.port = p.port;
  target.user = user;
  target.credentials = std::move(*credentials);
  target.store_path = *store;
  target.profile_id = p.id.to_string();
  target.use_keyring = true;
  // The pseudo-terminal is requested at the size last recorded by the surface.
  target.columns = terminal_size.columns;
  target.rows = terminal_size.rows;
  // Only a non-empty HOME points at the OpenSSH known_hosts file; otherwise that field is left as
  // it was.
  if (auto home = text_env("HOME"); home && !home->empty()) {
    target.openssh_known_hosts = std::filesystem::path(*home) / ".ssh" / "known_hosts";
  }
  auto started = ssh::start_ssh_session(std::move(target));
  if (!started) return StartFailed{started.error()};
  return SshLive{std::move(*started)};
}

LiveSession SessionManager::start_vnc(const profiles::ConnectionProfile& p) {
  // The password comes from REMOTE_VNC_PASSWORD when it is set and valid UTF-8; otherwise none is
  // passed.
  auto started = rfb::start_vnc_session(p.host, p.port, text_env("REMOTE_VNC_PASSWORD"), rfb::kHandshakeLimit,
                                       p.id.to_string());
  if (!started) return StartFailed{started.error()};
  return VncLive{std::move(*started)};
}

vexa::sys::SecretPromptChannel* SessionManager::secret_prompts() {
  // The prompt channel is reached through its owning handle's arrow operator.
  if (auto* s = ssh_session()) return s->prompts.operator->();
  if (auto* v = vnc_session()) return v->prompts.operator->();
  return nullptr;
}

void SessionManager::drop_slot() {
  // The device stream is ended through streams while its record still exists in the slot.
  if (auto* d = device_session()) streams.end(*d);
  slot_ = std::monostate{};  // an old worker sees its queues close and ends on its own
}

SessionManager::Started SessionManager::start(const profiles::ConnectionProfile& profile) {
  // At the maximum the identity cannot advance, so start stores a failure carrying
  // kIdentityExhausted and leaves the identity unchanged.
  if (identity_ == std::numeric_limits<SessionId>::max()) {
    drop_slot();
    slot_ = StartFailed{kIdentityExhausted};
    surface = {};
    return Started::Exhausted;
  }
  // Advanced before anything can fail, so every start attempt, including one that ends as NotReady
  // or StartFailed, gets a new identity.
  ++identity_;
  surface = {};
  drop_slot();
  auto availability = profiles::availability_of(profile);
  if (availability != Availability::Ready) {
    // The identity has already advanced and the old session is gone, even though nothing new
    // starts.
    slot_ = NotAvailable{profile.kind, availability};
    return Started::NotReady;
  }
  switch (profile.kind) {
    case ConnectionKind::Ssh: slot_ = start_ssh(profile); break;
    case ConnectionKind::Vnc: slot_ = start_vnc(profile); break;
    // RDP profiles are never attempted; the slot just records them as not supported.
    case ConnectionKind::Rdp: slot_ = NotAvailable{ConnectionKind::Rdp, Availability::NotSupported}; break;
    case ConnectionKind::Vexa: {
      auto started = streams.start(profile.host);
      if (started) slot_ = DeviceLive{std::move(*started)}; else slot_ = StartFailed{started.error()};
      break;
    }
  }
  // Returned even when the transport failed to start; that failure shows through status().
  return Started::Started;
}

void SessionManager::end() {
  drop_slot();
  surface = {};
  // At the maximum the identity stays put, and the next start reports exhaustion.
  if (identity_ != std::numeric_limits<SessionId>::max()) ++identity_;
}

// Only the slot changes; identity and surface memory are left alone.
void SessionManager::stage(SessionStatus status) { slot_ = Staged{std::move(status)}; }

std::optional<SessionStatus> SessionManager::status() const {
  struct Visitor {
    std::optional<SessionStatus> operator()(const std::monostate&) const { return std::nullopt; }
    std::optional<SessionStatus> operator()(const StartFailed& f) const { return SessionStatus::failed(f.text); }
    std::optional<SessionStatus> operator()(const NotAvailable& n) const {
      return SessionStatus::unavailable(std::string(profiles::availability_text(n.availability, n.kind)));
    }
    std::optional<SessionStatus> operator()(const Staged& s) const { return s.status; }
    // SSH and VNC status comes from the worker's shared status cell; a device status comes from
    // the record held here.
    std::optional<SessionStatus> operator()(const SshLive& s) const { return s.handle->status->get(); }
    std::optional<SessionStatus> operator()(const VncLive& v) const { return v.handle.status->get(); }
    std::optional<SessionStatus> operator()(const DeviceLive& d) const { return d.record.status; }
  };
  return std::visit(Visitor{}, slot_);
}

bool SessionManager::live() const {
  if (std::holds_alternative<Staged>(slot_)) return false;  // nothing behind it to wait for
  auto s = status();
  // An empty slot has no status and is never live.
  return s && s->live();
}

// The returned pointer is valid only until the slot is replaced.
ssh::SshSession* SessionManager::ssh_session() {
  auto* s = std::get_if<SshLive>(&slot_);
  return s ? s->handle.get() : nullptr;
}

const ssh::SshSession* SessionManager::ssh_session() const {
  auto* s = std::get_if<SshLive>(&slot_);
  return s ? s->handle.get() : nullptr;
}

device::DeviceStreamSession* SessionManager::device_session() {
  auto* d = std::get_if<DeviceLive>(&slot_);
  return d ? &d->record : nullptr;
}

// Like the other accessors, the pointer points into the slot and dies with its next assignment.
rfb::VncSession* SessionManager::vnc_session() { return std::get_if<VncLive>(&slot_) ? &std::get<VncLive>(slot_).handle : nullptr; }

}  // namespace session
