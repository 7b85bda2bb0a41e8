// A password profile in the real window under Xvfb, against the in-process SSH server: with no
// password in the environment the window asks for it, a wrong one asks again with the refusal
// shown, the right one connects, and what was typed is found nowhere: not in the mirrored
// accessibility tree, not in the profile document, not on standard error.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "e2e/live_window.hpp"
#include "ssh/host_key.hpp"
#include "ssh/trust_store.hpp"
#include "support/ssh_server_fixture.hpp"

using namespace test_support;
using namespace e2e;
using nlohmann::json;

namespace {

std::string read_all(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

}  // namespace

TEST(LiveWindow, APasswordIsAskedForRetriedAfterARefusalAndKeptOutOfEveryFile) {
  ssh_test::SshServerFixture server;
  E2eDocument doc;
  TempDir dir("vexa-e2e-password");
  // The trust store refuses a folder others may write to.
  std::filesystem::permissions(dir.path, std::filesystem::perms::owner_all);
  auto trust_file = dir.path / "known-hosts.json";
  auto stderr_file = dir.path / "stderr.txt";
  ASSERT_TRUE(ssh::trust_host_key(trust_file, "127.0.0.1", server.port(), ssh::host_key_identity(server.host_key()->key())));
  std::string id = add_profile(doc, "Pw",
                               "--perform remote.field:host=127.0.0.1 --perform remote.field:port=" + std::to_string(server.port()) +
                                   " --perform remote.field:user=tester --perform remote.auth:password");
  ASSERT_EQ(id.size(), 36u);

  E2eWindow w(doc, WindowOptions{.env = {{"REMOTE_LIVE_SESSIONS", "1"}, {"REMOTE_SSH_KNOWN_HOSTS", trust_file.string()}},
                                 .mirror_a11y = true,
                                 .stderr_file = stderr_file});
  ASSERT_EQ(w.problem(), "");
  ASSERT_TRUE(w.wait_drawn());
  auto selected = w.wait_a11y([&](const json& t) { return is_selected(t, "remote.connection:" + id + ":select"); });
  ASSERT_TRUE(selected) << "the only profile is not selected";
  ASSERT_NO_FATAL_FAILURE(connect_selected(w, "Pw"));

  auto asked = w.wait_a11y([](const json& t) { return a11y_node(t, "remote.secret") != nullptr; }, kSessionWaitMs);
  ASSERT_TRUE(asked && a11y_node(*asked, "remote.secret")) << "no password question; status " << (asked ? status_of(*asked) : "");
  EXPECT_EQ(a11y_label(*asked, "remote.secret"), "Password for tester@127.0.0.1");
  ASSERT_EQ(w.type("wrong guess"), "");
  ASSERT_EQ(w.key("Return"), "");

  auto again = w.wait_a11y([](const json& t) { return a11y_node(t, "remote.secret.refusal") != nullptr; }, kSessionWaitMs);
  ASSERT_TRUE(again && a11y_node(*again, "remote.secret.refusal")) << "the refused password was not asked again";
  EXPECT_NE(a11y_label(*again, "remote.secret.refusal").find("Try 2 of 3"), std::string::npos);
  ASSERT_EQ(w.type("correct horse"), "");
  ASSERT_EQ(w.key("Return"), "");

  auto connected = w.wait_a11y([](const json& t) { return status_of(t) == "Connected"; }, kSessionWaitMs);
  ASSERT_TRUE(connected && status_of(*connected) == "Connected") << (connected ? status_of(*connected) : "no tree");
  EXPECT_FALSE(a11y_node(*connected, "remote.secret"));
  EXPECT_GE(server.shells(), 1);

  // Close the window so everything it would write is written, then look everywhere.
  ASSERT_TRUE(w.request_close());
  ASSERT_TRUE(w.wait_exit());
  for (const auto& [what, text] : {std::pair{"accessibility file", read_all(w.a11y_file())}, std::pair{"document", read_all(doc.file())},
                                   std::pair{"standard error", read_all(stderr_file)}}) {
    EXPECT_EQ(text.find("correct horse"), std::string::npos) << what;
    EXPECT_EQ(text.find("wrong guess"), std::string::npos) << what;
  }
}
