#pragma once
// Signing in once the server key is trusted: the password or key the environment gave, else
// what the keyring remembers, else the person, asked through the session's prompt channel.
#include <libssh/libssh.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/keyring/secret_attempts.hpp"
#include "platform/sys/secret_prompt.hpp"
#include "ssh/connect.hpp"

namespace ssh {

// True once the session's handle is gone.
using Cancelled = std::function<bool()>;

struct Login {
  ssh_session session;
  const SshTarget& target;
  const Cancelled& cancelled;
  std::shared_ptr<vexa::sys::SecretPromptChannel> prompts;
};

using vexa::keyring::kSignInCancelled;
inline constexpr const char* kPasswordRefused = "The server refused the password.";
inline constexpr const char* kRememberedPasswordRefused =
    "The password remembered in the keyring was refused.";
inline constexpr const char* kAnswersRefused = "The server refused the answers.";
inline constexpr const char* kWrongPassphrase = "Wrong passphrase.";
inline constexpr const char* kRememberedPassphraseWrong =
    "The passphrase remembered in the keyring is wrong.";

// A password or a set of keys given by the environment is tried as given, with no prompt.
// Nothing is sent once `cancelled` holds (it is asked again after every wait: a key being
// decrypted, a question to the person); the result is then success with nothing done.
Step authenticate(const Login& login);

// Password login when the environment gave none: the methods the server offers decide
// between a password (keyring, then the person) and keyboard-interactive rounds.
Step asked_password_login(const Login& login);
Step keyboard_interactive_login(const Login& login);
// Public-key logins in order (agent, then each key file); an encrypted key whose passphrase
// the environment did not give is unlocked with the keyring's or the person's.
Step public_key_logins(const Login& login, const PublicKeyCredentials& ways);
Step key_file_login(const Login& login, const KeyFileCredentials& key);

// "Authentication failed" for a refusal, the library's text for an error.
Step auth_result(ssh_session session, int rc);
// The keyring entry for this target, or none when the session must not use the keyring.
std::optional<vexa::keyring::SecretKey> keyring_key(const SshTarget& target, vexa::keyring::SecretKind kind);
// "USER@HOST", as titles and the keyring's labels show the login.
std::string account_of(const SshTarget& target);

}  // namespace ssh
