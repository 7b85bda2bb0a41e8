#pragma once
#include <chrono>
#include <functional>
#include <string>

namespace vexa::sys {
// Starts a detached thread with a name visible to debuggers and `ps -L` (at most 15 bytes).
// Workers are never joined: they end on their own when their channels close.
void spawn_detached(const std::string& name, std::function<void()> body);

// Waits, at most `limit`, until every thread spawn_detached started has ended; true when none is
// left. Called just before the process exits: a worker still saying goodbye to its server must
// not run into the libraries' exit-time cleanup, and the server deserves the goodbye.
bool settle_detached(std::chrono::milliseconds limit);
}  // namespace vexa::sys
