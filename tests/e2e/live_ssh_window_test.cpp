// SSH sessions in the real window under Xvfb, driven with xdotool as a user would. A new host
// key stops the connection; "Trust key" on the session card and then in its confirmation pins
// it, the session reconnects, commands typed into the window run in the shell, Control+W returns
// to the list, and a second connection goes straight through. A key that differs from the pin
// is offered for forgetting instead, and once forgotten the server's key waits for trust again.
// What the window shows is read from the accessibility tree it mirrors into a file; where the
// card and the dialog put their buttons comes from the views' own layout. sshd, the window and
// its X server belong to objects that end them, whichever assertion stops the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <sstream>

#include "e2e/live_ssh.hpp"
#include "platform/sys/paths.hpp"

using namespace test_support;
using namespace e2e;
using nlohmann::json;

namespace {

// "SHA256:…" of each host key the server offers, as ssh-keygen prints them.
std::set<std::string> host_fingerprints(const ssh_test::SshdFixture& sshd) {
  std::set<std::string> out;
  for (const char* type : {"ed25519", "ecdsa", "rsa"}) {
    auto r = run_shell("ssh-keygen -l -E sha256 -f " + shell_quote(sshd.host_public_key(type).string()));
    std::istringstream words(r.out);
    std::string bits, fingerprint;
    if (r.exit_code == 0 && words >> bits >> fingerprint) out.insert(fingerprint);
  }
  return out;
}

}  // namespace

TEST(LiveWindow, SshNewHostKeyTrustedOnTheCardThenTypedCommandsRunAndThePinHolds) {
  SshSetup s;
  ASSERT_EQ(s.id.size(), 36u);
  auto trust = e2e::host_key_controls_for(s.doc.file(), s.id, kSshWindow, s.probe_env);
  ASSERT_TRUE(trust) << "the card never offered \"Trust key\"\n" << s.sshd.log();

  E2eWindow w(s.doc, WindowOptions{.env = s.env, .mirror_a11y = true});
  ASSERT_EQ(w.problem(), "");
  ASSERT_TRUE(w.wait_drawn());
  ASSERT_EQ(w.size(), (std::pair{1280, 800}));
  ASSERT_NO_FATAL_FAILURE(select_by_click(w, s));
  ASSERT_NO_FATAL_FAILURE(connect_selected(w, "Sshd"));

  // A key nobody trusted: the card says so and offers the trust instead of a retry.
  auto status = settled_status(w);
  const std::string needs = "Connection failed: SSH host key for 127.0.0.1:" + s.port() + " needs explicit trust: ";
  ASSERT_TRUE(status.starts_with(needs)) << status;
  auto fingerprint = status.substr(status.rfind(' ') + 1);
  EXPECT_TRUE(host_fingerprints(s.sshd).contains(fingerprint)) << status;
  EXPECT_EQ(status, trust->status) << "the card's layout was computed for another text";
  auto shown = w.a11y();
  EXPECT_TRUE(shown && a11y_node(*shown, s.conn + ":trust-key"));
  EXPECT_FALSE(std::filesystem::exists(s.trust_file));

  // "Trust key" on the card, then "Trust key" in the dialog it opens.
  ASSERT_EQ(w.click(trust->card_button.center().x, trust->card_button.center().y), "");
  ASSERT_NO_FATAL_FAILURE(expect_dialog(w, "Trust SSH key for Sshd?")) << "the card's \"Trust key\" opened no dialog";
  auto tree = w.a11y();
  ASSERT_TRUE(tree);
  EXPECT_EQ(a11y_label(*tree, "remote.confirmation.confirm"), "Trust key");
  EXPECT_NE(field_of(*tree, "remote.confirmation", "description").find(fingerprint), std::string::npos);
  ASSERT_EQ(w.click(trust->dialog_confirm.center().x, trust->dialog_confirm.center().y), "");

  // Pinned privately, and connected again. (Until the click is handled the card still shows
  // the refusal, so this waits for the connection itself.)
  tree = w.wait_a11y([](const json& t) { return status_of(t) == "Connected"; }, kSessionWaitMs);
  ASSERT_TRUE(tree);
  ASSERT_EQ(status_of(*tree), "Connected") << s.sshd.log();
  ASSERT_TRUE(std::filesystem::exists(s.trust_file));
  EXPECT_EQ(mode_of(s.trust_file), 0600u);
  EXPECT_NE(slurp(s.trust_file).find(fingerprint), std::string::npos);

  // Typed into the window, run by the shell; the second needs Shift for capitals and symbols.
  ASSERT_NO_FATAL_FAILURE(wait_prompt(w));
  ASSERT_NO_FATAL_FAILURE(run_command(w, "echo hello", "hello"));
  ASSERT_NO_FATAL_FAILURE(run_command(w, "echo 'Mixed|Case' $((6*7))", "Mixed|Case 42"));

  // Control+W closes the session instead of reaching the shell.
  ASSERT_EQ(w.key("ctrl+w"), "");
  tree = w.wait_a11y([&](const json& t) { return !a11y_node(t, "remote.session.status") && a11y_node(t, s.conn + ":select"); });
  ASSERT_TRUE(tree);
  ASSERT_FALSE(a11y_node(*tree, "remote.session.status")) << "still on the session screen";

  // Connecting again goes straight through: the pinned key is the server's.
  ASSERT_NO_FATAL_FAILURE(connect_selected(w, "Sshd"));
  EXPECT_EQ(settled_status(w), "Connected");
  ASSERT_TRUE(w.request_close());
  EXPECT_EQ(w.wait_exit(10000), 0);
}

TEST(LiveWindow, SshChangedHostKeyForgottenOnTheCardThenWaitsForTrustAgain) {
  SshSetup s;
  ASSERT_EQ(s.id.size(), 36u);
  // A pin for this server that none of its keys matches.
  const std::string stale = "SHA256:" + std::string(43, 'A');
  ASSERT_TRUE(s.seed_trust(R"({"entries": [{"host": "127.0.0.1", "port": )" + s.port() +
                           R"(, "identity": {"algorithm": "ssh-ed25519", "fingerprint": ")" + stale + R"("}}]})"));
  auto forget = e2e::host_key_controls_for(s.doc.file(), s.id, kSshWindow, s.probe_env);
  ASSERT_TRUE(forget) << "the card never offered \"Forget key\"\n" << s.sshd.log();

  E2eWindow w(s.doc, WindowOptions{.env = s.env, .mirror_a11y = true});
  ASSERT_EQ(w.problem(), "");
  ASSERT_TRUE(w.wait_drawn());
  ASSERT_NO_FATAL_FAILURE(select_by_click(w, s));
  ASSERT_NO_FATAL_FAILURE(connect_selected(w, "Sshd"));

  auto status = settled_status(w);
  const std::string changed = "Connection failed: SSH host key changed for 127.0.0.1:" + s.port() +
                              ". Expected ssh-ed25519 " + stale + "; received ";
  ASSERT_TRUE(status.starts_with(changed)) << status;
  EXPECT_TRUE(status.ends_with(". Connection blocked.")) << status;
  EXPECT_EQ(status, forget->status) << "the card's layout was computed for another text";
  auto shown = w.a11y();
  EXPECT_TRUE(shown && a11y_node(*shown, s.conn + ":forget-key"));

  // "Forget key" on the card, then in the dialog: the pin goes and the session ends.
  ASSERT_EQ(w.click(forget->card_button.center().x, forget->card_button.center().y), "");
  ASSERT_NO_FATAL_FAILURE(expect_dialog(w, "Forget SSH key for Sshd?")) << "the card's \"Forget key\" opened no dialog";
  ASSERT_EQ(w.click(forget->dialog_confirm.center().x, forget->dialog_confirm.center().y), "");
  const std::string forgot = "Forgot the local SSH host-key pin. Reconnect to review the next key before trusting it.";
  auto tree = w.wait_a11y([&](const json& t) { return a11y_label(t, "remote.action.notice") == forgot; });
  ASSERT_TRUE(tree);
  EXPECT_EQ(a11y_label(*tree, "remote.action.notice"), forgot);
  EXPECT_FALSE(a11y_node(*tree, "remote.session.status")) << "the session did not end";
  EXPECT_EQ(slurp(s.trust_file).find(stale), std::string::npos) << slurp(s.trust_file);
  EXPECT_EQ(mode_of(s.trust_file), 0600u);

  // Reconnecting shows the server's key for review, nothing trusted on the way.
  ASSERT_NO_FATAL_FAILURE(connect_selected(w, "Sshd"));
  status = settled_status(w);
  EXPECT_TRUE(status.starts_with("Connection failed: SSH host key for 127.0.0.1:" + s.port() + " needs explicit trust: "))
      << status;
  ASSERT_TRUE(w.request_close());
  EXPECT_EQ(w.wait_exit(10000), 0);
}

// vi over SSH in the real window: the file's lines stay in order while the cursor moves down
// past the bottom and the screen scrolls, an edit is saved, and resizing the window changes the
// size the server's terminal reports.
TEST(LiveWindow, SshViMovesEditsAndSavesAndTheTerminalFollowsTheWindowSize) {
  SshSetup s;
  ASSERT_EQ(s.id.size(), 36u);
  auto trust = e2e::host_key_controls_for(s.doc.file(), s.id, kSshWindow, s.probe_env);
  ASSERT_TRUE(trust) << s.sshd.log();
  auto file = s.dir.path / "lines.txt";
  {
    std::string text;
    for (int i = 1; i <= 200; ++i) text += "line " + std::to_string(i) + "\n";
    ASSERT_TRUE(vexa::sys::write_atomic(file, text, 0600));
  }

  E2eWindow w(s.doc, WindowOptions{.env = s.env, .mirror_a11y = true});
  ASSERT_EQ(w.problem(), "");
  ASSERT_TRUE(w.wait_drawn());
  ASSERT_NO_FATAL_FAILURE(connect_trusting(w, s, *trust));

  // The pseudo-terminal is as large as the surface, not 80x24.
  std::optional<json> tree;
  auto [rows, columns] = server_terminal_size(w, tree);
  EXPECT_GT(columns, 120) << screen_of(tree);
  EXPECT_GT(rows, 30) << screen_of(tree);

  ASSERT_EQ(w.type("vi -u NONE " + file.string()), "");
  ASSERT_EQ(w.key("Return"), "");
  auto opened = [](const json& t) {
    auto lines = lines_of(field_of(t, "remote.session.surface", "value"));
    return !lines.empty() && lines[0] == "line 1";
  };
  tree = w.wait_a11y(opened, kSessionWaitMs);
  ASSERT_TRUE(tree && opened(*tree)) << screen_of(tree);

  // Down past the bottom: the lines shown stay consecutive.
  const int presses = rows + 10;
  std::string js;
  for (int i = 0; i < presses; ++i) js += i ? " j" : "j";
  ASSERT_EQ(w.key(js), "");
  const std::string below = "line " + std::to_string(presses + 1);
  auto moved = [&](const json& t) {
    auto lines = lines_of(field_of(t, "remote.session.surface", "value"));
    return std::find(lines.begin(), lines.end(), below) != lines.end();
  };
  tree = w.wait_a11y(moved, kSessionWaitMs);
  ASSERT_TRUE(tree && moved(*tree)) << screen_of(tree);
  auto lines = lines_of(field_of(*tree, "remote.session.surface", "value"));
  int first = 0;
  ASSERT_EQ(std::sscanf(lines[0].c_str(), "line %d", &first), 1) << screen_of(tree);
  EXPECT_GT(first, 1);
  for (int r = 0; r + 1 < rows; ++r) {
    EXPECT_EQ(lines[r], "line " + std::to_string(first + r)) << "row " << r << "\n" << screen_of(tree);
  }

  // Delete the line under the cursor and save.
  ASSERT_EQ(w.key("d d colon w q Return"), "");
  ASSERT_TRUE(w.wait_a11y([&](const json&) { return slurp(file).find("\n" + below + "\n") == std::string::npos; },
                          kSessionWaitMs));
  std::string saved = slurp(file);
  EXPECT_EQ(saved.find("\n" + below + "\n"), std::string::npos);
  EXPECT_NE(saved.find("line " + std::to_string(presses) + "\nline " + std::to_string(presses + 2) + "\n"),
            std::string::npos);

  // A smaller window: the server's terminal shrinks with it.
  ASSERT_NO_FATAL_FAILURE(wait_prompt(w));
  auto resized = run_shell("DISPLAY=" + w.display() + " xdotool windowsize " + std::to_string(w.window()) + " 800 600");
  ASSERT_EQ(resized.exit_code, 0) << resized.out;
  ASSERT_EQ(w.type("clear; stty size"), "");
  ASSERT_EQ(w.key("Return"), "");
  auto smaller = [&](const json& t) {
    auto [r, c] = last_stty_size(t);
    return r > 0 && r < rows && c < columns;
  };
  tree = w.wait_a11y(smaller, kSessionWaitMs);
  ASSERT_TRUE(tree && smaller(*tree)) << screen_of(tree);
  ASSERT_TRUE(w.request_close());
  EXPECT_EQ(w.wait_exit(10000), 0);
}
