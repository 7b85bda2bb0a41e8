#pragma once
// Secrets the user asked us to remember, kept in the desktop's keyring (the Secret Service on
// the session bus) and nowhere else. Each is keyed by the profile it belongs to, the host and
// what it opens, so a profile's secrets can all be erased with it.
//
// Threads: every call that talks to the keyring blocks on D-Bus, and a lookup or a store may
// wait for the user to unlock the keyring; call them from a worker thread, never the UI thread.
// Any thread may call them at the same time: they are serialised inside this module.
// `available()` only reads a flag and may be called anywhere.
#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/secret_text.hpp"
#include "platform/sys/oneshot.hpp"

namespace vexa::keyring {

using vexa::sys::SecretText;

enum class SecretKind { ssh_password, ssh_key_passphrase, vnc_password };

struct SecretKey {
  std::string profile_id;
  std::string host;
  SecretKind kind = SecretKind::ssh_password;
};

class SecretStore {
 public:
  // Probes the session bus for a Secret Service, blocking for at most about `timeout`; without
  // a bus, or with one where no Secret Service runs or can be started, the store is unavailable:
  // lookups find nothing, and store and erase_profile fail with "no keyring is reachable".
  // Nothing is started, launched or unlocked here. Cheap to call again (a few milliseconds).
  static SecretStore connect(std::chrono::milliseconds timeout = std::chrono::milliseconds(1000));

  bool available() const { return available_; }

  // The remembered secret, or nothing when none is stored, the keyring is unavailable, or it
  // stays locked.
  std::optional<SecretText> lookup(const SecretKey& key) const;

  // Remembers `secret`, replacing what was stored for the same key. `account` names the login
  // in the keyring's label, e.g. "alice@db.example.org"; it is not part of the key.
  std::expected<void, std::string> store(const SecretKey& key, std::string_view account,
                                         const SecretText& secret) const;

  // Erases every secret of the profile, whatever its host and kind. Erasing nothing succeeds.
  std::expected<void, std::string> erase_profile(std::string_view profile_id) const;

 private:
  bool available_ = false;
};

// For a deleted profile: connects and erases its secrets on a thread of its own, so the UI
// thread never waits. The receiver reads the outcome when the caller wants it; dropping it is
// fine. Succeeds when no keyring is reachable. A process that exits at once (the headless launcher) calls erase_profile itself.
sys::OneshotReceiver<std::expected<void, std::string>> forget_profile_in_background(std::string profile_id);

}  // namespace vexa::keyring
