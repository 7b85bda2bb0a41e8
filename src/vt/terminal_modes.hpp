#pragma once
// The modes a program sets that change what the app sends or shows, read by the app.
#include <cstdint>

namespace vt {

enum class MouseTracking : std::uint8_t {
  Off,
  Clicks,  // 1000: presses, releases and the wheel
  Drags,   // 1002: also motion while a button is held
  Motion,  // 1003: also motion with no button held
};

// DECSCUSR's shapes; blinking and steady forms draw alike.
enum class CursorShape : std::uint8_t { Block, Underline, Bar };

struct TerminalModes {
  bool application_cursor = false;  // DECCKM: cursor keys send ESC O x
  bool application_keypad = false;  // DECKPAM / DECKPNM
  bool cursor_visible = true;       // DECTCEM
  bool autowrap = true;             // DECAWM
  bool insert = false;              // IRM
  bool origin = false;              // DECOM: rows count from the scroll region's top
  bool new_line = false;            // LNM: a line feed also returns the carriage
  bool bracketed_paste = false;     // 2004
  bool focus_events = false;        // 1004
  bool mouse_sgr = false;           // 1006: mouse reports in the SGR form
  MouseTracking mouse = MouseTracking::Off;
  CursorShape cursor_shape = CursorShape::Block;  // DECSCUSR

  bool operator==(const TerminalModes&) const = default;
};

}  // namespace vt
