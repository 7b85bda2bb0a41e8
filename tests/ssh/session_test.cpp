// The SSH worker against the in-process test server.
#include "ssh/session.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <fstream>

#include "ssh/host_key.hpp"
#include "ssh/screen_text.hpp"
#include "ssh/test_client.hpp"
#include "ssh/test_env.hpp"
#include "support/ssh_server_fixture.hpp"
#include "vt/drain.hpp"

namespace {

using ssh_test::bytes;
using ssh_test::Client;
using ssh_test::identity_of;
using ssh_test::KeyKind;
using ssh_test::KeyPair;
using ssh_test::options;
using ssh_test::ServerOptions;
using ssh_test::SshServerFixture;
using Status = vexa::sys::SessionStatus;

// For every host key type, an unpinned server key fails the session with NeedsTrust before any
// credential is sent, and no known-hosts store is created.
TEST(SshSession, UnpinnedKeyIsRefusedBeforeAnyAuthentication) {
  for (KeyKind kind : {KeyKind::Ed25519, KeyKind::Ecdsa, KeyKind::Rsa}) {
    SshServerFixture server(options([&](ServerOptions& o) { o.host_key = kind; }));
    Client client;
    client.start_password(server);
    ASSERT_TRUE(client.wait_status(Status::Kind::Failed));
    const ssh::HostKeyIdentity observed = identity_of(*server.host_key());
    EXPECT_EQ(client.status().text,
              fmt::format("SSH host key for 127.0.0.1:{} needs explicit trust: {} {}",
                          server.port(), observed.algorithm, observed.fingerprint));
    // The typed verdict carries the same algorithm and fingerprint that the status text quotes.
    EXPECT_EQ(ssh::ssh_verdict(*client.session), ssh::HostKeyVerdict(ssh::NeedsTrust{observed}));
    EXPECT_EQ(server.auth_attempts(), 0);
    EXPECT_FALSE(std::filesystem::exists(client.store)) << "a connection never pins";
  }
}

TEST(SshSession, PinnedKeyConnectsWithATerminal) {
  SshServerFixture server(options([&](ServerOptions& o) { o.greeting = "welcome$ "; }));
  Client client;
  client.pin(server, *server.host_key());
  client.start_password(server);
  ASSERT_TRUE(client.wait_status(Status::Kind::Connected)) << client.status().text;
  ASSERT_TRUE(client.wait_output("welcome$ "));
  // An empty verdict after connecting means that no host-key problem was recorded.
  EXPECT_FALSE(ssh::ssh_verdict(*client.session));
  const ssh_test::PtyRequest pty = server.last_pty();
  // These are the terminal type and the 80 by 24 size requested when no other size is set.
  EXPECT_EQ(pty.term, "xterm-256color");
  EXPECT_EQ(pty.columns, 80);
  EXPECT_EQ(pty.rows, 24);
}

TEST(SshSession, ChangedKeyIsRefused) {
  SshServerFixture server;
  Client client;
  const auto pinned = server.host_key();
  client.pin(server, *pinned);
  // The pin taken before the replacement now names the old key, so the status quotes both the
  // expected and the received identity.
  server.replace_host_key();
  client.start_password(server);
  ASSERT_TRUE(client.wait_status(Status::Kind::Failed));
  const auto expected = identity_of(*pinned);
  const auto observed = identity_of(*server.host_key());
  EXPECT_EQ(client.status().text,
            fmt::format("SSH host key changed for 127.0.0.1:{}. Expected {} {}; received {} {}. "
                        "Connection blocked.",
                        server.port(), expected.algorithm, expected.fingerprint, observed.algorithm,
                        observed.fingerprint));
  EXPECT_EQ(ssh::ssh_verdict(*client.session),
            ssh::HostKeyVerdict(ssh::Changed{expected, observed}));
  EXPECT_EQ(server.auth_attempts(), 0);
}

TEST(SshSession, UnreadableStoreRefusesTheConnection) {
  SshServerFixture server;
  Client client;
  client.pin(server, *server.host_key());
  ::chmod(client.store.c_str(), 0644);
  // pin has just written the store; at mode 0644 it is readable by group and others, and the
  // session refuses it rather than trusting its pins.
  client.start_password(server);
  ASSERT_TRUE(client.wait_status(Status::Kind::Failed));
  const std::string reason = "SSH host-key store must not be accessible to group or other users";
  EXPECT_EQ(client.status().text, "SSH host-key store is unavailable: " + reason);
  EXPECT_EQ(ssh::ssh_verdict(*client.session), ssh::HostKeyVerdict(ssh::StoreUnavailable{reason}));
  EXPECT_EQ(server.auth_attempts(), 0);
}

TEST(SshSession, ConnectFailureNamesTheLibraryError) {
  std::uint16_t closed_port = 0;
  {
    // The fixture is created and destroyed in its own scope, leaving a port whose server has just
    // gone.
    SshServerFixture gone;
    closed_port = gone.port();
  }
  Client client;
  client.start(ssh::SshTarget{"127.0.0.1", closed_port, "tester", ssh::PasswordCredentials{"x"},
                              client.store});
  ASSERT_TRUE(client.wait_status(Status::Kind::Failed));
  // Only the prefix is fixed; the rest of the text comes from the library.
  EXPECT_EQ(client.status().text.rfind("connect: ", 0), 0u) << client.status().text;
  // No verdict, since the failure came before any host key was received.
  EXPECT_FALSE(ssh::ssh_verdict(*client.session));
}

// A peer that completes TCP but never says a word, then resets: the worker is stuck in the
// handshake while input is queued, so that input can only be lost, never delivered.
TEST(SshSession, InputQueuedForAWorkerThatFailsIsReportedLost) {
  int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  // sin_port stays 0 from the zero initialisation, so bind chooses a free port, which getsockname
  // then reads back into address.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 4), 0);
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);

  Client client;
  client.start(ssh::SshTarget{"127.0.0.1", ntohs(address.sin_port), "tester",
                              ssh::PasswordCredentials{"x"}, client.store});
  // A tracked send returns a ticket; while the worker is still in the handshake, the bytes can
  // only wait.
  auto ticket = *ssh::send_ssh_input_tracked(*client.session, bytes("never written"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(client.status().kind, Status::Kind::Connecting);
  EXPECT_EQ(ssh::poll_delivery(ticket).kind, ssh::DeliveryState::Kind::Waiting);

  ::close(listener);  // resets the connection nobody accepted
  // Closing the listener drops the connection that was never accepted. The worker's connect then
  // fails, and the queued input turns WorkerLost instead of staying Waiting.
  ASSERT_TRUE(client.wait_status(Status::Kind::Failed));
  EXPECT_EQ(client.status().text.rfind("connect: ", 0), 0u) << client.status().text;
  EXPECT_TRUE(SshServerFixture::wait_until(
      [&] { return ssh::poll_delivery(ticket).kind == ssh::DeliveryState::Kind::WorkerLost; }));
  // After the failure, plain sends are refused with the closed-channel error.
  EXPECT_EQ(ssh::send_ssh_input(*client.session, bytes("x")).error(),
            "SSH session input channel is closed");
}

// Dropped while the handshake is still under way: the worker finishes the key exchange (the
// library cannot be interrupted there), then says goodbye instead of logging in.
TEST(SshSession, DroppedWhileConnectingNeverAuthenticates) {
  ssh_test::TempDir keys;
  auto authorized = KeyPair::shared(KeyKind::Ed25519);
  authorized->write_private(keys / "id");
  const struct {
    const char* name;
    ssh::SshCredentials credentials;
  } cases[] = {
      {"password", ssh::PasswordCredentials{"correct horse"}},
      {"key file", ssh::KeyFileCredentials{keys / "id", std::nullopt}},
  };
  for (const auto& c : cases) {
    SshServerFixture server(options([&](ServerOptions& o) {
      o.authorized_key = authorized;
      // The server waits 600 ms before its handshake, which leaves time to drop the handle while
      // the status still reads Connecting.
      o.hold_before_handshake = std::chrono::milliseconds(600);
    }));
    Client client;
    client.pin(server, *server.host_key());
    client.start(client.target(server, c.credentials));
    // One counted connection proves that TCP is up before the handle goes.
    ASSERT_TRUE(SshServerFixture::wait_until([&] { return server.connections() == 1; }));
    EXPECT_EQ(client.status().kind, Status::Kind::Connecting) << c.name;
    client.session.reset();
    // last_end is the server's account of how the connection ended, and stays empty until then.
    ASSERT_TRUE(SshServerFixture::wait_until([&] { return !server.last_end().empty(); }))
        << c.name;
    EXPECT_EQ(server.auth_attempts(), 0) << c.name;
    EXPECT_EQ(server.shells(), 0) << c.name;
    // The goodbye says why: reason 11, disconnected by application.
    EXPECT_TRUE(server.last_end().starts_with("Received SSH_MSG_DISCONNECT: 11:"))
        << c.name << ": " << server.last_end();
  }
}

TEST(SshSession, RejectedPasswordFails) {
  SshServerFixture server;
  Client client;
  client.pin(server, *server.host_key());
  client.start_password(server, "wrong");
  ASSERT_TRUE(client.wait_status(Status::Kind::Failed));
  EXPECT_EQ(client.status().text, "Authentication failed");
  // Only the password method is tried: one refused attempt fails the session, and no shell is
  // opened.
  EXPECT_EQ(server.auth_attempts(), 1) << "one method, no fallback";
  EXPECT_EQ(server.shells(), 0);
}

TEST(SshSession, KeyFileAuthentication) {
  ssh_test::TempDir keys;
  auto authorized = KeyPair::shared(KeyKind::Ed25519);
  SshServerFixture server(options([&](ServerOptions& o) { o.authorized_key = authorized; }));
  authorized->write_private(keys / "plain");
  // plain has no passphrase and locked needs one. stranger is a valid key that the server does not
  // authorize, so it reaches authentication and is refused there.
  authorized->write_private(keys / "locked", std::string("open sesame"));
  KeyPair::shared(KeyKind::Ecdsa)->write_private(keys / "stranger");
  const std::string wrong_passphrase =
      "cannot decode the private key (wrong passphrase or unsupported format)";
  struct Case {
    std::string file;
    std::optional<std::string> passphrase;
    std::string failure;  // empty: connects
  } cases[] = {
      {"plain", std::nullopt, ""},
      {"plain", "ignored for a plain key", ""},
      {"locked", "open sesame", ""},
      {"locked", "guess", "load key {}: " + wrong_passphrase},
      {"missing", std::nullopt, "load key {}: No such file or directory"},
      {"stranger", std::nullopt, "Authentication failed"},
  };
  for (const Case& c : cases) {
    Client client;
    client.pin(server, *server.host_key());
    const auto path = keys / c.file;
    client.start(client.target(server, ssh::KeyFileCredentials{path, c.passphrase}));
    if (c.failure.empty()) {
      EXPECT_TRUE(client.wait_status(Status::Kind::Connected))
          << c.file << ": " << client.status().text;
    } else {
      ASSERT_TRUE(client.wait_status(Status::Kind::Failed)) << c.file;
      // The {} in each failure is filled with the full path. fmt::runtime is needed because the
      // format is a runtime std::string, which the compile-time checked overload does not accept.
      EXPECT_EQ(client.status().text, fmt::format(fmt::runtime(c.failure), path.string()));
    }
  }
}

TEST(SshSession, KeyTypesLogIn) {
  ssh_test::TempDir keys;
  // Each type appears once as the host key; the client keys are ecdsa and ed25519, in mixed pairs.
  const std::pair<KeyKind, KeyKind> cases[] = {{KeyKind::Ecdsa, KeyKind::Ecdsa},
                                               {KeyKind::Rsa, KeyKind::Ed25519},
                                               {KeyKind::Ed25519, KeyKind::Ecdsa}};
  for (auto [host, kind] : cases) {
    auto authorized = KeyPair::shared(kind);
    SshServerFixture server(options([&](ServerOptions& o) {
      o.host_key = host;
      o.authorized_key = authorized;
    }));
    // The same id file is overwritten in each round with that round's authorized key.
    authorized->write_private(keys / "id");
    Client client;
    client.pin(server, *server.host_key());
    client.start(client.target(server, ssh::KeyFileCredentials{keys / "id", std::nullopt}));
    EXPECT_TRUE(client.wait_status(Status::Kind::Connected))
        << static_cast<int>(kind) << ": " << client.status().text;
  }
}

TEST(SshSession, LockedKeyIsReadOnlyAfterTheServerKeyIsTrusted) {
  ssh_test::TempDir keys;
  KeyPair::shared(KeyKind::Ed25519)->write_private(keys / "locked", std::string("pw"));
  SshServerFixture server;
  Client client;
  // There is no pin and no passphrase. The failure is the host-key one, not a key-load error, so
  // the locked key was not read before trust.
  client.start(client.target(server, ssh::KeyFileCredentials{keys / "locked", std::nullopt}));
  ASSERT_TRUE(client.wait_status(Status::Kind::Failed));
  EXPECT_EQ(client.status().text.rfind("SSH host key for", 0), 0u) << client.status().text;
}

TEST(SshSession, StandardErrorReachesTheTerminal) {
  SshServerFixture server(options([&](ServerOptions& o) { o.echo = false; }));
  Client client;
  client.pin(server, *server.host_key());
  client.start_password(server);
  ASSERT_TRUE(client.wait_status(Status::Kind::Connected));
  // With echo off, the only text on screen is what the err command writes.
  client.send("err something broke\r");
  // Through the terminal, the way the UI drains it at the start of a frame.
  EXPECT_TRUE(SshServerFixture::wait_until([&] {
    // Moves queued output into the terminal, which the screen text is then read from.
    vt::drain_output(client.session->output, *client.session->terminal);
    return ssh_test::screen_text(*client.session->terminal).starts_with("something broke\n");
  })) << ssh_test::screen_text(*client.session->terminal);
  EXPECT_EQ(client.session->terminal->width(), 80u);
  EXPECT_EQ(client.session->terminal->height(), 24u);
}

TEST(SshSession, RemoteEndLeadsToEnded) {
  // Both commands end the remote side, and each must lead to Ended rather than Failed.
  for (const char* command : {"exit\r", "close\r"}) {
    SshServerFixture server(options([&](ServerOptions& o) { o.echo = false; }));
    Client client;
    client.pin(server, *server.host_key());
    client.start_password(server);
    ASSERT_TRUE(client.wait_status(Status::Kind::Connected));
    client.send(command);
    EXPECT_TRUE(client.wait_status(Status::Kind::Ended)) << command;
    // Once the worker is gone, input is refused as closed.
    EXPECT_TRUE(SshServerFixture::wait_until([&] {
      auto sent = ssh::send_ssh_input(*client.session, bytes("late"));
      return !sent && sent.error() == "SSH session input channel is closed";
    })) << command;
  }
}

TEST(SshSession, InputArrivesInOrderAndIsAcknowledged) {
  SshServerFixture server;
  Client client;
  client.pin(server, *server.host_key());
  client.start_password(server);
  ASSERT_TRUE(client.wait_status(Status::Kind::Connected));
  std::vector<ssh::DeliveryTicket> tickets;
  std::string expected;
  for (int i = 0; i < 200; ++i) {
    const std::string piece = "<" + std::to_string(i) + ">";
    expected += piece;
    // Every third piece (i = 0, 3, ..., 198, so 67 of the 200) goes out tracked, and the rest go
    // plainly, all through the same ordered stream.
    if (i % 3 == 0) {
      tickets.push_back(*ssh::send_ssh_input_tracked(*client.session, bytes(piece)));
    } else {
      client.send(piece);
    }
  }
  // Drain as the UI does every frame: the echoes would otherwise fill the output queue and,
  // by design, hold the worker (and the input behind it) until there is room.
  ASSERT_TRUE(SshServerFixture::wait_until([&] {
    client.drain();
    return server.received() == expected;
  })) << server.received();
  // Each tracked piece must reach Acknowledged once the server has it.
  for (auto& ticket : tickets) {
    EXPECT_TRUE(SshServerFixture::wait_until(
        [&] { return ssh::poll_delivery(ticket).kind == ssh::DeliveryState::Kind::Acknowledged; }));
  }
  EXPECT_TRUE(client.wait_output(expected)) << "the server echoes what it got";
}

// The worker's thread id, found by its name once it is the only one: workers of earlier tests
// in this process end on their own, shortly after their handles went away.
pid_t worker_thread() {
  pid_t found = -1;
  SshServerFixture::wait_until([&] {
    std::vector<pid_t> workers;
    // Each thread of the process is a directory under /proc/self/task, named by its id, with its
    // thread name in comm.
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      std::string name;
      std::getline(std::ifstream(task.path() / "comm"), name);
      if (name == "remote-ssh")
        workers.push_back(static_cast<pid_t>(std::stol(task.path().filename())));
    }
    // Two or more workers means that an earlier test's worker is still ending, so the loop keeps
    // waiting; found stays -1 if it never settles.
    found = workers.size() == 1 ? workers.front() : -1;
    return found > 0;
  });
  return found;
}

// True once the worker is held by a full output queue. A full queue alone is not enough: the
// worker may have queued the last chunk and be waiting in its poll with nothing more to deliver,
// and then it still takes input. Only with one more chunk in hand does it wait for room, parked
// in a futex wait; nothing else parks it there while output is pending.
bool worker_waits_for_room(const ssh::SshSession& session, pid_t worker) {
  if (session.output.len() != ssh::kOutputQueueCapacity) return false;
  std::string call;
  // The first field of /proc/<tid>/syscall is the number of the call the thread is blocked in.
  std::ifstream(fmt::format("/proc/self/task/{}/syscall", worker)) >> call;
  return call == std::to_string(SYS_futex);
}

TEST(SshSession, FloodWhileNothingDrainsLosesNoByte) {
  // 24 << 20 is 25,165,824 bytes, far more than the output queue holds.
  constexpr std::uint64_t kTotal = 24 << 20;
  SshServerFixture server(options([&](ServerOptions& o) { o.echo = false; }));
  Client client;
  client.pin(server, *server.host_key());
  client.start_password(server);
  ASSERT_TRUE(client.wait_status(Status::Kind::Connected));
  // flood makes the server send that many bytes, which are compared below against flood_byte at
  // each offset.
  client.send(fmt::format("flood {}\r", kTotal));

  // Nobody drains: the worker stops at 128 chunks and, waiting for room, no longer reads its
  // input either.
  const auto patient = std::chrono::seconds(60);  // sanitizer builds on a busy machine
  const pid_t worker = worker_thread();
  ASSERT_GT(worker, 0);
  ASSERT_TRUE(SshServerFixture::wait_until(
      [&] { return worker_waits_for_room(*client.session, worker); }, patient));
  auto ticket = *ssh::send_ssh_input_tracked(*client.session, bytes("first\r"));
  // The tracked send and 255 single bytes are all accepted into the input side while the worker is
  // parked; the next send is refused as busy.
  for (int i = 1; i < 256; ++i) client.send("x");
  const auto refused = ssh::send_ssh_input(*client.session, bytes("y"));
  ASSERT_FALSE(refused) << "the worker took input while it should wait for room";
  EXPECT_EQ(refused.error(), "SSH input is busy; wait for the remote session to catch up");
  // Still Waiting, because the parked worker reads no input.
  EXPECT_EQ(ssh::poll_delivery(ticket).kind, ssh::DeliveryState::Kind::Waiting);
  EXPECT_EQ(client.session->output.len(), ssh::kOutputQueueCapacity);

  std::uint64_t offset = 0;
  std::uint64_t mismatches = 0;
  ASSERT_TRUE(SshServerFixture::wait_until(
      [&] {
        while (auto chunk = client.session->output.try_recv()) {
          // Mismatches are counted rather than asserted per byte, so a corrupted stream gives one
          // failure and not millions.
          for (std::uint8_t byte : *chunk) mismatches += byte != ssh_test::flood_byte(offset++);
        }
        return offset >= kTotal;
      },
      patient));
  EXPECT_EQ(offset, kTotal);
  EXPECT_EQ(mismatches, 0u);
  EXPECT_TRUE(SshServerFixture::wait_until(
      [&] { return ssh::poll_delivery(ticket).kind == ssh::DeliveryState::Kind::Acknowledged; },
      patient));
  // The server must see the flood command, then "first\r", then the 255 x's; the refused y is
  // absent.
  const std::string typed = fmt::format("flood {}\rfirst\r{}", kTotal, std::string(255, 'x'));
  EXPECT_TRUE(SshServerFixture::wait_until([&] { return server.received() == typed; }, patient));
}

// Bursts of output end with their last packet decoded inside the library by whichever call
// happened to read the socket; it must still reach the queue, and input typed afterwards, while
// the remote is silent, must still leave rather than wait for the remote to speak.
TEST(SshSession, RepeatedBurstsArriveWholeAndLaterInputFlows) {
  SshServerFixture server(options([&](ServerOptions& o) { o.echo = false; }));
  Client client;
  client.pin(server, *server.host_key());
  client.start_password(server);
  ASSERT_TRUE(client.wait_status(Status::Kind::Connected));
  for (int round = 1; round <= 3; ++round) {
    // 4,194,304 bytes per round, for three rounds; each round is drained fully before the next.
    client.send("flood 4194304\r");
    std::size_t total = 0;
    ASSERT_TRUE(SshServerFixture::wait_until([&] {
      while (auto chunk = client.session->output.try_recv()) total += chunk->size();
      return total == 4194304;
    })) << round
        << " got " << total << " server saw " << server.received().size()
        << " bytes of input, queue " << client.session->input.len();
    // The pause lets the remote fall silent, so the later input is sent while nothing is arriving.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  client.send("err typed later\r");
  EXPECT_TRUE(client.wait_output("typed later")) << "input stuck in the library's buffer";
}

TEST(SshSession, DroppingTheHandleEndsTheRemoteShell) {
  SshServerFixture server;
  Client client;
  client.pin(server, *server.host_key());
  client.start_password(server);
  ASSERT_TRUE(client.wait_status(Status::Kind::Connected));
  // The status handle is copied out so that it can still be read after the session handle is
  // reset.
  auto status = client.session->status;
  client.session.reset();
  EXPECT_TRUE(
      SshServerFixture::wait_until([&] { return status->get().kind == Status::Kind::Ended; }));
}

TEST(SshSession, DroppingTheHandleReleasesAWorkerWaitingForRoom) {
  SshServerFixture server(options([&](ServerOptions& o) { o.echo = false; }));
  Client client;
  client.pin(server, *server.host_key());
  client.start_password(server);
  ASSERT_TRUE(client.wait_status(Status::Kind::Connected));
  // 67,108,864 bytes is enough to park the worker on a full queue before the handle is dropped.
  client.send("flood 67108864\r");
  const pid_t worker = worker_thread();
  ASSERT_GT(worker, 0);
  ASSERT_TRUE(
      SshServerFixture::wait_until([&] { return worker_waits_for_room(*client.session, worker); }));
  auto status = client.session->status;
  client.session.reset();
  // Dropping the handle must reach Ended even while the worker waits for room; 60 s allows for
  // slow builds.
  EXPECT_TRUE(SshServerFixture::wait_until(
      [&] { return status->get().kind == Status::Kind::Ended; }, std::chrono::seconds(60)));
}

TEST(SshSession, ASignalOnTheWorkerDoesNotEndTheSession) {
  // A do-nothing handler for SIGUSR1 across the whole process. previous keeps the earlier action
  // so that it can be restored at the end.
  struct sigaction quiet {};
  quiet.sa_handler = [](int) {};  // no SA_RESTART: the worker's poll is interrupted
  struct sigaction previous {};
  ::sigaction(SIGUSR1, &quiet, &previous);
  SshServerFixture server;
  Client client;
  client.pin(server, *server.host_key());
  client.start_password(server);
  ASSERT_TRUE(client.wait_status(Status::Kind::Connected));
  std::this_thread::sleep_for(std::chrono::milliseconds(50));  // let it settle in its wait
  const pid_t worker = worker_thread();
  ASSERT_GT(worker, 0);
  ::syscall(SYS_tgkill, ::getpid(), worker, SIGUSR1);
  // The signal went to the worker thread alone through tgkill. Its interrupted poll must not end
  // the session: it stays Connected and still carries input both ways.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(client.status().kind, Status::Kind::Connected);
  client.send("still here\r");
  EXPECT_TRUE(client.wait_output("still here"));
  ::sigaction(SIGUSR1, &previous, nullptr);
}

TEST(SshSession, IdleConnectionIsClosed) {
  SshServerFixture server;
  Client client;
  client.pin(server, *server.host_key());
  auto target = client.target(server, ssh::PasswordCredentials{"correct horse"});
  // With a 300 ms idle timeout and nothing typed, the connected session ends by itself as Ended,
  // not Failed.
  target.idle_timeout = std::chrono::milliseconds(300);
  client.start(std::move(target));
  ASSERT_TRUE(client.wait_status(Status::Kind::Connected));
  EXPECT_TRUE(client.wait_status(Status::Kind::Ended));
}

}  // namespace
