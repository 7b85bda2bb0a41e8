#pragma once
// Finding out whether a Secret Service can be reached, within a time limit and without starting
// anything: a missing, dead or silent session bus means "no keyring", never a wait.
#include <chrono>
#include <optional>
#include <string>

namespace vexa::keyring {

// The session bus: DBUS_SESSION_BUS_ADDRESS when set, else $XDG_RUNTIME_DIR/bus when that is a
// socket. Nothing when neither is there, or when the address would have GLib autolaunch a bus
// (a fresh bus holds no unlocked keyring, and launching one is not ours to do).
std::optional<std::string> session_bus_address();

// True when the bus at `address` answers within `timeout` and the Secret Service name is owned
// there or can be started by the bus. Blocks the calling thread for at most about `timeout`.
bool secret_service_reachable(const std::string& address, std::chrono::milliseconds timeout);

}  // namespace vexa::keyring
