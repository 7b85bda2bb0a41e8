/*
 * Turns UI-thread input into messages on the session's bounded input queue and reads back their
 * acknowledgements. Both byte senders go through queue_input, which checks the size before
 * queue_message tries a non-blocking send and notifies the session's wake. Resizes skip the size
 * checks. A tracked send keeps the oneshot receiver in a ticket, and poll_delivery turns its
 * single answer into a DeliveryState, cached once settled.
 */
#include "ssh/input.hpp"

#include <fmt/format.h>

#include "ssh/session.hpp"

namespace ssh {

namespace {

std::expected<void, std::string> queue_message(SshSession& session, SshInput message) {
  // A refused message is dropped here, acknowledgement sender included: no ticket exists.
  if (auto refused = session.input.try_send(std::move(message))) {
    return std::unexpected(
        std::string(*refused == vexa::sys::SendError::Full
                        ? "SSH input is busy; wait for the remote session to catch up"
                        : "SSH session input channel is closed"));
  }
  // Only a message that was actually queued notifies the wake; a refused one leaves it untouched.
  session.wake->notify();
  return {};
}

std::expected<void, std::string> queue_input(SshSession& session,
                                             std::span<const std::uint8_t> bytes,
                                             vexa::sys::OneshotSender<DeliveryResult> ack) {
  if (bytes.empty()) return std::unexpected(std::string("SSH input cannot be empty"));
  // kMaxInputBytes is 65536, so the message reads "64 KiB"; exactly 65536 bytes is still accepted.
  if (bytes.size() > kMaxInputBytes) {
    return std::unexpected(
        fmt::format("SSH input exceeds the {} KiB per-operation limit", kMaxInputBytes / 1024));
  }
  // The empty resize field marks this as a bytes message rather than a window-change request.
  return queue_message(session, SshInput{std::move(ack), std::vector<std::uint8_t>(bytes.begin(), bytes.end()), {}});
}

}  // namespace

std::expected<void, std::string> send_ssh_input(SshSession& session,
                                                std::span<const std::uint8_t> bytes) {
  return queue_input(session, bytes, {});
}

std::expected<DeliveryTicket, std::string> send_ssh_input_tracked(
    SshSession& session, std::span<const std::uint8_t> bytes) {
  // The pair is made before queueing; when the queue refuses, the sender goes with the dropped
  // message and the receiver is simply discarded, so no ticket is returned.
  auto [sender, receiver] = vexa::sys::oneshot<DeliveryResult>();
  if (auto queued = queue_input(session, bytes, std::move(sender)); !queued) {
    return std::unexpected(queued.error());
  }
  return DeliveryTicket{std::move(receiver), std::nullopt};
}

std::expected<void, std::string> send_ssh_resize(SshSession& session, std::uint16_t columns,
                                                 std::uint16_t rows) {
  return queue_message(session, SshInput{{}, {}, std::pair{columns, rows}});
}

DeliveryState poll_delivery(DeliveryTicket& ticket) {
  if (ticket.settled) return *ticket.settled;
  std::optional<DeliveryResult> value;
  switch (ticket.receiver.try_recv(value)) {
    case vexa::sys::OneshotState::Ready:
      // A ready slot without a value, or with an error, counts as failed; the text is empty when
      // there was no value.
      ticket.settled = (value && *value) ? DeliveryState{DeliveryState::Kind::Acknowledged, {}}
                                         : DeliveryState{DeliveryState::Kind::DeliveryFailed,
                                                         value ? value->error() : std::string()};
      return *ticket.settled;
    case vexa::sys::OneshotState::Empty:
      return {DeliveryState::Kind::Waiting, {}};
    case vexa::sys::OneshotState::Closed:
      // A sender dropped without an answer means the worker is gone; this is not cached, so each
      // later poll asks the receiver again.
      break;
  }
  return {DeliveryState::Kind::WorkerLost, {}};
}

}  // namespace ssh
