#pragma once
// A worker thread that needs a secret from the person (a password, a key passphrase, the
// answers of a keyboard-interactive round) asks through this channel and waits; the UI thread
// shows the question in a dialog and answers or cancels. One question waits at a time.
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/secret_text.hpp"

namespace vexa::sys {

// How many answers a worker asks for before it gives up with the server's refusal.
inline constexpr int kMaxSecretAttempts = 3;

struct SecretQuestion {
  std::string text;   // "Password", or the server's own prompt ("Verification code: ")
  bool echo = false;  // a visible answer (a user name), not a masked one
  bool operator==(const SecretQuestion&) const = default;
};

struct SecretPrompt {
  enum class Kind { Password, KeyPassphrase, VncPassword, KeyboardInteractive } kind = Kind::Password;
  std::string title;        // "Password for alice@example.org"
  std::string instruction;  // the server's words for a keyboard-interactive round; may be empty
  std::vector<SecretQuestion> questions;  // at least one
  std::string refusal;      // why the previous answer did not work; empty the first time
  int attempt = 1;
  bool can_remember = false;  // a keyring is reachable, so the dialog may offer to remember
  bool operator==(const SecretPrompt&) const = default;
};

struct SecretAnswer {
  std::vector<SecretText> answers;  // one per question, in order
  bool remember = false;
};

class SecretPromptChannel {
 public:
  // Worker: shows `prompt` and blocks until the UI answers (the answer), cancels or closes the
  // channel (nothing). After close every ask returns nothing at once.
  std::optional<SecretAnswer> ask(SecretPrompt prompt);

  // UI: the question waiting for an answer, with a number that changes with every ask.
  struct Waiting {
    std::uint64_t serial = 0;
    SecretPrompt prompt;
  };
  std::optional<Waiting> waiting() const;
  // Both act only on the question `serial` names, so a late answer never reaches a newer one;
  // false when that question no longer waits.
  bool answer(std::uint64_t serial, SecretAnswer answer);
  bool cancel(std::uint64_t serial);
  // The session is going away.
  void close();

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t serial_ = 0;
  std::optional<SecretPrompt> question_;
  std::optional<SecretAnswer> answer_;
  bool answered_ = false;  // answered or cancelled
  bool closed_ = false;
};

// The UI side's hold on a session's channel: dropping it (with the session handle) closes the
// channel, so a worker waiting for an answer ends instead of waiting for ever.
class SecretPromptHandle {
 public:
  SecretPromptHandle() : channel_(std::make_shared<SecretPromptChannel>()) {}
  SecretPromptHandle(SecretPromptHandle&&) noexcept = default;
  SecretPromptHandle& operator=(SecretPromptHandle&& other) noexcept {
    if (this != &other) {
      if (channel_) channel_->close();
      channel_ = std::move(other.channel_);
    }
    return *this;
  }
  ~SecretPromptHandle() {
    if (channel_) channel_->close();
  }

  // What the worker keeps.
  std::shared_ptr<SecretPromptChannel> shared() const { return channel_; }
  SecretPromptChannel& operator*() const { return *channel_; }
  SecretPromptChannel* operator->() const { return channel_.get(); }

 private:
  std::shared_ptr<SecretPromptChannel> channel_;
};

}  // namespace vexa::sys
