// Live sessions through the real binary's headless script, against real servers on loopback:
// OpenSSH's sshd (explicit host-key trust, then typing into the shell) and TigerVNC's Xvnc.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "support/process.hpp"
#include "support/sshd_fixture.hpp"
#include "support/vnc_x11_observer.hpp"
#include "support/vnc_xvnc_fixture.hpp"

using namespace test_support;
using nlohmann::json;

namespace {

// Each --a11y-dump prints one pretty JSON document starting at the beginning of a line.
std::vector<json> dumps(const std::string& out) {
  std::vector<json> docs;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t next = out.find("\n{", start + 1);
    std::string part = out.substr(start, next == std::string::npos ? std::string::npos : next + 1 - start);
    if (part.find('{') != std::string::npos) docs.push_back(json::parse(part));
    if (next == std::string::npos) break;
    start = next + 1;
  }
  return docs;
}

const json* find_node(const json& node, const std::string& id) {
  if (node.value("id", "") == id) return &node;
  if (node.contains("children")) {
    for (const auto& child : node["children"]) {
      if (auto* hit = find_node(child, id)) return hit;
    }
  }
  return nullptr;
}

std::string label_of(const json& tree, const std::string& id) {
  auto* node = find_node(tree, id);
  return node ? node->value("label", "") : "";
}

struct Workspace {
  std::filesystem::path dir = temp_dir("vexa-live");
  std::string env;

  Workspace() {
    std::filesystem::create_directories(dir / "trust");
    ::chmod((dir / "trust").c_str(), 0700);
    env = "env -u DISPLAY XDG_DATA_HOME=" + shell_quote((dir / "data").string()) +
          " REMOTE_SSH_KNOWN_HOSTS=" + shell_quote((dir / "trust" / "known-hosts.json").string()) +
          " REMOTE_LIVE_SESSIONS=1 ";
  }
  ~Workspace() { std::filesystem::remove_all(dir); }

  ProcessResult run(const std::string& extra_env, const std::string& args) {
    return run_shell(env + extra_env + " " + shell_quote(binary_dir() + "/src/app/vexa-remote") + " " + args);
  }

  // Saves a profile through the form and returns its id.
  std::string add_profile(const std::string& fields) {
    auto r = run("", "--perform remote.connection.new " + fields + " --perform remote.form.save --a11y-dump");
    EXPECT_EQ(r.exit_code, 0) << r.err;
    auto docs = dumps(r.out);
    if (docs.empty()) return {};
    auto text = docs.back().dump();
    auto at = text.find("remote.connection:");
    if (at == std::string::npos) return {};
    return text.substr(at + 18, 36);
  }
};

}  // namespace

TEST(LiveSsh, NewKeyNeedsExplicitTrustThenTypedTextReachesTheTerminal) {
  ssh_test::SshdFixture sshd;
  Workspace w;
  auto id = w.add_profile("--perform remote.field:name=Sshd --perform remote.field:host=127.0.0.1 --perform remote.field:port=" +
                          std::to_string(sshd.port()) + " --perform remote.field:user=" + sshd.user() +
                          " --perform remote.auth:public-key");
  ASSERT_EQ(id.size(), 36u);
  std::string conn = "remote.connection:" + id;
  auto r = w.run("REMOTE_SSH_KEY=" + shell_quote(sshd.user_key().string()),
                 "--perform " + conn + ":connect --perform remote.confirmation.confirm --run-ms 4000 --a11y-dump"
                 " --perform " + conn + ":trust-key --a11y-dump --perform remote.confirmation.confirm --run-ms 4000"
                 " --type 'echo hel''lo' --key Enter --run-ms 2500 --a11y-dump");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto docs = dumps(r.out);
  ASSERT_EQ(docs.size(), 3u) << r.out;
  // A key nobody trusted yet: the connection stops before any authentication.
  auto refused = label_of(docs[0], "remote.session.status");
  EXPECT_TRUE(refused.starts_with("Connection failed: ")) << refused;
  EXPECT_NE(refused.find("127.0.0.1"), std::string::npos) << refused;
  EXPECT_TRUE(find_node(docs[0], conn + ":trust-key"));
  EXPECT_TRUE(label_of(docs[1], "remote.confirmation").starts_with("Trust SSH key for Sshd?"));
  // Trusted and reconnected: the shell ran what was typed.
  EXPECT_EQ(label_of(docs[2], "remote.session.status"), "Connected");
  auto* surface = find_node(docs[2], "remote.session.surface");
  ASSERT_TRUE(surface);
  std::string screen = surface->value("value", "");
  EXPECT_NE(screen.find("echo hello"), std::string::npos) << screen;
  EXPECT_NE(screen.find("\nhello"), std::string::npos) << screen;
  // The pin is stored privately.
  struct stat st {};
  ASSERT_EQ(::stat((w.dir / "trust" / "known-hosts.json").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST(LiveVnc, ConnectsToXvncAndShowsTheDesktop) {
  auto server = rfb::test::XvncServer::start({640, 480, std::nullopt});
  ASSERT_TRUE(server) << server.error();
  Workspace w;
  auto id = w.add_profile("--perform remote.kind:VNC --perform remote.field:name=Desk --perform remote.field:host=127.0.0.1"
                          " --perform remote.field:port=" + std::to_string((*server)->port()));
  ASSERT_EQ(id.size(), 36u);
  auto shot = w.dir / "desk.png";
  auto r = w.run("", "--perform remote.connection:" + id + ":connect --perform remote.confirmation.confirm --run-ms 3000"
                     " --a11y-dump --screenshot " + shell_quote(shot.string()) +
                     " --perform remote.session.disconnect --a11y-dump");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto docs = dumps(r.out);
  ASSERT_EQ(docs.size(), 2u);
  EXPECT_EQ(label_of(docs[0], "remote.session.status"), "Connected");
  EXPECT_TRUE(find_node(docs[0], "remote.session.scale"));
  EXPECT_FALSE(find_node(docs[1], "remote.session.status"));  // back on the list
  EXPECT_TRUE(std::filesystem::exists(shot));
}

// The headless launcher's --key drives a remote desktop as a keyboard would: modifiers down
// first, the key down and up, the modifiers up.
TEST(LiveVnc, ScriptedKeysReachTheDesktopAsAKeyboardSendsThem) {
  auto server = rfb::test::XvncServer::start({320, 240, std::nullopt});
  ASSERT_TRUE(server) << server.error();
  rfb::test::X11Observer observer((*server)->display());
  ASSERT_TRUE(observer.ok());
  Workspace w;
  auto id = w.add_profile("--perform remote.kind:VNC --perform remote.field:name=Desk --perform remote.field:host=127.0.0.1"
                          " --perform remote.field:port=" + std::to_string((*server)->port()));
  ASSERT_EQ(id.size(), 36u);
  auto r = w.run("", "--perform remote.connection:" + id + ":connect --perform remote.confirmation.confirm --run-ms 3000"
                     " --key ctrl+c --key alt+F4 --key shift+a --key F5 --key PageUp --key super+Insert"
                     " --key , --run-ms 1000 --a11y-dump");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto docs = dumps(r.out);
  ASSERT_EQ(docs.size(), 1u);
  ASSERT_EQ(label_of(docs[0], "remote.session.status"), "Connected");
  using Key = rfb::test::X11Observer::Key;
  constexpr auto C = rfb::test::X11Observer::kControl, A = rfb::test::X11Observer::kAlt,
                 S = rfb::test::X11Observer::kShift;
  std::vector<Key> expected = {
      {true, 0xffe3, 0},  {true, 'c', C},      {false, 'c', C},     {false, 0xffe3, C},
      {true, 0xffe9, 0},  {true, 0xffc1, A},   {false, 0xffc1, A},  {false, 0xffe9, A},
      {true, 0xffe1, 0},  {true, 'a', S},      {false, 'a', S},     {false, 0xffe1, S},
      {true, 0xffc2, 0},  {false, 0xffc2, 0},  {true, 0xff55, 0},   {false, 0xff55, 0}};
  auto keys = observer.keys(expected.size() + 6);
  ASSERT_GE(keys.size(), expected.size());
  EXPECT_EQ(std::vector<Key>(keys.begin(), keys.begin() + static_cast<long>(expected.size())), expected);
  // super+Insert and the comma follow; the server's keymap decides their modifier bits.
  ASSERT_EQ(keys.size(), expected.size() + 6);
  EXPECT_EQ(keys[expected.size() + 1].keysym, 0xff63u);
  EXPECT_EQ(keys[expected.size() + 4].keysym, static_cast<std::uint32_t>(','));
}

TEST(LiveVnc, RefusedPortFailsWithTheOsText) {
  Workspace w;
  // A port nothing listens on: bind one, then close it.
  auto id = w.add_profile("--perform remote.kind:VNC --perform remote.field:name=Gone --perform remote.field:host=127.0.0.1"
                          " --perform remote.field:port=1");
  auto r = w.run("", "--perform remote.connection:" + id + ":connect --perform remote.confirmation.confirm --run-ms 1500 --a11y-dump");
  ASSERT_EQ(r.exit_code, 0) << r.err;
  auto docs = dumps(r.out);
  ASSERT_EQ(docs.size(), 1u);
  EXPECT_EQ(label_of(docs[0], "remote.session.status"), "Connection failed: Connection refused");
}
