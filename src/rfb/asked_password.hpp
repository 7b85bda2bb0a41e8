#pragma once
// The VNC password when the environment gave none: the one the keyring remembers, then the
// person's answer. A refused answer ends that connection (the server closes it), so the worker
// reconnects and asks again, showing the server's reason.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/keyring/secret_attempts.hpp"
#include "rfb/error.hpp"
#include "rfb/handshake.hpp"

namespace rfb {

class AskedPassword {
 public:
  // `dropped` holds once the session's handle is gone: a question it ends is no cancellation.
  AskedPassword(std::shared_ptr<vexa::sys::SecretPromptChannel> prompts, const std::string& host,
                std::uint16_t port, const std::optional<std::string>& keyring_profile,
                std::function<bool()> dropped);

  // For one connection; valid while this object lives.
  PasswordSource source();
  // After a connection ended with `result`: true when it was our password that the server
  // refused and the person may be asked again.
  bool retry(const Result<void>& result);

 private:
  Result<std::optional<std::string>> next();

  vexa::keyring::SecretAttempts attempts_;
  std::function<bool()> dropped_;
  bool sent_ = false;
};

}  // namespace rfb
