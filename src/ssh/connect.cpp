#include "ssh/connect.hpp"

#include <fmt/format.h>

#include "ssh/host_key.hpp"

namespace ssh {

namespace {

constexpr long kIdleSeconds = 3600;

Step configure(ssh_session session, const SshTarget& target) {
  const unsigned int port = target.port;
  const long timeout = kIdleSeconds;
  bool process_config = false;
  // A terminal sends keystrokes one small packet at a time; coalescing them adds latency.
  const int nodelay = 1;
  // Host first: libssh would take a "user@" prefix from it, the explicit user wins after.
  // The user's OpenSSH files must not redirect the host or reorder host-key preferences: the
  // trust decision is ours alone and keyed by the profile's host.
  if (ssh_options_set(session, SSH_OPTIONS_HOST, target.host.c_str()) < 0 ||
      ssh_options_set(session, SSH_OPTIONS_PORT, &port) < 0 ||
      ssh_options_set(session, SSH_OPTIONS_USER, target.user.c_str()) < 0 ||
      ssh_options_set(session, SSH_OPTIONS_TIMEOUT, &timeout) < 0 ||
      ssh_options_set(session, SSH_OPTIONS_PROCESS_CONFIG, &process_config) < 0 ||
      ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null") < 0 ||
      ssh_options_set(session, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") < 0 ||
      ssh_options_set(session, SSH_OPTIONS_NODELAY, &nodelay) < 0) {
    return std::unexpected("connect: " + library_error(session));
  }
  return {};
}

std::expected<HostKeyVerdict, std::string> check_server_key(ssh_session session,
                                                            const SshTarget& target) {
  ssh_key key = nullptr;
  if (ssh_get_server_publickey(session, &key) != SSH_OK) key = nullptr;
  auto verdict = judge_server_key(key, target);
  ssh_key_free(key);
  return verdict;
}

}  // namespace

std::string library_error(ssh_session session) {
  return ssh_get_error(session);
}

std::expected<HostKeyVerdict, std::string> judge_server_key(ssh_key key, const SshTarget& target) {
  // A server without a key is a broken handshake, not a trust decision: it gets no verdict.
  if (!key) return std::unexpected(std::string(kNoServerKey));
  return verify_host_key(load_store(target.store_path), target.host, target.port,
                         host_key_identity(key));
}

static OpenSshEvidence openssh_evidence(ssh_session session, const SshTarget& target) {
  if (target.openssh_known_hosts.empty()) return OpenSshEvidence::NotListed;
  // libssh reads the file (hashed names included) and compares the session's server key; it
  // writes nothing. The session's own known-hosts setting goes back to nothing afterwards.
  if (ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, target.openssh_known_hosts.c_str()) < 0) {
    return OpenSshEvidence::NotListed;
  }
  enum ssh_known_hosts_e state = ssh_session_is_known_server(session);
  ssh_options_set(session, SSH_OPTIONS_KNOWNHOSTS, "/dev/null");
  switch (state) {
    case SSH_KNOWN_HOSTS_OK: return OpenSshEvidence::SameKey;
    case SSH_KNOWN_HOSTS_CHANGED:
    case SSH_KNOWN_HOSTS_OTHER: return OpenSshEvidence::DifferentKey;
    default: return OpenSshEvidence::NotListed;
  }
}

Step connect_and_check(ssh_session session, const SshTarget& target, const VerdictCell& verdict) {
  if (auto configured = configure(session, target); !configured) return configured;
  if (ssh_connect(session) != SSH_OK) {
    return std::unexpected("connect: " + library_error(session));
  }
  auto observed = check_server_key(session, target);
  if (!observed) {
    say_goodbye(session);
    return std::unexpected(observed.error());
  }
  if (std::holds_alternative<Trusted>(*observed)) return {};
  verdict->set(HostKeySeen{target.host, target.port, *observed, openssh_evidence(session, target)});
  say_goodbye(session);
  return std::unexpected(verdict_message(*observed, target.host, target.port));
}

std::expected<ChannelPtr, std::string> open_shell(ssh_session session, const SshTarget& target) {
  ChannelPtr channel(ssh_channel_new(session));
  if (!channel) return std::unexpected(library_error(session));
  if (ssh_channel_open_session(channel.get()) != SSH_OK ||
      ssh_channel_request_pty_size(channel.get(), "xterm-256color", target.columns, target.rows) !=
          SSH_OK ||
      ssh_channel_request_shell(channel.get()) != SSH_OK) {
    return std::unexpected(library_error(session));
  }
  return channel;
}

void say_goodbye(ssh_session session) {
  if (!ssh_is_connected(session)) return;
  // libssh writes a packet at once only when its own poll has seen the socket writable since
  // its last write, and ssh_disconnect closes the socket right after queueing its message.
  // Two short polls flush what is queued and leave the socket marked writable, so the
  // disconnect message really leaves instead of dying in the buffer. Each returns as soon as
  // the socket is writable; the limit only matters on a loaded machine.
  if (ssh_event event = ssh_event_new()) {
    if (ssh_event_add_session(event, session) == SSH_OK) {
      ssh_event_dopoll(event, 50);
      ssh_event_dopoll(event, 50);
      ssh_event_remove_session(event, session);
    }
    ssh_event_free(event);
  }
  ssh_disconnect(session);
}

}  // namespace ssh
