#include "platform/keyring/secret_attempts.hpp"

namespace vexa::keyring {

SecretAttempts::SecretAttempts(Setup setup) : setup_(std::move(setup)) {}

const SecretStore& SecretAttempts::store() {
  // Connecting probes the bus (up to a second): only a session that gets this far pays for it.
  if (!store_) store_ = setup_.keyring ? SecretStore::connect() : SecretStore();
  return *store_;
}

std::expected<std::string_view, SecretAttempts::Stop> SecretAttempts::next() {
  current_.reset();
  remember_ = false;
  from_keyring_ = false;
  if (!looked_up_ && setup_.keyring) {
    looked_up_ = true;
    if (auto remembered = store().lookup(*setup_.keyring)) {
      from_keyring_ = true;
      current_ = std::move(remembered);
      return current_->view();
    }
  }
  looked_up_ = true;
  if (asked_ >= sys::kMaxSecretAttempts) return std::unexpected(Stop::Exhausted);
  sys::SecretPrompt prompt = setup_.prompt;
  prompt.refusal = refusal_;
  prompt.attempt = ++asked_;
  prompt.can_remember = setup_.keyring && store().available();
  auto answer = setup_.prompts ? setup_.prompts->ask(std::move(prompt)) : std::nullopt;
  if (!answer || answer->answers.empty()) return std::unexpected(Stop::Cancelled);
  remember_ = answer->remember;
  current_ = std::move(answer->answers.front());
  return current_->view();
}

void SecretAttempts::refused(std::string why) {
  refusal_ = from_keyring_ ? setup_.remembered_refused : std::move(why);
  current_.reset();
}

void SecretAttempts::accepted() {
  if (current_ && remember_ && !from_keyring_ && setup_.keyring && store().available()) {
    (void)store().store(*setup_.keyring, setup_.account, *current_);
  }
  current_.reset();
}

}  // namespace vexa::keyring
