#pragma once
// What sits over the screens: the confirmation dialog waiting for an answer, and the notice.
#include <cstdint>
#include <optional>
#include <string>

#include "profiles/connection_profile.hpp"
#include "ssh/host_key_identity.hpp"
#include "ssh/session.hpp"

namespace app {

// A server key the current SSH session refused, and where: the host and port that session
// contacted, which the profile may no longer name.
struct WaitingHostKey {
  enum class Kind { NeedsTrust, Changed } kind;
  ssh::HostKeyIdentity identity;
  std::string host;
  std::uint16_t port = 0;
  ssh::OpenSshEvidence openssh = ssh::OpenSshEvidence::NotListed;
  bool operator==(const WaitingHostKey&) const = default;
};

struct PendingConfirmation {
  enum class Kind { Connect, Delete, TrustHostKey, ForgetHostKey } kind;
  profiles::Uuid id;
  std::string signature;
  // Trust and forget only: the key the session showed when the confirmation opened, with the
  // host and port it was seen on.
  std::optional<WaitingHostKey> key;
};

struct DialogState {
  std::optional<PendingConfirmation> confirmation;
  std::optional<std::string> notice;
  double scroll = 0;  // the confirmation's body, in a short window
  double scroll_max = 0;
};

}  // namespace app
