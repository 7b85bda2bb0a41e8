/*
 * Builds the UI-thread handle for an SSH session and starts the detached worker that owns the
 * connection. Two bounded queues are made: the handle keeps the output receiver and the input
 * sender, and a shared WorkerLink takes the other ends with the target, status, verdict, wake-up
 * and prompt channel. The handle's destructor closes its queue ends and rings the wake-up so the
 * worker notices and ends.
 */
#include "ssh/session.hpp"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/sys/thread.hpp"
#include "ssh/worker.hpp"

namespace ssh {

SshSession::SshSession() = default;

// Input is closed first so the worker's dropped() check sees it; the notify then rouses the event
// loop instead of leaving it asleep until its timeout.
SshSession::~SshSession() {
  input.reset();
  output.close();
  if (wake) wake->notify();
}

std::expected<std::unique_ptr<SshSession>, std::string> start_ssh_session(SshTarget target) {
  auto session = std::make_unique<SshSession>();
  session->terminal = std::make_unique<vt::TerminalScreen>(target.columns, target.rows);
  session->wake = std::make_shared<Wakeup>();
  // Fails before any thread exists, so nothing has to be stopped.
  if (!session->wake->valid()) return std::unexpected(std::string(std::strerror(errno)));
  auto output = vexa::sys::bounded<OutputChunk>(kOutputQueueCapacity);
  auto input = vexa::sys::bounded<SshInput>(kInputQueueCapacity);
  session->output = std::move(output.receiver);
  session->input = std::move(input.sender);
  // std::function needs a copyable body; the link itself holds move-only queue ends.
  auto link = std::make_shared<WorkerLink>(WorkerLink{std::move(target), session->status,
                                                      session->verdict, std::move(output.sender),
                                                      std::move(input.receiver), session->wake,
                                                      session->prompts.shared()});
  // If no thread can be made, the lambda and the link go away here, and the handle is freed on
  // return.
  try {
    vexa::sys::spawn_detached("remote-ssh", [link] { run_worker(*link); });
  } catch (const std::system_error& error) {
    return std::unexpected(error.code().message());
  }
  return session;
}

std::optional<HostKeySeen> ssh_host_key_seen(const SshSession& session) {
  // Empty until the worker stores a refused server key.
  return session.verdict->get();
}

std::optional<HostKeyVerdict> ssh_verdict(const SshSession& session) {
  auto seen = ssh_host_key_seen(session);
  if (!seen) return std::nullopt;
  return seen->verdict;
}

}  // namespace ssh
