#pragma once
// One SSH client session against the in-process test server, with its own private trust store.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ssh/host_key.hpp"
#include "ssh/session.hpp"
#include "ssh/test_env.hpp"
#include "support/ssh_server_fixture.hpp"

namespace ssh_test {

inline std::vector<std::uint8_t> bytes(const std::string& text) {
  return {text.begin(), text.end()};
}

// Default-constructs the options, lets the callable edit them in place, and returns the result.
template <typename Edit>
ServerOptions options(Edit edit) {
  ServerOptions chosen;
  edit(chosen);
  return chosen;
}

inline ssh::HostKeyIdentity identity_of(const KeyPair& key) {
  return ssh::host_key_identity(key.key());
}

// One client session with its own private trust store.
struct Client {
  ssh_test::TempDir temp;
  std::filesystem::path store;
  std::unique_ptr<ssh::SshSession> session;
  std::string output;

  // Creates only the directory, made 0700 because the store refuses a parent open to group or
  // other users.
  Client() : store(temp / "store" / "known-hosts.json") {
    std::filesystem::create_directory(temp / "store");
    ::chmod((temp / "store").c_str(), 0700);
  }

  // A failed assertion here only returns from pin; the calling test keeps running.
  void pin(const SshServerFixture& server, const KeyPair& key) {
    ASSERT_TRUE(ssh::trust_host_key(store, "127.0.0.1", server.port(), identity_of(key)));
  }

  ssh::SshTarget target(const SshServerFixture& server, ssh::SshCredentials credentials) {
    return ssh::SshTarget{"127.0.0.1", server.port(), "tester", std::move(credentials), store};
  }

  void start(ssh::SshTarget target) { session = *ssh::start_ssh_session(std::move(target)); }
  void start_password(const SshServerFixture& server,
                      const std::string& password = "correct horse") {
    start(target(server, ssh::PasswordCredentials{password}));
  }

  vexa::sys::SessionStatus status() const { return session->status->get(); }

  bool wait_status(vexa::sys::SessionStatus::Kind kind) {
    return SshServerFixture::wait_until([&] { return status().kind == kind; });
  }
  // Drains like the UI does at each frame, until `text` has arrived.
  bool wait_output(const std::string& text) {
    return SshServerFixture::wait_until([&] {
      drain();
      return output.find(text) != std::string::npos;
    });
  }
  void drain() {
    while (auto chunk = session->output.try_recv()) output.append(chunk->begin(), chunk->end());
  }
  void send(const std::string& text) { ASSERT_TRUE(ssh::send_ssh_input(*session, bytes(text))); }
};

}  // namespace ssh_test
