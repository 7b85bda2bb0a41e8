#include "session/terminal_fit.hpp"

#include <algorithm>
#include <span>

#include "ssh/input.hpp"

namespace session {

using SK = vexa::sys::SessionStatus::Kind;

TerminalSize terminal_size(std::size_t columns, std::size_t rows) {
  auto narrow = [](std::size_t n, std::size_t least) {
    return static_cast<std::uint16_t>(std::clamp<std::size_t>(n, least, vt::kMaxScreenDimension));
  };
  return {narrow(columns, 2), narrow(rows, 1)};
}

bool fit_terminal(SessionManager& sessions, std::size_t columns, std::size_t rows) {
  TerminalSize size = terminal_size(columns, rows);
  sessions.terminal_size = size;
  auto* s = sessions.ssh_session();
  if (!s || !s->terminal) return false;
  auto& screen = *s->terminal;
  if (screen.width() == size.columns && screen.height() == size.rows) return false;
  // A change while connecting waits for the shell (its request carries the size at start); after
  // the session ended there is nobody to tell and the last picture stays as it was.
  if (s->status->get().kind != SK::Connected) return false;
  if (!ssh::send_ssh_resize(*s, size.columns, size.rows)) return false;
  screen.resize(size.columns, size.rows);
  return true;
}

void send_terminal_replies(SessionManager& sessions) {
  auto* s = sessions.ssh_session();
  if (!s || !s->terminal) return;
  std::string replies = s->terminal->take_replies();
  if (replies.empty()) return;
  // A full queue drops the answer, as it would a typed key.
  (void)ssh::send_ssh_input(*s, std::span(reinterpret_cast<const std::uint8_t*>(replies.data()), replies.size()));
}

}  // namespace session
