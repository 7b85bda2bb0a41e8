#pragma once
// The one live-session slot: starting a session replaces the old one and advances the session
// identity, so work recorded for an older session can tell it was superseded.
#include <chrono>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "device/stream_session.hpp"
#include "platform/sys/session_status.hpp"
#include "profiles/connection_profile.hpp"
#include "rfb/input.hpp"
#include "rfb/session.hpp"
#include "ssh/session.hpp"
#include "platform/ui/event.hpp"
#include "vt/mouse.hpp"
#include "vt/selection.hpp"

namespace session {

using SessionId = std::uint64_t;
using vexa::sys::SessionStatus;

struct StartFailed {
  std::string text;
};
struct NotAvailable {
  profiles::ConnectionKind kind;
  profiles::Availability availability;
};
// Display-only: a review scene puts a session card on screen without any transport.
struct Staged {
  SessionStatus status;
};
struct SshLive {
  std::unique_ptr<ssh::SshSession> handle;  // behind a pointer: it embeds the terminal screen
};
struct VncLive {
  rfb::VncSession handle;
};
struct DeviceLive {
  device::DeviceStreamSession record;  // its status lives here, owned by the UI thread
};

using LiveSession = std::variant<std::monostate, StartFailed, NotAvailable, Staged, SshLive, VncLive, DeviceLive>;

inline constexpr const char* kIdentityExhausted =
    "remote session identity exhausted; restart the application";

// The terminal view's own state: how far it is scrolled back, the selection, and the pointer.
struct TerminalView {
  // Where the last frame drew the grid's first cell, and the cell size, in logical pixels.
  struct Area {
    double x = 0, y = 0, cell_width = 1, cell_height = 1;
  };
  std::optional<Area> area;
  std::size_t scrollback_offset = 0;  // lines scrolled back; 0 follows the output
  // The selection between two history positions (vt/selection.hpp), shown once it has any.
  std::optional<vt::CellPosition> anchor;
  std::optional<vt::CellPosition> head;
  bool selecting = false;  // the primary button is down and drags the selection's head
  int clicks = 0;          // 1, 2 or 3: character, word or line selection
  std::chrono::steady_clock::time_point last_click;
  vt::CellPosition last_click_at;
  vt::MouseButton reported_button = vt::MouseButton::None;  // held, as the program was told
  std::size_t dropped_lines = 0;  // the scrollback's dropped() when the selection last followed it
};

// What the session view remembers between frames; cleared whenever a session starts or ends.
struct SurfaceMemory {
  std::optional<std::uint64_t> last_generation;
  std::shared_ptr<const rfb::FrameSnapshot> frame;
  std::optional<rfb::ImageRect> drawn;
  rfb::VncPointer pointer;
  rfb::VncKeyboard keyboard;  // the keys the VNC session holds on the remote desktop
  std::optional<vexa_ui::ImagePixels> picture;  // the device stream's newest picture
  TerminalView terminal;
};

// The terminal grid the session surface holds, in cells.
struct TerminalSize {
  std::uint16_t columns = 80;
  std::uint16_t rows = 24;
  bool operator==(const TerminalSize&) const = default;
};

class SessionManager {
 public:
  enum class Started { Exhausted, NotReady, Started };

  // Replaces whatever session was live with a new one for `profile`.
  Started start(const profiles::ConnectionProfile& profile);
  // Drops the session; the identity advances unless it is already at the maximum.
  void end();
  void stage(SessionStatus status);

  std::optional<SessionStatus> status() const;
  SessionId identity() const { return identity_; }
  const LiveSession& slot() const { return slot_; }
  bool empty() const { return std::holds_alternative<std::monostate>(slot_); }
  // True while a session is connecting or connected (frames keep coming).
  bool live() const;
  ssh::SshSession* ssh_session();
  const ssh::SshSession* ssh_session() const;
  rfb::VncSession* vnc_session();
  device::DeviceStreamSession* device_session();
  // The question the live SSH or VNC session may ask the person; none for other sessions.
  vexa::sys::SecretPromptChannel* secret_prompts();
  // Stream numbers and the requests queued for the framework's device-stream host.
  device::DeviceStreams streams;

  SurfaceMemory surface;
  // Kept across sessions: the next SSH session asks for a pseudo-terminal of this size.
  TerminalSize terminal_size;

  // For tests of the exhaustion path.
  void set_identity_for_test(SessionId id) { identity_ = id; }
  // Puts a prepared session (one whose cells and queues a test holds) into the slot.
  void set_slot_for_test(LiveSession slot) { slot_ = std::move(slot); }

 private:
  LiveSession start_ssh(const profiles::ConnectionProfile& profile);
  LiveSession start_vnc(const profiles::ConnectionProfile& profile);
  // Drops the slot's session; a device stream is asked to close first.
  void drop_slot();

  LiveSession slot_;
  SessionId identity_ = 0;
};

}  // namespace session
