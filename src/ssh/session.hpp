#pragma once
// The SSH terminal session: a "remote-ssh" worker thread owns the connection; the UI thread
// keeps this handle, drains shell output from it and sends input through it. Dropping the
// handle closes the input queue and the output queue's receiving end; the worker notices,
// disconnects and ends on its own (it is never joined).
#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/sys/cell.hpp"
#include "platform/sys/channel.hpp"
#include "platform/sys/secret_prompt.hpp"
#include "platform/sys/session_status.hpp"
#include "ssh/credentials.hpp"
#include "ssh/input.hpp"
#include "ssh/trust_store.hpp"
#include "ssh/wakeup.hpp"
#include "vt/terminal_screen.hpp"

namespace ssh {

inline constexpr std::size_t kOutputQueueCapacity = 128;

using OutputChunk = std::vector<std::uint8_t>;

// A refused server key as the worker saw it: the host and port it contacted, with the verdict
// on the key. Trust and forget act on exactly this host and port; the profile may have been
// edited since (here or by another replica), and its new target never saw this key.
// What the user's own OpenSSH known_hosts says of a key this application does not trust yet:
// evidence for the person deciding, never trust by itself.
enum class OpenSshEvidence { NotListed, SameKey, DifferentKey };

struct HostKeySeen {
  std::string host;
  std::uint16_t port = 0;
  HostKeyVerdict verdict;
  OpenSshEvidence openssh = OpenSshEvidence::NotListed;
  bool operator==(const HostKeySeen&) const = default;
};
using VerdictCell = vexa::sys::SharedCell<std::optional<HostKeySeen>>;

struct SshTarget {
  std::string host;  // as saved in the profile; also the trust store's key
  std::uint16_t port = 22;
  std::string user;
  SshCredentials credentials;
  std::filesystem::path store_path;
  // The user's OpenSSH known_hosts, read (never written) for evidence about an untrusted key;
  // empty: not consulted.
  std::filesystem::path openssh_known_hosts{};
  std::uint16_t columns = 80;
  std::uint16_t rows = 24;
  // A connection with no traffic either way for this long is closed.
  std::chrono::milliseconds idle_timeout = std::chrono::hours(1);
  // The keyring holds what the person asked to remember under the profile's id and the host.
  // Off, it is neither read nor written (tests without a private keyring leave it off).
  std::string profile_id{};
  bool use_keyring = false;
};

class SshSession {
 public:
  SshSession();
  ~SshSession();
  SshSession(const SshSession&) = delete;
  SshSession& operator=(const SshSession&) = delete;

  // Fed from `output` on the UI thread only (vt::drain_output at the start of each frame).
  std::unique_ptr<vt::TerminalScreen> terminal;
  vexa::sys::StatusCell status = vexa::sys::make_status_cell();
  VerdictCell verdict = vexa::sys::make_cell<std::optional<HostKeySeen>>();
  // Worker → UI: shell output (standard output and error alike), in order.
  vexa::sys::Receiver<OutputChunk> output;
  // UI → worker; the UI holds the only sender, so dropping it closes the queue.
  vexa::sys::Sender<SshInput> input;
  // Rings the worker's event loop after every queued message and when the handle goes away.
  std::shared_ptr<Wakeup> wake;
  // Worker → UI: a password, passphrase or keyboard-interactive question waiting for the person.
  vexa::sys::SecretPromptHandle prompts;
};

// Starts the "remote-ssh" worker; the error is the system's text when no thread can be made.
std::expected<std::unique_ptr<SshSession>, std::string> start_ssh_session(SshTarget target);

// A copy of what the worker stored when it refused the server's key.
std::optional<HostKeySeen> ssh_host_key_seen(const SshSession& session);
// Its verdict alone.
std::optional<HostKeyVerdict> ssh_verdict(const SshSession& session);

}  // namespace ssh
