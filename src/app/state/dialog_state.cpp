/*
 * Builds a secret dialog with one answer field per question, masked unless that question echoes,
 * and wipes every answer when the dialog is destroyed.
 */
#include "app/state/dialog_state.hpp"

namespace app {

SecretDialog::SecretDialog(std::uint64_t serial_, vexa::sys::SecretPrompt prompt_)
    : serial(serial_), prompt(std::move(prompt_)) {
  answers.resize(prompt.questions.size());
  for (std::size_t i = 0; i < answers.size(); ++i) answers[i].set_masked(!prompt.questions[i].echo);
}

SecretDialog::~SecretDialog() {
  for (auto& a : answers) a.wipe();
}

}  // namespace app
