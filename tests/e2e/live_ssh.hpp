#pragma once
// Steps shared by the SSH tests in the real window: a fresh sshd with a saved public-key profile
// for it, connecting and trusting its key the way a user does, and reading the terminal back
// from the mirrored accessibility tree.
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "e2e/app_geometry.hpp"
#include "e2e/live_window.hpp"
#include "support/sshd_fixture.hpp"

namespace e2e {

inline constexpr vexa_ui::Size kSshWindow{1280, 800};

// A fresh sshd with a saved public-key profile "Sshd" for it, and two private trust files: the
// window's, and one for the in-process attempt that lays out the card.
struct SshSetup {
  ssh_test::SshdFixture sshd;
  test_support::E2eDocument doc;
  TempDir dir{"vexa-e2e-trust"};
  std::string id, conn;
  std::filesystem::path trust_file = dir.path / "window" / "known-hosts.json";
  std::map<std::string, std::string> env, probe_env;

  SshSetup();
  // Both trust files start out holding `text`.
  bool seed_trust(const std::string& text) const;
  std::string port() const { return std::to_string(sshd.port()); }
};

// Clicks the profile's row in the list and waits until it is selected.
void select_by_click(test_support::E2eWindow& w, const SshSetup& s);
// Waits for the session's status to leave "Connecting" (call it when no earlier outcome is on
// screen); the last status read.
std::string settled_status(const test_support::E2eWindow& w);
// Waits until the shell shows its prompt: the last line with text ends in "$" or "#". Typing
// earlier would race the shell's start-up, as it would for a user.
void wait_prompt(const test_support::E2eWindow& w);
// Types a command and waits until `output` is a line of its own on the terminal.
void run_command(test_support::E2eWindow& w, const std::string& command, const std::string& output);
// Selects the profile, connects, trusts the new key on the card (`trust`, laid out before the
// window opened) and waits for the shell's prompt. Fatal failures inside.
void connect_trusting(test_support::E2eWindow& w, const SshSetup& s, const HostKeyControls& trust);
// The two numbers `stty size` printed last on the terminal (rows, columns), or {0, 0}.
std::pair<int, int> last_stty_size(const std::optional<nlohmann::json>& tree);
// Runs `stty size` at the prompt and waits for its answer: the terminal's size as the server
// sees it (rows, columns), or {0, 0}; the last tree read goes to `tree`.
std::pair<int, int> server_terminal_size(test_support::E2eWindow& w, std::optional<nlohmann::json>& tree);

}  // namespace e2e
