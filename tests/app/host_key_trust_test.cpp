// Trusting and forgetting a refused SSH host key acts on the host and port the session
// contacted, and never on a profile whose target changed since the key was seen. Runs a real
// SSH session against the in-process test server.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <thread>

#include "app_fixture.hpp"
#include "ssh/host_key.hpp"
#include "ssh/trust_store.hpp"
#include "support/ssh_server_fixture.hpp"

using namespace app;
using app_test::Harness;
using app_test::ScopedEnv;
using ssh_test::SshServerFixture;
namespace va = vexa_actions;

namespace {

// Notice on the dialog path when the profile's host or port no longer matches where the key was
// seen; kMovedError is what the typed operation returns in the same case.
constexpr const char* kMoved =
    "This connection's host or port changed after its SSH host key was seen. Reconnect to review "
    "the key of the current target.";
constexpr const char* kMovedError =
    "the saved connection's host or port changed after the SSH host key was seen; reconnect to "
    "inspect the current key";

// A private store, the live-session switch and a password for the test server.
struct TrustWorld {
  // Temporary directory made by mkdtemp and closed to other users with mode 0700. The trust store
  // file lives inside it, and the destructor removes the whole tree.
  std::filesystem::path dir;
  std::filesystem::path store;
  // Members initialise in declaration order, so the live and password variables are set before the
  // server starts and the sample app is created. known_hosts is set later, in the constructor
  // body, once the directory exists.
  ScopedEnv live{"REMOTE_LIVE_SESSIONS", "1"};
  ScopedEnv password{"REMOTE_SSH_PASSWORD", "correct horse"};
  std::optional<ScopedEnv> known_hosts;
  SshServerFixture server;
  Harness h = Harness::sample();
  Uuid id;

  TrustWorld() {
    std::string pattern = (std::filesystem::temp_directory_path() / "trust-app-XXXXXX").string();
    // mkdtemp fills in the XXXXXX in place, so it is given the string's writable buffer.
    dir = ::mkdtemp(pattern.data());
    ::chmod(dir.c_str(), 0700);
    store = dir / "known-hosts.json";
    known_hosts.emplace("REMOTE_SSH_KNOWN_HOSTS", store.c_str());
    // named() returns a const reference, hence the cast; the profile is pointed at the test server
    // on loopback.
    auto& p = const_cast<profiles::ConnectionProfile&>(h.named("Pi Cluster Head"));
    p.host = "127.0.0.1";
    p.port = server.port();
    p.user = "tester";
    id = p.id;
  }
  ~TrustWorld() { std::filesystem::remove_all(dir); }

  RemoteApp& app() { return *h.app; }
  // Looked up by id each time, so tests edit the profile the app holds.
  profiles::ConnectionProfile& profile() { return *app().list.find(id); }
  ssh::HostKeyIdentity server_key() const { return ssh::host_key_identity(server.host_key()->key()); }

  // Connects and waits until the session refused the server's key.
  std::optional<WaitingHostKey> connect_and_wait() {
    app().execute(cmd::Connect{id});
    std::optional<WaitingHostKey> waiting;
    // The lambda stores each poll's result, so the refused key seen by the last check is what is
    // returned.
    SshServerFixture::wait_until([&] { return (waiting = app().waiting_host_key(id)).has_value(); });
    return waiting;
  }
  std::vector<ssh::KnownHostEntry> pins() const {
    auto loaded = ssh::load_store(store);
    // A store that does not load counts as no pins.
    return loaded ? loaded->entries : std::vector<ssh::KnownHostEntry>{};
  }
};

va::EncodedAction stamped(const actions::RemoteOperation& o) {
  auto e = actions::to_encoded(o);
  // Fills operation_type from the operation's contract kind on top of its encoded form.
  e.operation_type = actions::contract_kind(o);
  return e;
}

std::string error_of(const va::RunResult& r) {
  auto* e = std::get_if<va::run::Error>(&r);
  // Results that are not errors give an empty string, matching the empty expected error of passing
  // cases.
  return e ? e->message : "";
}

// How the profile is changed after the key was refused and before the user decides.
enum class Edit { None, Host, Port, HostWhileDialogOpen };

TEST(HostKeyTrust, NewKeyIsPinnedForTheContactedTargetOnly) {
  // Each case refuses the server's new key, optionally edits the profile's target, then trusts
  // through the dialog or the typed operation. Only an unchanged target gets a pin.
  struct Case {
    const char* name;
    Edit edit;
    bool by_operation;   // the typed operation instead of the dialog
    std::string notice;  // after confirming (dialog path)
    std::string error;   // operation path
    bool pinned;
  } cases[] = {
      {"unchanged, dialog", Edit::None, false, "", "", true},
      {"unchanged, operation", Edit::None, true, "", "", true},
      {"host edited, dialog", Edit::Host, false, kMoved, "", false},
      {"port edited, dialog", Edit::Port, false, kMoved, "", false},
      {"host edited, operation", Edit::Host, true, "", kMovedError, false},
      {"port edited, operation", Edit::Port, true, "", kMovedError, false},
      {"host edited while the dialog is open", Edit::HostWhileDialogOpen, false,
       "This connection changed while confirmation was open. Review the current profile, then try "
       "again.",
       "", false},
  };
  for (const Case& c : cases) {
    TrustWorld w;
    auto waiting = w.connect_and_wait();
    ASSERT_TRUE(waiting) << c.name;
    // Read before any edit: the server's port is the one the session contacted.
    const std::uint16_t seen_port = w.server.port();
    EXPECT_EQ(*waiting, (WaitingHostKey{WaitingHostKey::Kind::NeedsTrust, w.server_key(),
                                        "127.0.0.1", seen_port}))
        << c.name;
    // The same server under another name (or another port): its key was never seen there.
    if (c.edit == Edit::Host) w.profile().host = "localhost";
    if (c.edit == Edit::Port) w.profile().port = static_cast<std::uint16_t>(seen_port + 1);
    if (c.by_operation) {
      // The operation path opens no dialog, so only its returned error is checked.
      EXPECT_EQ(error_of(w.app().run_operation(
                    stamped(actions::TrustSshHostKey{w.id, waiting->identity}))),
                c.error)
          << c.name;
    } else {
      w.app().execute(cmd::AskTrustKey{w.id});
      if (c.edit == Edit::Host || c.edit == Edit::Port) {
        // A moved target stops the dialog from opening; the kMoved notice is set instead.
        EXPECT_FALSE(w.app().dialogs.confirmation) << c.name;
      } else {
        ASSERT_TRUE(w.app().dialogs.confirmation) << c.name;
        // The dialog names the target the key was seen on, with the key.
        auto dialog = w.app().accessibility_tree();
        const std::string tree = dialog.to_json(false);
        // The tree must show the contacted address and the key's fingerprint.
        EXPECT_NE(tree.find("127.0.0.1:" + std::to_string(seen_port)), std::string::npos)
            << c.name;
        EXPECT_NE(tree.find(waiting->identity.fingerprint), std::string::npos) << c.name;
        // Editing after the dialog opened is caught when Confirm rechecks the profile.
        if (c.edit == Edit::HostWhileDialogOpen) w.profile().host = "localhost";
        w.app().execute(cmd::Confirm{});
      }
      EXPECT_EQ(w.app().dialogs.notice.value_or(""), c.notice) << c.name;
    }
    if (c.pinned) {
      EXPECT_EQ(w.pins(), (std::vector<ssh::KnownHostEntry>{
                              {"127.0.0.1", seen_port, w.server_key()}}))
          << c.name;
    } else {
      // Nothing was trusted, so the store file in the fresh directory was never written.
      EXPECT_FALSE(std::filesystem::exists(w.store)) << c.name;
    }
  }
}

TEST(HostKeyTrust, ChangedKeyIsForgottenForTheContactedTargetOnly) {
  // Each case starts with a stale pin so the session reports a changed key, then forgets it; only
  // the contacted target's pin may go.
  struct Case {
    const char* name;
    Edit edit;
    bool by_operation;
    std::string notice;
    std::string error;
    bool forgotten;
  } cases[] = {
      {"unchanged, dialog", Edit::None, false,
       "Forgot the local SSH host-key pin. Reconnect to review the next key before trusting it.", "",
       true},
      {"unchanged, operation", Edit::None, true, "", "", true},
      {"port edited, dialog", Edit::Port, false, kMoved, "", false},
      {"host edited, operation", Edit::Host, true, "", kMovedError, false},
  };
  // Differs from the server's real key, which makes the connection report it as changed.
  const ssh::HostKeyIdentity stale{"ssh-ed25519", "SHA256:an-older-key-of-this-server"};
  for (const Case& c : cases) {
    TrustWorld w;
    const std::uint16_t port = w.server.port();
    // Pins for the contacted target and for the one the profile is edited to.
    ASSERT_TRUE(ssh::trust_host_key(w.store, "127.0.0.1", port, stale));
    // Extra pins at localhost and at the next port are where an edited profile points, so a forget
    // aimed at them would show in the store.
    ASSERT_TRUE(ssh::trust_host_key(w.store, "localhost", port, stale));
    ASSERT_TRUE(ssh::trust_host_key(w.store, "127.0.0.1", static_cast<std::uint16_t>(port + 1), stale));
    const auto before = w.pins();
    auto waiting = w.connect_and_wait();
    ASSERT_TRUE(waiting) << c.name;
    EXPECT_EQ(waiting->kind, WaitingHostKey::Kind::Changed) << c.name;
    if (c.edit == Edit::Host) w.profile().host = "localhost";
    if (c.edit == Edit::Port) w.profile().port = static_cast<std::uint16_t>(port + 1);
    if (c.by_operation) {
      EXPECT_EQ(error_of(w.app().run_operation(stamped(actions::ForgetSshHostKey{w.id}))), c.error)
          << c.name;
    } else {
      w.app().execute(cmd::AskForgetKey{w.id});
      // Only the unchanged case gets a dialog to confirm; with a moved target the notice alone is
      // checked.
      if (c.edit == Edit::None) {
        const std::string tree = w.app().accessibility_tree().to_json(false);
        EXPECT_NE(tree.find("127.0.0.1:" + std::to_string(port)), std::string::npos) << c.name;
        w.app().execute(cmd::Confirm{});
      }
      EXPECT_EQ(w.app().dialogs.notice.value_or(""), c.notice) << c.name;
    }
    auto expected = before;
    // The contacted target's pin was written first and is expected first in the store.
    if (c.forgotten) std::erase(expected, before.front());
    EXPECT_EQ(w.pins(), expected) << c.name;
  }
}

}  // namespace
