/*
 * Turns a named key and its modifiers into the bytes a program reads. key_bytes tries three tables
 * in turn (letter keys, tilde keys, keypad keys), each a linear scan by name that returns nullopt
 * when the name is absent. Anything none of them knows falls to simple_key, which handles Enter,
 * Tab, Backspace, Escape, Space and typed text. For letter and tilde keys every modifier, Alt
 * included, goes into xterm's parameter; elsewhere Alt becomes a leading ESC through with_alt.
 */
#include "vt/keys.hpp"

#include <optional>

namespace vt {
namespace {

constexpr char kEsc = '\x1b';

// xterm's modifier parameter: 1 + Shift + 2 Alt + 4 Control; 1 means none.
int modifier_code(KeyModifiers m) { return 1 + (m.shift ? 1 : 0) + (m.alt ? 2 : 0) + (m.ctrl ? 4 : 0); }

// Keys whose plain form is CSI/SS3 followed by one letter: arrows, Home, End, F1..F4.
struct LetterKey {
  std::string_view name;
  char letter;
  bool follows_cursor_mode;  // ESC O in application cursor mode; F1..F4 always ESC O
};
constexpr LetterKey kLetterKeys[] = {
    {"ArrowUp", 'A', true}, {"ArrowDown", 'B', true}, {"ArrowRight", 'C', true},
    {"ArrowLeft", 'D', true}, {"Home", 'H', true},    {"End", 'F', true},
    {"F1", 'P', false},       {"F2", 'Q', false},     {"F3", 'R', false},
    {"F4", 'S', false},
};

// Keys whose form is CSI number ~.
struct TildeKey {
  std::string_view name;
  int number;
};
constexpr TildeKey kTildeKeys[] = {
    {"Insert", 2}, {"Delete", 3}, {"PageUp", 5}, {"PageDown", 6}, {"F5", 15}, {"F6", 17},
    {"F7", 18},    {"F8", 19},    {"F9", 20},    {"F10", 21},     {"F11", 23}, {"F12", 24},
};

// Keypad keys: their application-mode SS3 letter and their numeric-mode text.
struct KeypadKey {
  std::string_view name;
  char letter;
  std::string_view text;
};
constexpr KeypadKey kKeypadKeys[] = {
    {"Numpad0", 'p', "0"}, {"Numpad1", 'q', "1"}, {"Numpad2", 'r', "2"},
    {"Numpad3", 's', "3"}, {"Numpad4", 't', "4"}, {"Numpad5", 'u', "5"},
    {"Numpad6", 'v', "6"}, {"Numpad7", 'w', "7"}, {"Numpad8", 'x', "8"},
    {"Numpad9", 'y', "9"}, {"NumpadDecimal", 'n', "."}, {"NumpadDivide", 'o', "/"},
    {"NumpadMultiply", 'j', "*"}, {"NumpadSubtract", 'm', "-"}, {"NumpadAdd", 'k', "+"},
    {"NumpadEnter", 'M', "\r"},
};

std::optional<std::string> letter_key(std::string_view key, KeyModifiers m, KeyModes modes) {
  for (const LetterKey& k : kLetterKeys) {
    if (k.name != key) continue;
    int code = modifier_code(m);
    // Any modifier forces the CSI 1;code form, even for F1..F4 and in application cursor mode, so
    // Shift+F1 sends ESC [ 1 ; 2 P.
    if (code != 1) return "\x1b[1;" + std::to_string(code) + k.letter;
    bool ss3 = !k.follows_cursor_mode || modes.application_cursor;
    // Without modifiers, F1..F4 always use ESC O, while the arrows, Home and End use it only when
    // application_cursor is set.
    return std::string{kEsc, ss3 ? 'O' : '[', k.letter};
  }
  return std::nullopt;
}

std::optional<std::string> tilde_key(std::string_view key, KeyModifiers m) {
  for (const TildeKey& k : kTildeKeys) {
    if (k.name != key) continue;
    int code = modifier_code(m);
    std::string out = "\x1b[" + std::to_string(k.number);
    // The code is appended only when a modifier is held: Delete alone is ESC [ 3 ~, and
    // Ctrl+Delete is ESC [ 3 ; 5 ~.
    if (code != 1) out += ";" + std::to_string(code);
    return out + "~";
  }
  return std::nullopt;
}

std::optional<std::string> keypad_key(std::string_view key, KeyModifiers m, KeyModes modes) {
  for (const KeypadKey& k : kKeypadKeys) {
    if (k.name != key) continue;
    // Shift overrides application keypad mode and sends the numeric text. Otherwise NumpadEnter in
    // that mode sends ESC O M.
    if (modes.application_keypad && !m.shift) return std::string{kEsc, 'O', k.letter};
    return std::string(k.text);
  }
  return std::nullopt;
}

std::string with_alt(std::string bytes, bool alt) {
  // An empty result stays empty, so a key that sends nothing still sends nothing when Alt is held.
  if (alt && !bytes.empty()) bytes.insert(bytes.begin(), kEsc);
  return bytes;
}

// Control with a character: letters and @ [ \ ] ^ _ fold to C0 codes, as do the digits and
// symbols xterm maps (Control+Space and Control+2 are NUL, Control+? and Control+8 DEL).
std::optional<char> control_character(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 'a' + 1);
  if (c >= '@' && c <= '_') return static_cast<char>(c - '@');
  switch (c) {
    case ' ':
    case '2': return '\0';
    case '3': return '\x1b';
    case '4': return '\x1c';
    case '5': return '\x1d';
    case '6': return '\x1e';
    case '7':
    case '/':
    case '-': return '\x1f';
    case '8':
    case '?': return '\x7f';
    default: return std::nullopt;
  }
}

std::string simple_key(std::string_view key, std::string_view text, KeyModifiers m) {
  if (key == "Enter") return with_alt("\r", m.alt);
  // Shift+Tab sends the back-tab sequence without any Alt prefix.
  if (key == "Tab") return m.shift ? "\x1b[Z" : with_alt("\t", m.alt);
  // Control turns Backspace from DEL into BS.
  if (key == "Backspace") return with_alt(m.ctrl ? "\x08" : "\x7f", m.alt);
  if (key == "Escape") return with_alt("\x1b", m.alt);
  // Forcing the text to a space lets Control+Space reach control_character and become NUL.
  if (key == "Space") text = " ";
  // Only one-byte text is folded. Longer text, and characters control_character does not map, go
  // out unchanged with Control ignored.
  if (m.ctrl && text.size() == 1) {
    if (auto c = control_character(text[0])) return with_alt(std::string(1, *c), m.alt);
  }
  return with_alt(std::string(text), m.alt);
}

}  // namespace

std::string key_bytes(std::string_view key, std::string_view text, KeyModifiers modifiers,
                      KeyModes modes) {
  if (auto bytes = letter_key(key, modifiers, modes)) return *bytes;
  if (auto bytes = tilde_key(key, modifiers)) return *bytes;
  // Only keypad results get an ESC prefix for Alt, because letter and tilde keys already carry Alt
  // in their modifier parameter.
  if (auto bytes = keypad_key(key, modifiers, modes)) return with_alt(*bytes, modifiers.alt);
  return simple_key(key, text, modifiers);
}

}  // namespace vt
