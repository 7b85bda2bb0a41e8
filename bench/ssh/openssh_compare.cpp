// Client CPU per MiB of shell output against OpenSSH's own client, in the same run, against the
// same sshd (loopback, one cipher pinned on the server so both clients use it): a remote `cat`
// of a text file on a pseudo-terminal. Ours is the SSH worker thread (the transport: socket,
// decryption, the channel, the hand-off to the output queue); the UI thread's terminal feed is
// not a client cost OpenSSH has, and is measured by bench_ssh. OpenSSH's figure is the `ssh`
// process's user and system time, less what the same login with an empty `cat` costs.
// The ratio is OpenSSH's CPU per MiB over ours: above 1 means ours spends less.
#include <libssh/libssh.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "bench/common/cpu_time.hpp"
#include "ssh/host_key.hpp"
#include "ssh/session.hpp"
#include "ssh/trust_store.hpp"
#include "support/sshd_fixture.hpp"
#include "vt/drain.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kCipher = "chacha20-poly1305@openssh.com";
constexpr int kRuns = 5;

const std::uint64_t kMiB = [] {
  const char* mib = std::getenv("VEXA_BENCH_SSH_MIB");
  return mib ? std::strtoull(mib, nullptr, 10) : 64ull;
}();

// Printable lines of 99 characters and a newline.
std::uint64_t write_text_file(const fs::path& path, std::uint64_t bytes) {
  std::ofstream out(path, std::ios::binary);
  std::string line;
  for (int i = 0; i < 99; ++i) line.push_back(static_cast<char>('!' + (i * 7) % 90));
  line.push_back('\n');
  std::uint64_t lines = bytes / line.size();
  for (std::uint64_t i = 0; i < lines; ++i) out << line;
  return lines;
}

double seconds(const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) * 1e-6; }

// Runs OpenSSH's client; its CPU seconds (user + system), or a negative number on failure.
double openssh_cpu(const ssh_test::SshdFixture& sshd, const std::string& command) {
  std::vector<std::string> args{"ssh", "-tt", "-F", "/dev/null", "-c", kCipher,
                                "-i", sshd.user_key("ed25519").string(),
                                "-o", "StrictHostKeyChecking=no", "-o", "UserKnownHostsFile=/dev/null",
                                "-o", "LogLevel=ERROR", "-o", "BatchMode=yes",
                                "-p", std::to_string(sshd.port()), sshd.user() + "@127.0.0.1", command};
  std::fflush(stdout);  // the child must not print our buffered lines again
  pid_t pid = ::fork();
  if (pid == 0) {
    std::freopen("/dev/null", "r", stdin);
    std::freopen("/dev/null", "w", stdout);
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execvp("ssh", argv.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

std::unique_ptr<ssh::SshSession> connect(const ssh_test::SshdFixture& sshd, const fs::path& store) {
  ssh_key key = nullptr;
  if (ssh_pki_import_pubkey_file(sshd.host_public_key("ed25519").c_str(), &key) != SSH_OK) return nullptr;
  auto identity = ssh::host_key_identity(key);
  ssh_key_free(key);
  if (!ssh::trust_host_key(store, "127.0.0.1", sshd.port(), identity)) return nullptr;
  auto session = ssh::start_ssh_session(ssh::SshTarget{"127.0.0.1", sshd.port(), sshd.user(),
                                                       ssh::KeyFileCredentials{sshd.user_key("ed25519"), {}}, store});
  if (!session) return nullptr;
  auto deadline = Clock::now() + std::chrono::seconds(20);
  while ((*session)->status->get().kind == vexa::sys::SessionStatus::Kind::Connecting && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  if (!(*session)->status->get().live()) return nullptr;
  return std::move(*session);
}

// Our worker's CPU seconds while the shell prints `expected` bytes; negative on failure.
double our_cpu(ssh::SshSession& session, const std::string& command, std::uint64_t expected) {
  std::uint64_t received = 0;
  auto source = [&]() {
    auto chunk = session.output.try_recv();
    if (chunk) received += chunk->size();
    return chunk;
  };
  // Let the login's own output (prompt) arrive and be drained first.
  for (int i = 0; i < 50; ++i) {
    vt::drain_output(source, *session.terminal);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  received = 0;
  const double before = bench_common::named_thread_cpu_seconds("remote-ssh");
  std::string line = command + "\r";
  if (!ssh::send_ssh_input(session, {reinterpret_cast<const std::uint8_t*>(line.data()), line.size()})) return -1;
  auto last_progress = Clock::now();
  std::uint64_t last = 0;
  while (received < expected) {
    if (!vt::drain_output(source, *session.terminal)) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (received != last) {
      last = received;
      last_progress = Clock::now();
    } else if (Clock::now() - last_progress > std::chrono::seconds(30)) {
      return -1;
    }
  }
  return bench_common::named_thread_cpu_seconds("remote-ssh") - before;
}

}  // namespace

int main() {
  std::unique_ptr<ssh_test::SshdFixture> sshd;
  try {
    sshd = std::make_unique<ssh_test::SshdFixture>(
        std::vector<std::string>{std::string("Ciphers ") + kCipher, "HostKeyAlgorithms ssh-ed25519"});
  } catch (const std::exception& e) {
    std::printf("sshd did not start: %s\n", e.what());
    return 1;
  }
  const fs::path file = sshd->dir() / "output.txt";
  const std::uint64_t lines = write_text_file(file, kMiB << 20);
  const std::uint64_t bytes = lines * 100;
  // On the terminal every newline becomes CR LF.
  const std::uint64_t shown = bytes + lines;
  const double mib = static_cast<double>(shown) / (1 << 20);
  const std::string cat = "cat " + file.string();

  const fs::path store = sshd->dir() / "known-hosts.json";
  auto session = connect(*sshd, store);
  if (!session) {
    std::printf("our client could not log in to sshd\n");
    return 1;
  }
  double theirs = 1e300, ours = 1e300;
  for (int run = 0; run < kRuns; ++run) {
    double login = openssh_cpu(*sshd, "cat /dev/null");
    double full = openssh_cpu(*sshd, cat);
    double mine = our_cpu(*session, cat, shown);
    if (login < 0 || full < 0 || mine < 0) {
      std::printf("run %d failed (openssh login %.3f, cat %.3f, ours %.3f)\n", run, login, full, mine);
      return 1;
    }
    std::printf("run %d: openssh %.3f s (login %.3f s), ours %.3f s for %.1f MiB\n", run, full - login, login, mine, mib);
    theirs = std::min(theirs, full - login);
    ours = std::min(ours, mine);
  }
  const double theirs_ms = theirs * 1000 / mib, ours_ms = ours * 1000 / mib;
  std::printf("BENCH ssh_openssh_client_cpu %.3f ms/MiB\n", theirs_ms);
  std::printf("BENCH ssh_client_cpu %.3f ms/MiB ratio %.2f vs openssh\n", ours_ms, theirs_ms / ours_ms);
  return 0;
}
