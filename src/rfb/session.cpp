/*
 * Runs a VNC session on a detached worker thread and gives the UI thread its side of it.
 * start_vnc_session packs the queue receiver, status cell, frame slot, counters and prompt channel
 * into WorkerArgs, which is shared with the thread. The worker connects, runs the handshake under
 * a deadline, sends a full update request, sets Connected, publishes the first snapshot and enters
 * the session loop, reconnecting while AskedPassword allows. report_worker_end turns the final
 * result into a status. The UI side queues key and pointer input without blocking and maps view
 * points only while the status is Connected.
 */
#include "rfb/session.hpp"

#include <system_error>

#include "platform/sys/env.hpp"
#include "platform/sys/thread.hpp"
#include "rfb/asked_password.hpp"
#include "rfb/guarded_transport.hpp"
#include "rfb/handshake.hpp"
#include "rfb/utf8.hpp"

namespace rfb {

namespace {

using vexa::sys::SessionStatus;

// Everything the worker needs, held through a shared_ptr captured by the thread so that it
// outlives start_vnc_session's return.
struct WorkerArgs {
  vexa::sys::Receiver<VncInput> input;
  std::string host;
  std::uint16_t port;
  std::optional<std::string> password;
  vexa::sys::StatusCell status;
  std::shared_ptr<FrameSlot> slot;
  std::shared_ptr<SessionCounters> counters;
  std::chrono::milliseconds handshake_limit;
  std::optional<std::string> keyring_profile;
  std::shared_ptr<vexa::sys::SecretPromptChannel> prompts;
};

// Each attempt opens a fresh TCP connection, which is closed whatever the session's result before
// that result is passed on.
Result<void> connect_and_run(WorkerArgs& a, const PasswordSource& password) {
  auto transport = connect_tcp(a.host, a.port);
  if (!transport) return std::unexpected(transport.error());
  auto result = run_vnc_session(**transport, password, a.status, *a.slot, a.input, a.counters.get(),
                                a.handshake_limit);
  (*transport)->close();
  return result;
}

void worker(WorkerArgs& a) {
  // A given password gets exactly one attempt with no question.
  if (a.password) return report_worker_end(a.status, connect_and_run(a, fixed_password(a.password)));
  AskedPassword asked(a.prompts, a.host, a.port, a.keyring_profile, [&a] { return a.input.is_closed(); });
  Result<void> result;
  // At least one connection is made; retry decides from each result whether to reconnect with a
  // newly asked password.
  do {
    result = connect_and_run(a, asked.source());
  } while (asked.retry(result));
  report_worker_end(a.status, result);
}

}  // namespace

Result<void> run_vnc_session(Transport& transport, const std::optional<std::string>& password,
                             const vexa::sys::StatusCell& status, FrameSlot& slot,
                             vexa::sys::Receiver<VncInput>& input, SessionCounters* counters,
                             std::chrono::milliseconds handshake_limit) {
  return run_vnc_session(transport, fixed_password(password), status, slot, input, counters, handshake_limit);
}

Result<void> run_vnc_session(Transport& transport, const PasswordSource& password,
                             const vexa::sys::StatusCell& status, FrameSlot& slot,
                             vexa::sys::Receiver<VncInput>& input, SessionCounters* counters,
                             std::chrono::milliseconds handshake_limit) {
  // Every read through guarded stops once the input queue is closed, which is how dropping the
  // session handle ends a blocked worker.
  GuardedTransport guarded(transport, [&input] { return input.is_closed(); });
  // Restarts the full handshake_limit from now, failing with kHandshakeTimedOut when it passes.
  auto start_clock = [&] {
    guarded.set_deadline(GuardedTransport::Clock::now() + handshake_limit, kHandshakeTimedOut);
  };
  start_clock();
  // The person may take longer than a server takes: the clock stops while they are asked.
  const PasswordSource timed{[&]() {
                               guarded.set_deadline(std::nullopt);
                               auto answer = password.password();
                               start_clock();
                               return answer;
                             },
                             password.accepted};
  Wire wire(guarded);
  auto init = handshake(wire, timed);
  if (!init) return std::unexpected(init.error());
  // No deadline applies once the handshake is done.
  guarded.set_deadline(std::nullopt);
  Framebuffer frame(init->width, init->height);
  // The first request is non-incremental and covers the whole framebuffer, so the server sends
  // every pixel once.
  if (auto r = wire.write_all(update_request_message(false, init->width, init->height)); !r) {
    return r;
  }
  // Connected is set only after the handshake and the first request have both succeeded.
  status->set(SessionStatus::connected());
  slot.publish(frame.snapshot());
  return run_session_loop({wire, frame, slot, input, counters});
}

void report_worker_end(const vexa::sys::StatusCell& status, const Result<void>& result) {
  // The handle was dropped: nobody is asking any more.
  if (result || result.error().kind == ErrorKind::Cancelled) return;
  const Error& e = result.error();
  using Kind = SessionStatus::Kind;
  // An end of stream after Connected is a normal end. set_if changes the status only while it is
  // still Connected, so an end of stream during the handshake falls through and is reported as a
  // failure.
  if (e.kind == ErrorKind::EndOfStream &&
      status->set_if([](const SessionStatus& s) { return s.kind == Kind::Connected; },
                     SessionStatus::ended())) {
    return;
  }
  std::string text = e.message;
  // Refused and timed-out connections get fixed texts; other errors show their own message.
  if (e.kind == ErrorKind::ConnectionRefused) text = "Connection refused";
  if (e.kind == ErrorKind::TimedOut) text = "Connection timed out";
  vexa::sys::report_failure(status, std::move(text));
}

std::expected<VncSession, std::string> start_vnc_session(
    std::string host, std::uint16_t port, std::optional<std::string> password,
    std::chrono::milliseconds handshake_limit, std::optional<std::string> keyring_profile) {
  // The queue is bounded to kInputCapacity entries; when it is full, send_vnc_input reports busy
  // instead of waiting.
  auto channel = vexa::sys::bounded<VncInput>(kInputCapacity);
  VncSession session{std::move(channel.sender), vexa::sys::make_status_cell(),
                     std::make_shared<FrameSlot>(), std::make_shared<SessionCounters>(), {}};
  auto args = std::make_shared<WorkerArgs>(WorkerArgs{std::move(channel.receiver), std::move(host),
                                                      port, std::move(password), session.status,
                                                      session.frames, session.counters,
                                                      handshake_limit, std::move(keyring_profile),
                                                      session.prompts.shared()});
  // Failure to create the thread is returned with the system's message text.
  try {
    vexa::sys::spawn_detached("remote-vnc", [args] { worker(*args); });
  } catch (const std::system_error& e) {
    return std::unexpected(e.code().message());
  }
  return session;
}

std::optional<std::string> vnc_password_from_environment() {
  auto value = vexa::sys::env("REMOTE_VNC_PASSWORD");
  if (!value || !valid_utf8(*value)) return std::nullopt;
  return value;
}

std::expected<void, std::string> send_vnc_input(VncSession& session, VncInput input) {
  auto error = session.input.try_send(input);
  if (!error) return {};
  // A full queue and a closed queue get different texts; only a full queue can clear on its own.
  if (*error == vexa::sys::SendError::Full) {
    return std::unexpected("VNC input is busy; wait for the remote desktop to catch up");
  }
  return std::unexpected("VNC session input channel is closed");
}

void send_vnc_key(VncSession& session, VncKeyboard& keyboard, const KeyStroke& stroke, bool pressed) {
  // Each input is queued on its own, and send results are ignored.
  for (const auto& input : keyboard.change(stroke, pressed)) (void)send_vnc_input(session, input);
}

std::optional<FramePoint> map_view_point(const VncSession& session,
                                         const std::optional<ImageRect>& drawn, double px,
                                         double py) {
  // No drawn rectangle, or a status other than Connected, gives no point before the snapshot is
  // read.
  if (!drawn || session.status->get().kind != SessionStatus::Kind::Connected) return std::nullopt;
  auto snap = session.frames->current();
  if (!snap) return std::nullopt;
  return map_image_point(*drawn, snap->width, snap->height, px, py);
}

std::optional<FramePoint> nearest_view_point(const VncSession& session,
                                             const std::optional<ImageRect>& drawn, double px,
                                             double py) {
  if (!drawn || session.status->get().kind != SessionStatus::Kind::Connected) return std::nullopt;
  auto snap = session.frames->current();
  if (!snap) return std::nullopt;
  return nearest_image_point(*drawn, snap->width, snap->height, px, py);
}

bool VncPointer::move(VncSession& session, const std::optional<ImageRect>& drawn, double lx,
                      double ly, bool dialog_open) {
  // The position is stored even while a dialog is open, so a later button press or release uses
  // the latest place.
  bool changed = lx != x || ly != y;
  if (changed) x = lx, y = ly;
  if (dialog_open) return changed;
  // A move outside the image sends nothing. The current mask goes along with the position, so a
  // drag keeps its buttons down.
  if (auto p = map_view_point(session, drawn, lx, ly)) {
    (void)send_vnc_input(session, VncInput::pointer(mask, p->x, p->y));
  }
  return changed;
}

void VncPointer::button(VncSession& session, const std::optional<ImageRect>& drawn, int button,
                        bool pressed, bool dialog_open) {
  auto bit = vnc_button_bit(button);
  if (!bit) return;
  // A release is sent even with a dialog open, but only for a button whose press was sent.
  if (!pressed) {
    // Kept while nothing is drawn: the remote still holds the button.
    auto p = nearest_view_point(session, drawn, x, y);
    if (!(mask & *bit) || !p) return;
    mask = vnc_button_mask(mask, button, false);
    (void)send_vnc_input(session, VncInput::pointer(mask, p->x, p->y));
    return;
  }
  if (dialog_open) return;
  // A press counts only inside the image, and the mask records the bit only when the press is
  // sent.
  auto p = map_view_point(session, drawn, x, y);
  if (!p) return;
  mask = vnc_button_mask(mask, button, true);
  (void)send_vnc_input(session, VncInput::pointer(mask, p->x, p->y));
}

bool VncPointer::release_all(VncSession& session, const std::optional<ImageRect>& drawn) {
  // With no button held, nothing is sent. Unlike a release in button, the mask is cleared here
  // even when no point can be mapped.
  if (!mask) return false;
  mask = 0;
  if (auto p = nearest_view_point(session, drawn, x, y)) {
    (void)send_vnc_input(session, VncInput::pointer(0, p->x, p->y));
  }
  return true;
}

}  // namespace rfb
