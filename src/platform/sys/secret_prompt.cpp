/*
 * A worker's ask() sets a new question and serial under the mutex, then sleeps on the condition
 * variable until answer(), cancel() or close() sets a flag and wakes it. The UI polls waiting()
 * and replies with the serial it saw, so a reply meant for an older question is refused.
 */
#include "platform/sys/secret_prompt.hpp"

namespace vexa::sys {

std::optional<SecretAnswer> SecretPromptChannel::ask(SecretPrompt prompt) {
  std::unique_lock lock(mutex_);
  if (closed_) return std::nullopt;
  ++serial_;
  question_ = std::move(prompt);
  answer_.reset();
  answered_ = false;
  changed_.notify_all();
  changed_.wait(lock, [&] { return answered_ || closed_; });
  question_.reset();
  std::optional<SecretAnswer> out = std::move(answer_);
  answer_.reset();
  // A cancel sets answered_ without an answer, so out stays empty; close overrides even an answer
  // already given.
  if (closed_) return std::nullopt;
  return out;
}

std::optional<SecretPromptChannel::Waiting> SecretPromptChannel::waiting() const {
  std::lock_guard lock(mutex_);
  if (!question_ || answered_ || closed_) return std::nullopt;
  return Waiting{serial_, *question_};
}

bool SecretPromptChannel::answer(std::uint64_t serial, SecretAnswer answer) {
  std::lock_guard lock(mutex_);
  if (!question_ || answered_ || closed_ || serial != serial_) return false;
  answer_ = std::move(answer);
  answered_ = true;
  changed_.notify_all();
  return true;
}

bool SecretPromptChannel::cancel(std::uint64_t serial) {
  std::lock_guard lock(mutex_);
  if (!question_ || answered_ || closed_ || serial != serial_) return false;
  answered_ = true;
  changed_.notify_all();
  return true;
}

void SecretPromptChannel::close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  changed_.notify_all();
}

}  // namespace vexa::sys
