// A live session's question for a secret (a password, a key passphrase, a one-time code): the
// dialog opens when the worker asks and closes when it stops waiting. What is typed goes to
// the worker and nowhere else; the dialog's fields are wiped when it closes.
#include "app/remote_app.hpp"

namespace app {

void RemoteApp::sync_secret_prompt() {
  auto* channel = live.sessions.secret_prompts();
  // A review scene shows the dialog over a staged session that has no worker to ask.
  if (!channel && std::holds_alternative<session::Staged>(live.sessions.slot())) return;
  auto waiting = channel ? channel->waiting() : std::nullopt;
  if (!waiting) {
    // Answered, cancelled, or the session ended while the question was open.
    if (dialogs.secret) {
      dialogs.secret.reset();
      needs_repaint_ = true;
    }
    return;
  }
  if (dialogs.secret && dialogs.secret->serial == waiting->serial) return;
  dialogs.secret.emplace(waiting->serial, std::move(waiting->prompt));
  // The dialog takes the keys: no field behind it keeps the focus.
  focus_input(std::nullopt);
  tooltips.dismiss();
  needs_repaint_ = true;
}

void RemoteApp::answer_secret() {
  if (!dialogs.secret) return;
  auto& d = *dialogs.secret;
  vexa::sys::SecretAnswer answer;
  for (const auto& a : d.answers) answer.answers.emplace_back(a.text());
  answer.remember = d.remember && d.prompt.can_remember;
  if (auto* channel = live.sessions.secret_prompts()) channel->answer(d.serial, std::move(answer));
  dialogs.secret.reset();
  needs_repaint_ = true;
}

void RemoteApp::cancel_secret() {
  if (!dialogs.secret) return;
  if (auto* channel = live.sessions.secret_prompts()) channel->cancel(dialogs.secret->serial);
  dialogs.secret.reset();
  needs_repaint_ = true;
}

bool RemoteApp::secret_key(const vexa_ui::Key& key) {
  auto& d = *dialogs.secret;
  needs_repaint_ = true;
  if (key.key == "Escape") return execute(cmd::CancelSecret{}), true;
  if (key.key == "Enter" || key.key == "KeypadEnter") return execute(cmd::AnswerSecret{}), true;
  if (key.key == "Tab") {
    std::size_t n = d.stops();
    if (n != 0) d.focus = (d.focus + (key.modifiers.shift ? n - 1 : 1)) % n;
    return true;
  }
  if (d.focus < d.answers.size()) {
    d.answers[d.focus].handle_event(key);
  } else if (key.key == "Space") {
    execute(cmd::ToggleRemember{});
  }
  return true;
}

}  // namespace app
