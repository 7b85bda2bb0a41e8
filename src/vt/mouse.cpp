/*
 * Builds the report a mouse event sends. First the tracking mode filters the event, then wheel
 * releases are dropped, then xterm's button code is built. Finally the code and position are
 * encoded in the SGR form when mode 1006 is on, otherwise in the classic three-byte form.
 */
#include "vt/mouse.hpp"

#include <string>

namespace vt {
namespace {

// The classic form adds 32 to every number and sends it as one byte.
constexpr std::size_t kClassicLimit = 255 - 32;

bool wanted(const MouseEvent& e, MouseTracking tracking) {
  if (tracking == MouseTracking::Off) return false;
  // Presses and releases pass under every mode except Off. Motion passes under Motion, or under
  // Drags only while a button is held.
  if (e.action != MouseAction::Motion) return true;
  if (tracking == MouseTracking::Motion) return true;
  return tracking == MouseTracking::Drags && e.button != MouseButton::None;
}

int button_code(const MouseEvent& e) {
  int code = 3;  // no button (motion without one)
  switch (e.button) {
    case MouseButton::Left: code = 0; break;
    case MouseButton::Middle: code = 1; break;
    case MouseButton::Right: code = 2; break;
    case MouseButton::WheelUp: code = 64; break;
    case MouseButton::WheelDown: code = 65; break;
    case MouseButton::None: break;
  }
  // For example, dragging with Left while Control is held gives 0 + 32 + 16 = 48.
  if (e.action == MouseAction::Motion) code += 32;
  if (e.modifiers.shift) code += 4;
  if (e.modifiers.alt) code += 8;
  if (e.modifiers.ctrl) code += 16;
  return code;
}

bool is_wheel(MouseButton b) { return b == MouseButton::WheelUp || b == MouseButton::WheelDown; }

}  // namespace

std::string mouse_bytes(const MouseEvent& e, const TerminalModes& modes) {
  if (!wanted(e, modes.mouse)) return {};
  // The wheel has no release.
  if (e.action == MouseAction::Release && is_wheel(e.button)) return {};
  int code = button_code(e);
  if (modes.mouse_sgr) {
    // SGR keeps the real button on release and marks it with 'm' instead of 'M', using 1-based
    // positions with no size limit.
    return "\x1b[<" + std::to_string(code) + ";" + std::to_string(e.column + 1) + ";" +
           std::to_string(e.row + 1) + (e.action == MouseAction::Release ? "m" : "M");
  }
  // The limit is 223, because position 224 plus 32 would no longer fit in one byte.
  if (e.column + 1 > kClassicLimit || e.row + 1 > kClassicLimit) return {};
  // The classic form cannot say which button was released.
  if (e.action == MouseAction::Release) code = (code & ~3) | 3;
  std::string out = "\x1b[M";
  out += static_cast<char>(32 + code);
  out += static_cast<char>(32 + e.column + 1);
  out += static_cast<char>(32 + e.row + 1);
  return out;
}

std::string focus_bytes(bool focused, const TerminalModes& modes) {
  if (!modes.focus_events) return {};
  return focused ? "\x1b[I" : "\x1b[O";
}

}  // namespace vt
