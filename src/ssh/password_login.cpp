/*
 * Runs SSH user authentication for one login, choosing the method from the target's credential
 * variant. A saved password is sent once. With no saved password, the "none" method first learns
 * which methods the server accepts. Then either a SecretAttempts loop asks for a password until
 * the server accepts one, attempts run out or the person cancels, or keyboard-interactive login
 * takes over. Public-key and key-file credentials go to their own routines. Each path returns a
 * Step: empty on success or when the handle was dropped, otherwise the error text.
 */
#include <fmt/format.h>

#include "platform/keyring/secret_attempts.hpp"
#include "ssh/login.hpp"

namespace ssh {

namespace {

using vexa::keyring::SecretAttempts;
using vexa::keyring::SecretKind;
using vexa::sys::kMaxSecretAttempts;

// Bundles the prompt channel, the keyring entry (none when keyring use is off), the account shown
// as user@host and one password question for SecretAttempts.
SecretAttempts::Setup password_setup(const Login& login) {
  vexa::sys::SecretPrompt prompt;
  prompt.kind = vexa::sys::SecretPrompt::Kind::Password;
  prompt.title = fmt::format("Password for {}", account_of(login.target));
  prompt.questions = {{"Password", false}};
  return {login.prompts, keyring_key(login.target, SecretKind::ssh_password), account_of(login.target),
          std::move(prompt), kRememberedPasswordRefused};
}

Step fail(std::string text) { return std::unexpected(std::move(text)); }

Step asked_password(const Login& login) {
  SecretAttempts attempts(password_setup(login));
  for (;;) {
    auto password = attempts.next();
    // A dropped handle ends quietly with success; run_session checks cancellation again before it
    // opens a shell, so nothing more is sent.
    if (login.cancelled()) return {};
    if (!password) {
      if (password.error() == SecretAttempts::Stop::Cancelled) return fail(kSignInCancelled);
      return fail(fmt::format("Authentication failed: the server refused the password {} times", kMaxSecretAttempts));
    }
    // The view is the whole of a std::string, so it ends in a NUL.
    const int rc = ssh_userauth_password(login.session, nullptr, password->data());
    // Only a library error ends the loop at once; any other result, such as denied or partial,
    // counts as a refusal, and next() decides whether to ask again.
    if (rc == SSH_AUTH_SUCCESS) {
      attempts.accepted();
      return {};
    }
    if (rc == SSH_AUTH_ERROR) return fail(library_error(login.session));
    attempts.refused(kPasswordRefused);
  }
}

}  // namespace

// No key when the keyring is off or the profile has no id, so the password is then neither read
// from nor written to the keyring.
std::optional<vexa::keyring::SecretKey> keyring_key(const SshTarget& target, SecretKind kind) {
  if (!target.use_keyring || target.profile_id.empty()) return std::nullopt;
  return vexa::keyring::SecretKey{target.profile_id, target.host, kind};
}

std::string account_of(const SshTarget& target) { return fmt::format("{}@{}", target.user, target.host); }

// Every result other than success or a library error, such as denied or partial, becomes the
// generic failure text.
Step auth_result(ssh_session session, int rc) {
  if (rc == SSH_AUTH_SUCCESS) return {};
  if (rc == SSH_AUTH_ERROR) return std::unexpected(library_error(session));
  return std::unexpected(std::string("Authentication failed"));
}

Step asked_password_login(const Login& login) {
  // "none" is refused by any server that wants a login, and its refusal lists the methods.
  const int none = ssh_userauth_none(login.session, nullptr);
  if (none == SSH_AUTH_SUCCESS) return {};
  if (none == SSH_AUTH_ERROR) return fail(library_error(login.session));
  // A bitmask of the server's methods; when it offers both password and keyboard-interactive,
  // password wins.
  const int methods = ssh_userauth_list(login.session, nullptr);
  if (methods & SSH_AUTH_METHOD_PASSWORD) return asked_password(login);
  // PAM and one-time codes come this way.
  if (methods & SSH_AUTH_METHOD_INTERACTIVE) return keyboard_interactive_login(login);
  return fail("Authentication failed: the server accepts no password");
}

Step authenticate(const Login& login) {
  if (login.cancelled()) return {};
  if (const auto* password = std::get_if<PasswordCredentials>(&login.target.credentials)) {
    // With no saved password, the server's methods decide how the person is asked.
    if (!password->password) return asked_password_login(login);
    // A saved password gets exactly one try, with no prompt after a refusal.
    return auth_result(login.session, ssh_userauth_password(login.session, nullptr, password->password->c_str()));
  }
  if (const auto* ways = std::get_if<PublicKeyCredentials>(&login.target.credentials)) {
    return public_key_logins(login, *ways);
  }
  // Reached only when the credentials are neither password nor public-key; std::get takes the
  // key-file alternative.
  return key_file_login(login, std::get<KeyFileCredentials>(login.target.credentials));
}

}  // namespace ssh
