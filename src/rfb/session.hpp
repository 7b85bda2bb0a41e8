#pragma once
// A live VNC session: the handle the session manager keeps, and the "remote-vnc" worker behind
// it. The worker alone owns the socket; it reports only through the status cell and the frame
// slot. Dropping the handle closes the input queue, and the worker ends on its own.
#include <chrono>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>

#include "platform/sys/channel.hpp"
#include "platform/sys/secret_prompt.hpp"
#include "platform/sys/session_status.hpp"
#include "rfb/framebuffer.hpp"
#include "rfb/handshake.hpp"
#include "rfb/input.hpp"
#include "rfb/keyboard.hpp"
#include "rfb/session_loop.hpp"
#include "rfb/transport.hpp"

namespace rfb {

inline constexpr std::size_t kInputCapacity = 256;
// A server that accepts the connection must finish the handshake within this time.
inline constexpr std::chrono::milliseconds kHandshakeLimit{30'000};

struct VncSession {
  // UI thread → worker; the UI never waits on it.
  vexa::sys::Sender<VncInput> input;
  vexa::sys::StatusCell status;
  std::shared_ptr<FrameSlot> frames;
  std::shared_ptr<SessionCounters> counters;
  // Worker → UI: the VNC password question waiting for the person.
  vexa::sys::SecretPromptHandle prompts;
};

// Starts the worker and returns at once; the status starts as Connecting. Fails only when the
// thread cannot be created, with the system's text. A server that wants VNC Authentication
// gets `password` when one is given (one try, no question); otherwise the worker takes the
// password the keyring remembers for `keyring_profile` (none: the keyring is not used), then
// asks through the session's prompts, reconnecting after each refusal.
std::expected<VncSession, std::string> start_vnc_session(
    std::string host, std::uint16_t port, std::optional<std::string> password,
    std::chrono::milliseconds handshake_limit = kHandshakeLimit,
    std::optional<std::string> keyring_profile = std::nullopt);

// The password for a new session: REMOTE_VNC_PASSWORD as it is at this moment; unset or not
// valid UTF-8 means no password.
std::optional<std::string> vnc_password_from_environment();

// Queues one input without blocking.
std::expected<void, std::string> send_vnc_input(VncSession& session, VncInput input);

// A key press or release as the window reports it: whatever `keyboard` makes of it is queued;
// input that does not fit the queue is dropped.
void send_vnc_key(VncSession& session, VncKeyboard& keyboard, const KeyStroke& stroke, bool pressed);

// `map_image_point` for the session's current image, only while it is Connected.
std::optional<FramePoint> map_view_point(const VncSession& session,
                                         const std::optional<ImageRect>& drawn, double px,
                                         double py);
// `nearest_image_point` for the session's current image, only while it is Connected.
std::optional<FramePoint> nearest_view_point(const VncSession& session,
                                             const std::optional<ImageRect>& drawn, double px,
                                             double py);

// The UI-side pointer state of the active session and its two handlers. Positions are logical
// pixels. Input that does not fit the queue is dropped.
struct VncPointer {
  double x = 0;
  double y = 0;
  std::uint8_t mask = 0;

  // Returns whether the position changed (the caller then requests a redraw).
  bool move(VncSession& session, const std::optional<ImageRect>& drawn, double lx, double ly,
            bool dialog_open);
  // A press counts inside the image only; the release of a held button is sent wherever the
  // pointer is, at the image's nearest point, so the remote never keeps it down.
  void button(VncSession& session, const std::optional<ImageRect>& drawn, int button,
              bool pressed, bool dialog_open);
  // Lets go of every held button at the image's nearest point; returns whether one was held.
  bool release_all(VncSession& session, const std::optional<ImageRect>& drawn);
};

// The worker's body after connecting, on any transport: handshake, first request, Connected,
// first snapshot, loop. Returns when the session ends; the caller maps the result to a status.
// Every read gives up once the input queue's sending side is gone (ErrorKind::Cancelled), and
// the handshake fails when it is not done within `handshake_limit`.
// While the password source waits (for the person), the handshake's time limit is lifted.
Result<void> run_vnc_session(Transport& transport, const std::optional<std::string>& password,
                             const vexa::sys::StatusCell& status, FrameSlot& slot,
                             vexa::sys::Receiver<VncInput>& input,
                             SessionCounters* counters = nullptr,
                             std::chrono::milliseconds handshake_limit = kHandshakeLimit);
Result<void> run_vnc_session(Transport& transport, const PasswordSource& password,
                             const vexa::sys::StatusCell& status, FrameSlot& slot,
                             vexa::sys::Receiver<VncInput>& input, SessionCounters* counters,
                             std::chrono::milliseconds handshake_limit);

// How the end of a worker shows in its status.
void report_worker_end(const vexa::sys::StatusCell& status, const Result<void>& result);

}  // namespace rfb
