#include <fmt/format.h>

#include "ssh/login.hpp"

namespace ssh {

namespace {

using vexa::sys::kMaxSecretAttempts;
using vexa::sys::SecretPrompt;

// Rounds without a question are answered at once; a server that keeps sending them must not
// keep the worker busy for ever.
constexpr int kMaxRounds = 32;

enum class Round { Answered, Cancelled };

// The server's own words, as it sent them; the title falls back to the login when it sent no name.
SecretPrompt round_prompt(const Login& login, const std::string& refusal, int attempt, int count) {
  SecretPrompt prompt;
  prompt.kind = SecretPrompt::Kind::KeyboardInteractive;
  const char* name = ssh_userauth_kbdint_getname(login.session);
  prompt.title = name && *name ? name : fmt::format("Sign in to {}", account_of(login.target));
  const char* instruction = ssh_userauth_kbdint_getinstruction(login.session);
  prompt.instruction = instruction ? instruction : "";
  for (int i = 0; i < count; ++i) {
    char echo = 0;
    const char* text = ssh_userauth_kbdint_getprompt(login.session, static_cast<unsigned>(i), &echo);
    prompt.questions.push_back({text ? text : "", echo != 0});
  }
  prompt.refusal = refusal;
  prompt.attempt = attempt;
  return prompt;
}

Round answer_round(const Login& login, const std::string& refusal, int attempt) {
  const int count = ssh_userauth_kbdint_getnprompts(login.session);
  if (count <= 0) return Round::Answered;
  auto answer = login.prompts ? login.prompts->ask(round_prompt(login, refusal, attempt, count)) : std::nullopt;
  if (!answer) return Round::Cancelled;
  for (int i = 0; i < count; ++i) {
    const auto index = static_cast<std::size_t>(i);
    // The library keeps its own copy and wipes it when the round is sent.
    const char* text = index < answer->answers.size() ? answer->answers[index].c_str() : "";
    ssh_userauth_kbdint_setanswer(login.session, static_cast<unsigned>(i), text);
  }
  return Round::Answered;
}

}  // namespace

Step keyboard_interactive_login(const Login& login) {
  std::string refusal;
  for (int attempt = 1; attempt <= kMaxSecretAttempts; ++attempt) {
    int rc = ssh_userauth_kbdint(login.session, nullptr, nullptr);
    for (int round = 0; rc == SSH_AUTH_INFO; ++round) {
      if (round == kMaxRounds) return std::unexpected(std::string("Authentication failed: the server asked too many questions"));
      if (answer_round(login, refusal, attempt) == Round::Cancelled || login.cancelled()) {
        if (login.cancelled()) return {};
        return std::unexpected(std::string(kSignInCancelled));
      }
      refusal.clear();  // shown with the first question of a new attempt only
      rc = ssh_userauth_kbdint(login.session, nullptr, nullptr);
    }
    if (login.cancelled()) return {};
    if (rc == SSH_AUTH_SUCCESS) return {};
    if (rc == SSH_AUTH_ERROR) return std::unexpected(library_error(login.session));
    refusal = kAnswersRefused;
  }
  return std::unexpected(fmt::format("Authentication failed: the server refused the answers {} times", kMaxSecretAttempts));
}

}  // namespace ssh
