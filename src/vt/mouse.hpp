#pragma once
// What a mouse event sends to a program that asked for mouse reports (modes 1000, 1002, 1003,
// in the classic or the SGR 1006 form).
#include <cstddef>
#include <string>

#include "vt/keys.hpp"
#include "vt/terminal_modes.hpp"

namespace vt {

enum class MouseButton : std::uint8_t { None, Left, Middle, Right, WheelUp, WheelDown };
enum class MouseAction : std::uint8_t { Press, Release, Motion };

struct MouseEvent {
  MouseAction action = MouseAction::Press;
  // The button pressed or released; for motion the button held (None when none is).
  MouseButton button = MouseButton::None;
  std::size_t column = 0;  // cell, 0-based
  std::size_t row = 0;
  KeyModifiers modifiers;
};

// The report for `event` under `modes`; empty when the program did not ask for this kind of
// event, or when the classic form cannot carry the position (beyond column or row 223).
std::string mouse_bytes(const MouseEvent& event, const TerminalModes& modes);

// What the window gaining or losing the keyboard focus sends: ESC [ I or ESC [ O when the
// program asked for focus reports (mode 1004), otherwise nothing.
std::string focus_bytes(bool focused, const TerminalModes& modes);

}  // namespace vt
