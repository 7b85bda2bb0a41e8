// The live session's side of the application: input routed to it, its output taken in at the
// start of each frame, and text delivered to its terminal.
#include "app/remote_app.hpp"
#include "device/input.hpp"
#include "session/input_routing.hpp"
#include "session/terminal_fit.hpp"
#include "ssh/input.hpp"
#include "vt/drain.hpp"

namespace app {

namespace {
using SK = vexa::sys::SessionStatus::Kind;
}  // namespace

// Both routes return whether the session took the key; handle_key uses this to stop further
// handling.
bool RemoteApp::session_key(const vexa_ui::Key& key) { return session::route_session_key(live.sessions, key); }

bool RemoteApp::device_key(const vexa_ui::Key& key) { return session::route_device_key(live.sessions, key); }

std::vector<vexa_ui::device_stream::DeviceRequest> RemoteApp::take_device_requests() {
  return live.sessions.streams.take_requests();
}

void RemoteApp::on_device_event(vexa_ui::device_stream::DeviceEvent event) {
  // A repaint is asked for only when the device handler reports a change.
  if (device::on_device_event(live.sessions.device_session(), std::move(event))) needs_repaint_ = true;
}

// The router is told whether a dialog is open; taken tells callers to stop, while repaint is
// recorded separately.
bool RemoteApp::session_pointer(const vexa_ui::Event& event) {
  auto outcome = session::route_pointer(live.sessions, event, window.scale, dialogs.modal_open());
  if (outcome.repaint) needs_repaint_ = true;
  return outcome.taken;
}

// Runs once per frame: releases held input when the session screen is hidden or covered, syncs the
// secret prompt, then takes in SSH output, device pictures and VNC frames, and finally compares
// the status.
void RemoteApp::frame_start_session() {
  // Screens also change without input (accessibility actions, scripts).
  if (window.screen != Screen::Session || dialogs.modal_open()) session::release_held_input(live.sessions);
  sync_secret_prompt();
  if (auto* s = live.sessions.ssh_session()) {
    // Only fresh output resets the scrollback offset; terminal replies are sent every frame
    // whether or not output arrived.
    if (vt::drain_output(s->output, *s->terminal)) {
      needs_repaint_ = true;
      live.sessions.surface.terminal.scrollback_offset = 0;  // new output brings the view back down
    }
    session::send_terminal_replies(live.sessions);
  }
  if (auto* d = live.sessions.device_session()) {
    if (auto picture = device::take_picture(*d)) {
      live.sessions.surface.picture = std::move(picture);
      needs_repaint_ = true;
    }
  }
  if (auto* v = live.sessions.vnc_session()) {
    // The surface's last generation is passed so take_new_frame yields only frames newer than the
    // one shown.
    if (auto frame = rfb::take_new_frame(*v->frames, live.sessions.surface.last_generation)) {
      live.sessions.surface.frame = std::move(frame);
      needs_repaint_ = true;
    }
  }
  // Status changes (connecting → connected → ended) show without any input.
  auto status = live.sessions.status();
  // The status is cached in last_status_ so a repaint is asked for only on a change.
  if (status != last_status_) {
    last_status_ = status;
    needs_repaint_ = true;
  }
}

bool RemoteApp::ssh_terminal_connected(const Uuid& id) const {
  const auto* s = live.sessions.ssh_session();
  // True only for the open target with an SSH session whose status is Connected; any other session
  // kind gives false.
  if (!s || !live.target.open || live.target.id != id) return false;
  return s->status->get().kind == SK::Connected;
}

std::optional<std::string> RemoteApp::send_text(const Uuid& id, const std::string& text, bool tracked) {
  auto* s = live.sessions.ssh_session();
  // Returns nullopt on success and the error text otherwise.
  if (!s || !ssh_terminal_connected(id)) return "text input requires a connected SSH terminal";
  std::span bytes(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  if (!tracked) {
    auto sent = ssh::send_ssh_input(*s, bytes);
    if (!sent) return sent.error();
    return std::nullopt;
  }
  // The tracked path keeps its ticket in delivery_ticket_, replacing any earlier one, for
  // poll_delivery_outcome to check.
  auto ticket = ssh::send_ssh_input_tracked(*s, bytes);
  if (!ticket) return ticket.error();
  delivery_ticket_ = std::move(*ticket);
  return std::nullopt;
}

vexa_actions::PollResult RemoteApp::poll_delivery_outcome() {
  // With no ticket the outcome is reported as a lost worker, which is also what a poll returns
  // after a settled ticket has been reset.
  if (!delivery_ticket_) {
    return vexa_actions::poll::Failed{"remote.input_worker_lost", "remote input worker stopped before acknowledgement"};
  }
  auto state = ssh::poll_delivery(*delivery_ticket_);
  using DK = ssh::DeliveryState::Kind;
  switch (state.kind) {
    case DK::Waiting: return vexa_actions::poll::Nothing{};
    // Each settled state drops the ticket, while Waiting keeps it so the next poll asks again.
    case DK::Acknowledged: delivery_ticket_.reset(); return vexa_actions::poll::Succeeded{};
    case DK::WorkerLost:
      delivery_ticket_.reset();
      return vexa_actions::poll::Failed{"remote.input_worker_lost", "remote input worker stopped before acknowledgement"};
    case DK::DeliveryFailed:
      delivery_ticket_.reset();
      return vexa_actions::poll::Failed{"remote.input_failed", state.text};
  }
  return vexa_actions::poll::Nothing{};
}

}  // namespace app
