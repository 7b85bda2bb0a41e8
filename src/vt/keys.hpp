#pragma once
// What a key sends to the program running in the terminal, in xterm's forms.
#include <string>
#include <string_view>

namespace vt {

struct KeyModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// The modes that change what keys send (TerminalModes has both).
struct KeyModes {
  bool application_cursor = false;  // DECCKM
  bool application_keypad = false;  // DECKPAM
};

// The bytes for a key named `key` that typed `text`; empty when the key sends nothing.
// Named keys: Enter, Tab, Space, Backspace, Escape, ArrowUp/Down/Left/Right, Home, End,
// PageUp, PageDown, Insert, Delete, F1..F12, and the keypad's Numpad0..Numpad9,
// NumpadDecimal, NumpadDivide, NumpadMultiply, NumpadSubtract, NumpadAdd, NumpadEnter.
// Anything else sends `text`, with Control applied to letters and the usual symbols and Alt
// as a leading ESC.
std::string key_bytes(std::string_view key, std::string_view text, KeyModifiers modifiers,
                      KeyModes modes = {});

}  // namespace vt
