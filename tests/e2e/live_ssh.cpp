/*
 * Shared steps for tests that drive the real window against an in-process SSH server. SshSetup
 * adds a public-key profile for that server and makes two owner-only folders. It also builds two
 * environments that differ only in the trust file, and seed_trust() writes the same text to both.
 * The free functions click, type and wait on the mirrored accessibility tree, failing through
 * gtest assertions, so callers wrap them in ASSERT_NO_FATAL_FAILURE to stop at the first failure.
 */
#include "e2e/live_ssh.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "platform/sys/paths.hpp"

namespace e2e {

using namespace test_support;
using nlohmann::json;

SshSetup::SshSetup() {
  id = add_profile(doc, "Sshd",
                   "--perform remote.field:host=127.0.0.1 --perform remote.field:port=" + std::to_string(sshd.port()) +
                       " --perform remote.field:user=" + sshd.user() + " --perform remote.auth:public-key");
  conn = "remote.connection:" + id;
  for (const char* sub : {"window", "probe"}) {
    std::filesystem::create_directories(dir.path / sub);
    // Owner-only permissions, because the trust store refuses a folder that others may write to.
    std::filesystem::permissions(dir.path / sub, std::filesystem::perms::owner_all);
  }
  env = {{"REMOTE_LIVE_SESSIONS", "1"},
         {"REMOTE_SSH_KEY", sshd.user_key().string()},
         {"REMOTE_SSH_KNOWN_HOSTS", trust_file.string()}};
  probe_env = env;
  // Only the trust file path differs from the window's environment.
  probe_env["REMOTE_SSH_KNOWN_HOSTS"] = (dir.path / "probe" / "known-hosts.json").string();
}

bool SshSetup::seed_trust(const std::string& text) const {
  // Both files are written with mode 0600; if the window's write fails, the probe's copy is not
  // written.
  return vexa::sys::write_atomic(trust_file, text, 0600) &&
         vexa::sys::write_atomic(probe_env.at("REMOTE_SSH_KNOWN_HOSTS"), text, 0600);
}

void select_by_click(E2eWindow& w, const SshSetup& s) {
  auto controls = e2e::controls_for(s.doc.file(), s.id, kSshWindow);
  ASSERT_TRUE(controls);
  // Clicks 8 px inside the row's left edge at its vertical centre, measured by a probe app at
  // kSshWindow, so the window must have that size.
  ASSERT_EQ(w.click(controls->row.x + 8, controls->row.center().y), "");
  auto tree = w.wait_a11y([&](const json& t) { return is_selected(t, s.conn + ":select"); });
  ASSERT_TRUE(tree && is_selected(*tree, s.conn + ":select")) << "the click selected nothing";
}

std::string settled_status(const E2eWindow& w) {
  // Returns as soon as the status is "Connected" or starts with "Connection failed"; a timeout
  // returns "no tree".
  auto tree = w.wait_a11y([](const json& t) { return status_of(t) == "Connected" || status_of(t).starts_with("Connection failed"); },
                          kSessionWaitMs);
  return tree ? status_of(*tree) : "no tree";
}

void wait_prompt(const E2eWindow& w) {
  auto prompted = [](const json& t) {
    auto lines = lines_of(field_of(t, "remote.session.surface", "value"));
    // Trailing blank lines are skipped, so the prompt is the last non-empty line, ending in $ or
    // #.
    auto last = std::find_if(lines.rbegin(), lines.rend(), [](const std::string& l) { return !l.empty(); });
    return last != lines.rend() && (last->ends_with("$") || last->ends_with("#"));
  };
  auto tree = w.wait_a11y(prompted, kSessionWaitMs);
  ASSERT_TRUE(tree && prompted(*tree)) << "no prompt:\n" << screen_of(tree);
}

void run_command(E2eWindow& w, const std::string& command, const std::string& output) {
  ASSERT_EQ(w.type(command), "");
  ASSERT_EQ(w.key("Return"), "");
  auto printed = [&](const json& t) {
    auto lines = lines_of(field_of(t, "remote.session.surface", "value"));
    // The output must equal a whole line, while the echoed command only has to appear somewhere on
    // the screen.
    return std::find(lines.begin(), lines.end(), output) != lines.end();
  };
  auto tree = w.wait_a11y(printed, kSessionWaitMs);
  ASSERT_TRUE(tree && printed(*tree)) << screen_of(tree);
  EXPECT_NE(screen_of(tree).find(command), std::string::npos) << screen_of(tree);
}

void connect_trusting(E2eWindow& w, const SshSetup& s, const HostKeyControls& trust) {
  ASSERT_NO_FATAL_FAILURE(select_by_click(w, s));
  ASSERT_NO_FATAL_FAILURE(connect_selected(w, "Sshd"));
  // The first attempt must fail while the key is untrusted; the card button and dialog confirm are
  // then clicked at the centres the probe measured.
  ASSERT_TRUE(settled_status(w).starts_with("Connection failed"));
  ASSERT_EQ(w.click(trust.card_button.center().x, trust.card_button.center().y), "");
  ASSERT_NO_FATAL_FAILURE(expect_dialog(w, "Trust SSH key for Sshd?"));
  ASSERT_EQ(w.click(trust.dialog_confirm.center().x, trust.dialog_confirm.center().y), "");
  ASSERT_TRUE(w.wait_a11y([](const json& t) { return status_of(t) == "Connected"; }, kSessionWaitMs));
  ASSERT_NO_FATAL_FAILURE(wait_prompt(w));
}

std::pair<int, int> last_stty_size(const std::optional<json>& tree) {
  if (!tree) return {0, 0};
  auto lines = lines_of(field_of(*tree, "remote.session.surface", "value"));
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
    int rows = 0, columns = 0;
    char rest = 0;
    // "%d %d%c" returns 2 only when nothing follows the second number, so "24 80" gives {24, 80}
    // and "24 80x" is skipped; scanning from the bottom finds the latest output.
    if (std::sscanf(it->c_str(), "%d %d%c", &rows, &columns, &rest) == 2) return {rows, columns};
  }
  return {0, 0};
}

std::pair<int, int> server_terminal_size(E2eWindow& w, std::optional<json>& tree) {
  // A failed type or key returns {0, 0}; `tree` receives the last tree so the caller can print it.
  if (!w.type("stty size").empty() || !w.key("Return").empty()) return {0, 0};
  tree = w.wait_a11y([](const json& t) { return last_stty_size(t).first > 0; }, kSessionWaitMs);
  return last_stty_size(tree);
}

}  // namespace e2e
