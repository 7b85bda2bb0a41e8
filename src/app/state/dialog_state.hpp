#pragma once
// What sits over the screens: the confirmation dialog waiting for an answer, and the notice.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/sys/secret_prompt.hpp"
#include "platform/ui/widgets/text_input.hpp"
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

// A session's question for a password, passphrase or one-time code, while the worker waits.
struct SecretDialog {
  std::uint64_t serial = 0;  // the channel's number for this question
  vexa::sys::SecretPrompt prompt;
  std::vector<vexa_ui::TextInput> answers;  // one per question; masked unless the server asked to echo
  std::size_t focus = 0;  // an answer field, or answers.size() for "Remember in keyring"
  bool remember = false;
  std::optional<std::size_t> revealed;  // the stop last scrolled into view

  SecretDialog() = default;
  SecretDialog(std::uint64_t serial, vexa::sys::SecretPrompt prompt);
  SecretDialog(SecretDialog&&) = default;
  SecretDialog& operator=(SecretDialog&&) = default;
  // What was typed is overwritten when the dialog goes, answered or not.
  ~SecretDialog();
  // The number of places Tab moves between.
  std::size_t stops() const { return answers.size() + (prompt.can_remember ? 1 : 0); }
};

struct DialogState {
  std::optional<SecretDialog> secret;
  std::optional<PendingConfirmation> confirmation;
  std::optional<std::string> notice;
  double scroll = 0;  // the confirmation's body, in a short window
  double scroll_max = 0;

  // A dialog takes every key, click and tooltip while it is open.
  bool modal_open() const { return secret.has_value() || confirmation.has_value(); }
};

}  // namespace app
