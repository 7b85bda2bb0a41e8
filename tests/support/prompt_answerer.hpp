#pragma once
// Plays the person at the secret dialog, as the UI does: polls the session's prompt channel,
// records every question the worker asks and answers each by its serial from a script, in order.
// Questions beyond the script are left waiting, so a test sees them in `seen()`.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/sys/secret_prompt.hpp"

namespace prompt_test {

struct Reply {
  std::vector<std::string> answers;
  bool remember = false;
  bool cancel = false;
};

inline Reply says(std::string answer, bool remember = false) { return {{std::move(answer)}, remember, false}; }
inline Reply cancels() { return {{}, false, true}; }

class PromptAnswerer {
 public:
  PromptAnswerer(std::shared_ptr<vexa::sys::SecretPromptChannel> channel, std::vector<Reply> script)
      : channel_(std::move(channel)), script_(std::move(script)), thread_([this] { run(); }) {}
  ~PromptAnswerer() {
    stop_ = true;
    thread_.join();
  }
  PromptAnswerer(const PromptAnswerer&) = delete;
  PromptAnswerer& operator=(const PromptAnswerer&) = delete;

  std::vector<vexa::sys::SecretPrompt> seen() const {
    std::lock_guard lock(mutex_);
    return seen_;
  }

 private:
  void run() {
    std::uint64_t last = 0;
    while (!stop_) {
      auto waiting = channel_->waiting();
      if (waiting && waiting->serial != last) {
        last = waiting->serial;
        std::size_t index;
        {
          std::lock_guard lock(mutex_);
          seen_.push_back(waiting->prompt);
          index = seen_.size() - 1;
        }
        if (index < script_.size()) reply(waiting->serial, script_[index]);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }

  void reply(std::uint64_t serial, const Reply& r) {
    if (r.cancel) {
      channel_->cancel(serial);
      return;
    }
    vexa::sys::SecretAnswer answer;
    for (const std::string& text : r.answers) answer.answers.emplace_back(text);
    answer.remember = r.remember;
    channel_->answer(serial, std::move(answer));
  }

  std::shared_ptr<vexa::sys::SecretPromptChannel> channel_;
  std::vector<Reply> script_;
  mutable std::mutex mutex_;
  std::vector<vexa::sys::SecretPrompt> seen_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace prompt_test
