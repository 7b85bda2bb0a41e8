#pragma once
// Where a worker gets one secret (a password, a key passphrase): the keyring first, when the
// session may use it and it holds one, then the person, at most sys::kMaxSecretAttempts times.
// A secret goes into the keyring only after it worked, and only when the person asked for that.
//
// Threads: a worker's own; every call may block (on D-Bus, or until the person answers).
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/keyring/secret_store.hpp"
#include "platform/sys/secret_prompt.hpp"

namespace vexa::keyring {

// The failure text of a login the person cancelled.
inline constexpr const char* kSignInCancelled = "Sign-in cancelled";

class SecretAttempts {
 public:
  struct Setup {
    std::shared_ptr<sys::SecretPromptChannel> prompts;
    std::optional<SecretKey> keyring;  // none: the keyring is neither read nor written
    std::string account;               // names the login in the keyring's label
    sys::SecretPrompt prompt;          // kind, title and question; the rest is filled in here
    std::string remembered_refused;    // shown with the question after a remembered one failed
  };
  explicit SecretAttempts(Setup setup);

  enum class Stop {
    Cancelled,  // the person cancelled, or the session went away while the question waited
    Exhausted,  // every question was answered and every answer refused
  };
  // The next secret to try. The returned text stays valid until the next call.
  std::expected<std::string_view, Stop> next();
  // The secret next() gave did not work; `why` is shown with the next question.
  void refused(std::string why);
  // The secret next() gave worked: remembered when the person asked. A keyring that fails to
  // store it is not the login's failure: the session goes on.
  void accepted();
  // Whether next() may still ask the person (a worker that must reconnect to try again asks
  // this first, so it does not reconnect only to give up).
  bool can_ask_again() const { return asked_ < sys::kMaxSecretAttempts; }

 private:
  const SecretStore& store();

  Setup setup_;
  std::optional<SecretStore> store_;
  bool looked_up_ = false;
  bool from_keyring_ = false;
  bool remember_ = false;
  int asked_ = 0;
  std::string refusal_;
  std::optional<sys::SecretText> current_;
};

}  // namespace vexa::keyring
