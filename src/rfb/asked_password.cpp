/*
 * Wraps SecretAttempts so the handshake can ask for a VNC password through a PasswordSource. sent_
 * records whether a password went out on the current connection. The accepted callback clears it,
 * and retry clears it again. As a result, only a PermissionDenied that follows a sent password
 * leads to another question.
 */
#include "rfb/asked_password.hpp"

#include <fmt/format.h>

namespace rfb {

namespace {

using vexa::keyring::SecretAttempts;

// A keyring key is built only for a non-empty profile name; otherwise the attempts get no key.
SecretAttempts::Setup setup(std::shared_ptr<vexa::sys::SecretPromptChannel> prompts, const std::string& host,
                            std::uint16_t port, const std::optional<std::string>& keyring_profile) {
  vexa::sys::SecretPrompt prompt;
  prompt.kind = vexa::sys::SecretPrompt::Kind::VncPassword;
  prompt.title = fmt::format("VNC password for {}:{}", host, port);
  prompt.questions = {{"Password", false}};
  std::optional<vexa::keyring::SecretKey> key;
  if (keyring_profile && !keyring_profile->empty()) {
    key = vexa::keyring::SecretKey{*keyring_profile, host, vexa::keyring::SecretKind::vnc_password};
  }
  return {std::move(prompts), std::move(key), fmt::format("{}:{}", host, port), std::move(prompt),
          "The VNC password remembered in the keyring was refused."};
}

}  // namespace

AskedPassword::AskedPassword(std::shared_ptr<vexa::sys::SecretPromptChannel> prompts, const std::string& host,
                             std::uint16_t port, const std::optional<std::string>& keyring_profile,
                             std::function<bool()> dropped)
    : attempts_(setup(std::move(prompts), host, port, keyring_profile)), dropped_(std::move(dropped)) {}

Result<std::optional<std::string>> AskedPassword::next() {
  auto password = attempts_.next();
  // Checked after the prompt returns, so a question ended by the session going away reports
  // Cancelled rather than a user cancellation or a failed sign-in.
  if (dropped_()) return fail(ErrorKind::Cancelled, "the session was closed");
  if (!password) {
    if (password.error() == SecretAttempts::Stop::Cancelled) return fail(ErrorKind::Other, vexa::keyring::kSignInCancelled);
    return fail(ErrorKind::PermissionDenied, "authentication failed");
  }
  sent_ = true;
  return std::optional<std::string>(std::string(*password));
}

PasswordSource AskedPassword::source() {
  return {[this] { return next(); },
          [this] {
            // Clearing sent_ here keeps a later refusal on this connection from being blamed on
            // the accepted password.
            sent_ = false;
            attempts_.accepted();
          }};
}

bool AskedPassword::retry(const Result<void>& result) {
  // Gives false on success, on any other error kind, and when no password was sent, such as a
  // failure before the challenge arrived.
  if (!sent_ || result || result.error().kind != ErrorKind::PermissionDenied) return false;
  sent_ = false;
  if (!attempts_.can_ask_again()) return false;
  // The server's message goes to the attempts, so the next question can show why the password was
  // refused.
  attempts_.refused(result.error().message);
  return true;
}

}  // namespace rfb
