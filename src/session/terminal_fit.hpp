#pragma once
// The live terminal's size and its answers to the host: the grid follows the session surface,
// and the server hears of every change.
#include <cstddef>

#include "session/session_manager.hpp"

namespace session {

// A grid of `columns` x `rows` kept within 2x1 and the screen's largest size.
TerminalSize terminal_size(std::size_t columns, std::size_t rows);

// Records the grid the surface holds; a connected SSH terminal of another size is resized and
// the server sent the window-change request. While the input queue refuses the request the
// screen keeps its size, so a later frame asks again. True when the screen was resized.
bool fit_terminal(SessionManager& sessions, std::size_t columns, std::size_t rows);

// Sends the screen's pending answers (device attributes, cursor reports) to the host, in the
// input queue's order with typed keys.
void send_terminal_replies(SessionManager& sessions);

}  // namespace session
