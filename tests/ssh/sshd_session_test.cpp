// A real session against OpenSSH's sshd: observe the key, trust it, log in, type, read.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <cstdlib>
#include <csignal>
#include <sstream>

#include "ssh/screen_text.hpp"
#include "ssh/session.hpp"
#include "ssh/test_env.hpp"
#include "support/ssh_server_fixture.hpp"
#include "support/sshd_fixture.hpp"
#include "vt/drain.hpp"

namespace {

using Status = vexa::sys::SessionStatus;
using ssh_test::SshServerFixture;

// Copies each character into a byte vector, the form the session input calls take.
std::vector<std::uint8_t> bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Returns the fingerprint as ssh-keygen -lf prints it, an independent check of the session's own
// value. The first output field, the bit count, is skipped and the second is returned. If popen
// fails, the result is empty.
std::string keygen_fingerprint(const std::filesystem::path& public_key) {
  std::string out;
  FILE* pipe = ::popen(("ssh-keygen -lf " + public_key.string()).c_str(), "r");
  std::array<char, 512> buffer{};
  while (pipe && std::fgets(buffer.data(), buffer.size(), pipe)) out += buffer.data();
  if (pipe) ::pclose(pipe);
  std::istringstream fields(out);
  std::string bits, fingerprint;
  fields >> bits >> fingerprint;
  return fingerprint;
}

// Drives sessions against the sshd fixture with a trust store kept in its own temporary directory;
// each start replaces the previous session. store is initialised from temp, so temp must stay
// declared first.
struct SshdClient {
  ssh_test::SshdFixture& sshd;
  ssh_test::TempDir temp;
  std::filesystem::path store = temp / "known-hosts.json";
  std::unique_ptr<ssh::SshSession> session;

  // Made private because the trust store refuses a parent directory that group or other users can
  // access.
  explicit SshdClient(ssh_test::SshdFixture& server) : sshd(server) {
    ::chmod(temp.path().c_str(), 0700);
  }

  Status::Kind start(const std::string& key_type) {
    return start_with(ssh::KeyFileCredentials{sshd.user_key(key_type), std::nullopt});
  }
  std::filesystem::path openssh_known_hosts;

  // A first attempt fails on the unknown server key; that key is then pinned.
  bool trust_server() {
    // With nothing pinned, the attempt must end Failed; any other outcome returns false before
    // anything is pinned.
    if (start("ecdsa") != Status::Kind::Failed) return false;
    auto verdict = ssh::ssh_verdict(*session);
    // Only a NeedsTrust verdict carries the observed identity; any other result returns false
    // without touching the store.
    const auto* needs = verdict ? std::get_if<ssh::NeedsTrust>(&*verdict) : nullptr;
    return needs && ssh::trust_host_key(store, "127.0.0.1", sshd.port(), needs->observed);
  }

  Status::Kind start_with(ssh::SshCredentials credentials) {
    ssh::SshTarget target{"127.0.0.1", sshd.port(), sshd.user(), std::move(credentials), store};
    target.openssh_known_hosts = openssh_known_hosts;
    // Blocks until the status leaves Connecting and returns its kind; if wait_until gives up
    // first, that kind can still be Connecting.
    session = *ssh::start_ssh_session(std::move(target));
    SshServerFixture::wait_until(
        [&] { return session->status->get().kind != Status::Kind::Connecting; });
    return session->status->get().kind;
  }

  bool wait_screen(const std::string& text) {
    return SshServerFixture::wait_until([&] {
      // Each poll first feeds pending output into the terminal, so the screen reflects everything
      // received so far.
      vt::drain_output(session->output, *session->terminal);
      return ssh_test::screen_text(*session->terminal).find(text) != std::string::npos;
    });
  }
};

// Maps an algorithm name to the type host_public_key takes. "ssh-ed25519" gives "ed25519", any
// name starting with "ecdsa-" gives "ecdsa", and anything else, for example "rsa-sha2-512", gives
// "rsa".
std::string algorithm_file_type(const std::string& algorithm) {
  if (algorithm == "ssh-ed25519") return "ed25519";
  if (algorithm.rfind("ecdsa-", 0) == 0) return "ecdsa";
  return "rsa";
}

TEST(SshdSession, TrustThenTypeACommandAndReadTheScreen) {
  ssh_test::SshdFixture sshd;
  SshdClient client(sshd);

  ASSERT_EQ(client.start("ed25519"), Status::Kind::Failed);
  auto verdict = ssh::ssh_verdict(*client.session);
  ASSERT_TRUE(verdict && std::holds_alternative<ssh::NeedsTrust>(*verdict))
      << client.session->status->get().text;
  const ssh::HostKeyIdentity observed = std::get<ssh::NeedsTrust>(*verdict).observed;
  // The fixture serves several host keys, so the observed algorithm picks which one ssh-keygen
  // fingerprints.
  EXPECT_EQ(observed.fingerprint,
            keygen_fingerprint(sshd.host_public_key(algorithm_file_type(observed.algorithm))));
  EXPECT_EQ(sshd.log().find("Accepted publickey"), std::string::npos);
  // Even a refused server is told goodbye properly (reason 11, by application).
  EXPECT_TRUE(SshServerFixture::wait_until([&] {
    return sshd.log().find("Received disconnect from 127.0.0.1") != std::string::npos;
  })) << sshd.log();

  // Pinning exactly the observed identity for this host and port is what lets the next start
  // connect.
  ASSERT_TRUE(ssh::trust_host_key(client.store, "127.0.0.1", sshd.port(), observed));
  ASSERT_EQ(client.start("ed25519"), Status::Kind::Connected)
      << client.session->status->get().text << "\n"
      << sshd.log();

  // The shell's own echo shows the typed text; only the shell computes 42.
  auto ticket = *ssh::send_ssh_input_tracked(*client.session, bytes("echo $((6*7))-marker\r"));
  EXPECT_TRUE(client.wait_screen("42-marker")) << ssh_test::screen_text(*client.session->terminal);
  EXPECT_TRUE(SshServerFixture::wait_until(
      [&] { return ssh::poll_delivery(ticket).kind == ssh::DeliveryState::Kind::Acknowledged; }));

  ASSERT_TRUE(ssh::send_ssh_input(*client.session, bytes("exit\r")));
  EXPECT_TRUE(SshServerFixture::wait_until(
      [&] { return client.session->status->get().kind == Status::Kind::Ended; }));
  // The client says goodbye with reason 11, "disconnected by application".
  EXPECT_TRUE(SshServerFixture::wait_until([&] {
    // One log snapshot is taken, so both searches see the same text.
    const std::string log = sshd.log();
    return log.find("Received disconnect from 127.0.0.1") != std::string::npos &&
           log.find(":11: ") != std::string::npos;
  })) << sshd.log();
}

TEST(SshdSession, EveryClientKeyTypeLogsIn) {
  ssh_test::SshdFixture sshd;
  SshdClient client(sshd);
  ASSERT_TRUE(client.trust_server());
  for (const char* type : {"ed25519", "ecdsa", "rsa"}) {
    EXPECT_EQ(client.start(type), Status::Kind::Connected)
        << type << ": " << client.session->status->get().text;
  }
  // The RSA login above only works with a SHA-2 signature: this sshd refuses SHA-1 RSA.
  EXPECT_NE(sshd.log().find("Accepted publickey for " + sshd.user() + " from 127.0.0.1"),
            std::string::npos);
}

// The keys people have: a key that is only in an agent (started here) logs in with nothing else
// set, and when no way in is accepted the error names each one tried and why.
TEST(SshdSession, AgentKeysComeFirstAndAFailureNamesWhatWasTried) {
  ssh_test::SshdFixture sshd;
  SshdClient client(sshd);
  ASSERT_TRUE(client.trust_server());

  // Holds the agent socket and then stands in for HOME; the credentials expected below list no key
  // files.
  ssh_test::TempDir home;
  const auto socket = home / "agent.sock";
  std::string started;
  {
    // ssh-agent -s prints shell commands that set SSH_AUTH_SOCK and SSH_AGENT_PID, and -a makes it
    // listen at the given path. The agent keeps running after this output is read.
    FILE* pipe = ::popen(("ssh-agent -s -a " + socket.string()).c_str(), "r");
    ASSERT_TRUE(pipe);
    std::array<char, 512> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), pipe)) started += buffer.data();
    ::pclose(pipe);
  }
  auto at = started.find("SSH_AGENT_PID=");
  ASSERT_NE(at, std::string::npos) << started;
  // "SSH_AGENT_PID=" is 14 characters, so parsing starts at the digits and stol stops at the first
  // non-digit. For example, "SSH_AGENT_PID=4242;" gives 4242, the process later sent SIGTERM.
  const pid_t agent = static_cast<pid_t>(std::stol(started.substr(at + 14)));
  // Set so the resolver sees only this agent, with no home key files and no key override.
  ssh_test::ScopedEnv sock("SSH_AUTH_SOCK", socket.string());
  ssh_test::ScopedEnv no_home("HOME", home.path().string());
  ssh_test::ScopedEnv no_key("REMOTE_SSH_KEY", std::nullopt);
  ASSERT_EQ(std::system(("ssh-add -q " + sshd.user_key("ed25519").string() + " 2>/dev/null").c_str()), 0);

  auto found = ssh::resolve_credentials(true, ssh::candidate_key_files());
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, ssh::SshCredentials(ssh::PublicKeyCredentials{true, {}}));
  EXPECT_EQ(client.start_with(*found), Status::Kind::Connected) << client.session->status->get().text;

  // Nothing accepted: an empty agent, a key this server does not know, a file that is not there.
  ASSERT_EQ(std::system("ssh-add -D -q 2>/dev/null"), 0);
  // The agent was just emptied with ssh-add -D. This fresh key is unknown to the server, and
  // missing is never created.
  const auto stranger = home / "stranger";
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + stranger.string()).c_str()), 0);
  const auto missing = home / "missing";
  EXPECT_EQ(client.start_with(ssh::PublicKeyCredentials{true, {{stranger, std::nullopt}, {missing, std::nullopt}}}),
            Status::Kind::Failed);
  // The failure text must name every method tried: the agent, the refused key, and the missing
  // file followed by a colon.
  const std::string text = client.session->status->get().text;
  EXPECT_NE(text.find("ssh-agent (no key accepted)"), std::string::npos) << text;
  EXPECT_NE(text.find(stranger.string() + " (refused)"), std::string::npos) << text;
  EXPECT_NE(text.find(missing.string() + ":"), std::string::npos) << text;
  ::kill(agent, SIGTERM);
}

// The user's OpenSSH known_hosts is evidence shown with an untrusted key: the same key listed
// (under a hashed name too), a different one, or none. It is read, never written, and trusts
// nothing by itself.
TEST(SshdSession, OpenSshKnownHostsIsEvidenceNotTrust) {
  ssh_test::SshdFixture sshd;
  SshdClient client(sshd);
  ssh_test::TempDir dir;
  auto key_text = [](const std::filesystem::path& public_key) {
    std::ifstream in(public_key);
    std::string key;
    std::getline(in, key);
    return key;
  };
  // OpenSSH writes a non-default port as "[host]:port", so each line for this server starts with
  // this prefix.
  const std::string here = "[127.0.0.1]:" + std::to_string(sshd.port()) + " ";
  auto line_for = [&](const std::filesystem::path& public_key) { return here + key_text(public_key) + "\n"; };
  ASSERT_EQ(std::system(("ssh-keygen -q -t ed25519 -N '' -f " + (dir / "other").string()).c_str()), 0);
  std::string all_host_keys;
  for (const char* type : {"ed25519", "ecdsa", "rsa"}) all_host_keys += line_for(sshd.host_public_key(type));
  // An empty file means none is written. "other hosts only" lists the right key under another
  // address, which must still count as NotListed.
  struct Case {
    const char* name;
    std::optional<std::string> file;  // nothing: no file
    bool hash;
    ssh::OpenSshEvidence expected;
  } cases[] = {
      {"no file", std::nullopt, false, ssh::OpenSshEvidence::NotListed},
      {"other hosts only", "[10.1.2.3]:22 " + key_text(sshd.host_public_key("ed25519")) + "\n", false,
       ssh::OpenSshEvidence::NotListed},
      {"same key", all_host_keys, false, ssh::OpenSshEvidence::SameKey},
      {"same key under hashed names", all_host_keys, true, ssh::OpenSshEvidence::SameKey},
      {"a different key", line_for(dir / "other.pub"), false, ssh::OpenSshEvidence::DifferentKey},
  };
  for (const auto& c : cases) {
    // &c - cases is the case index, so each case gets its own file; "same key", for example, uses
    // known_hosts-2. known_hosts-0 is never created.
    const auto file = dir / (std::string("known_hosts-") + std::to_string(&c - cases));
    if (c.file) {
      ssh_test::write_text(file, *c.file);
      if (c.hash) {
        // ssh-keygen -H rewrites the file in place with hashed host names.
        ASSERT_EQ(std::system(("ssh-keygen -q -H -f " + file.string() + " >/dev/null 2>&1").c_str()), 0);
      }
    }
    // Taken after hashing, so only changes made by the session show up below.
    std::string before = c.file ? ssh_test::read_text(file) : "";
    client.openssh_known_hosts = file;
    // Even a key listed in known_hosts must not log in while the trust store is empty.
    ASSERT_EQ(client.start("ed25519"), Status::Kind::Failed) << c.name << ": an untrusted key must not log in";
    auto seen = ssh::ssh_host_key_seen(*client.session);
    ASSERT_TRUE(seen) << c.name;
    EXPECT_TRUE(std::holds_alternative<ssh::NeedsTrust>(seen->verdict)) << c.name;
    EXPECT_EQ(seen->openssh, c.expected) << c.name;
    EXPECT_EQ(c.file ? ssh_test::read_text(file) : "", before) << c.name << ": the file was written";
    EXPECT_EQ(std::filesystem::exists(file), c.file.has_value()) << c.name;
  }
}

}  // namespace
