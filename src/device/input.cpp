/*
 * Turns pointer positions, mouse buttons and physical key changes from the session view into
 * device input records and queues them for one session through DeviceStreams. Positions go from
 * the drawn image rectangle to device pixels through map_axis; buttons and keys go through
 * button_code and the key table. The session remembers the keys (keys_down) and buttons
 * (buttons_down bits) whose presses were queued, so send_key and send_pointer_button send only
 * releases that match a queued press, and release_held_input can let go of everything at once. The
 * mapping functions read no session state.
 */
#include "device/input.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace device {

namespace {

// One row of the key table, a UI Events name and its Linux code; lookup is a linear scan, so two
// names may share a code (MetaLeft and OSLeft both give 125).
struct KeyCode {
  std::string_view physical;
  std::uint32_t code;
};

// Linux input event codes (linux/input-event-codes.h) by UI Events physical key.
constexpr KeyCode kKeys[] = {
    {"Escape", 1},          {"Digit1", 2},          {"Digit2", 3},         {"Digit3", 4},
    {"Digit4", 5},          {"Digit5", 6},          {"Digit6", 7},         {"Digit7", 8},
    {"Digit8", 9},          {"Digit9", 10},         {"Digit0", 11},        {"Minus", 12},
    {"Equal", 13},          {"Backspace", 14},      {"Tab", 15},           {"KeyQ", 16},
    {"KeyW", 17},           {"KeyE", 18},           {"KeyR", 19},          {"KeyT", 20},
    {"KeyY", 21},           {"KeyU", 22},           {"KeyI", 23},          {"KeyO", 24},
    {"KeyP", 25},           {"BracketLeft", 26},    {"BracketRight", 27},  {"Enter", 28},
    {"ControlLeft", 29},    {"KeyA", 30},           {"KeyS", 31},          {"KeyD", 32},
    {"KeyF", 33},           {"KeyG", 34},           {"KeyH", 35},          {"KeyJ", 36},
    {"KeyK", 37},           {"KeyL", 38},           {"Semicolon", 39},     {"Quote", 40},
    {"Backquote", 41},      {"ShiftLeft", 42},      {"Backslash", 43},     {"KeyZ", 44},
    {"KeyX", 45},           {"KeyC", 46},           {"KeyV", 47},          {"KeyB", 48},
    {"KeyN", 49},           {"KeyM", 50},           {"Comma", 51},         {"Period", 52},
    {"Slash", 53},          {"ShiftRight", 54},     {"NumpadMultiply", 55}, {"AltLeft", 56},
    {"Space", 57},          {"CapsLock", 58},       {"F1", 59},            {"F2", 60},
    {"F3", 61},             {"F4", 62},             {"F5", 63},            {"F6", 64},
    {"F7", 65},             {"F8", 66},             {"F9", 67},            {"F10", 68},
    {"NumLock", 69},        {"ScrollLock", 70},     {"Numpad7", 71},       {"Numpad8", 72},
    {"Numpad9", 73},        {"NumpadSubtract", 74}, {"Numpad4", 75},       {"Numpad5", 76},
    {"Numpad6", 77},        {"NumpadAdd", 78},      {"Numpad1", 79},       {"Numpad2", 80},
    {"Numpad3", 81},        {"Numpad0", 82},        {"NumpadDecimal", 83}, {"IntlBackslash", 86},
    {"F11", 87},            {"F12", 88},            {"IntlRo", 89},        {"NumpadEnter", 96},
    {"ControlRight", 97},   {"NumpadDivide", 98},   {"PrintScreen", 99},   {"AltRight", 100},
    {"Home", 102},          {"ArrowUp", 103},       {"PageUp", 104},       {"ArrowLeft", 105},
    {"ArrowRight", 106},    {"End", 107},           {"ArrowDown", 108},    {"PageDown", 109},
    {"Insert", 110},        {"Delete", 111},        {"NumpadEqual", 117},  {"Pause", 119},
    {"NumpadComma", 121},   {"IntlYen", 124},       {"MetaLeft", 125},     {"MetaRight", 126},
    {"OSLeft", 125},        {"OSRight", 126},       {"ContextMenu", 127},  {"F13", 183},
    {"F14", 184},           {"F15", 185},           {"F16", 186},          {"F17", 187},
    {"F18", 188},           {"F19", 189},           {"F20", 190},          {"F21", 191},
    {"F22", 192},           {"F23", 193},           {"F24", 194},
};

// Scales p linearly from [lo, hi) onto [0, extent) and clamps to [0, extent − 1]; e.g. lo 100, hi
// 500, extent 1920, p 300 gives 200 / 400 × 1920 = 960. An extent of 0 returns early, because
// extent − 1 would wrap around in unsigned arithmetic.
double map_axis(double p, double lo, double hi, std::uint32_t extent) {
  if (extent == 0) return 0;
  double v = (p - lo) / (hi - lo) * extent;
  return std::clamp(v, 0.0, static_cast<double>(extent - 1));
}

// Framework button numbers 0, 1 and 2 only; any other number has no device code and is dropped by
// every caller.
std::optional<std::uint32_t> button_code(int button) {
  switch (button) {
    case 0: return ds::kButtonLeft;
    case 1: return ds::kButtonRight;
    case 2: return ds::kButtonMiddle;
    default: return std::nullopt;
  }
}

}  // namespace

// Names not in the table yield nothing, so the key is never sent.
std::optional<std::uint32_t> linux_key_code(std::string_view physical) {
  for (const auto& k : kKeys) {
    if (k.physical == physical) return k.code;
  }
  return std::nullopt;
}

std::optional<ds::PointerMove> map_device_point(vexa_ui::Rect drawn, FrameSize size, double px,
                                                double py) {
  // Written as negated comparisons so a NaN width or height is rejected along with zero and
  // negative ones.
  if (!(drawn.width > 0) || !(drawn.height > 0)) return std::nullopt;
  // Half-open test: a point exactly on the right or bottom edge is outside, and a NaN coordinate
  // fails every comparison.
  if (!(px >= drawn.left() && px < drawn.right() && py >= drawn.top() && py < drawn.bottom())) {
    return std::nullopt;
  }
  return ds::PointerMove{map_axis(px, drawn.left(), drawn.right(), size.width),
                         map_axis(py, drawn.top(), drawn.bottom(), size.height)};
}

std::optional<ds::PointerMove> nearest_device_point(vexa_ui::Rect drawn, FrameSize size, double px,
                                                   double py) {
  // NaN is checked here because std::clamp would pass a NaN through unchanged.
  if (!(drawn.width > 0) || !(drawn.height > 0) || std::isnan(px) || std::isnan(py)) return std::nullopt;
  // Clamps into the closed rectangle first; e.g. left 0, width 400, device width 800, px 1000
  // clamps to 400, maps to 800, and map_axis caps it at 799.
  return ds::PointerMove{map_axis(std::clamp(px, drawn.left(), drawn.right()), drawn.left(), drawn.right(), size.width),
                         map_axis(std::clamp(py, drawn.top(), drawn.bottom()), drawn.top(), drawn.bottom(), size.height)};
}

std::vector<ds::DeviceInput> button_inputs(int button, bool pressed) {
  auto code = button_code(button);
  if (!code) return {};
  std::vector<ds::DeviceInput> out;
  // Only a primary press gets the marker, and it goes ahead of the button record.
  if (pressed && *code == ds::kButtonLeft) out.emplace_back(ds::PressMarker{1});
  out.emplace_back(ds::PointerButton{pressed, *code});
  return out;
}

std::optional<ds::DeviceInput> key_input(std::string_view physical, bool pressed) {
  auto code = linux_key_code(physical);
  if (!code) return std::nullopt;
  return ds::Key{pressed, *code};
}

std::optional<ds::PointerMove> map_session_point(const DeviceStreamSession& session,
                                                 const std::optional<vexa_ui::Rect>& drawn,
                                                 double px, double py) {
  // Any missing piece (not Connected, no frame size, nothing drawn) means no point, so callers
  // send nothing.
  if (session.status.kind != SessionStatus::Kind::Connected || !session.frame_size || !drawn) {
    return std::nullopt;
  }
  return map_device_point(*drawn, *session.frame_size, px, py);
}

bool send_pointer_move(DeviceStreams& streams, const DeviceStreamSession& session,
                       const std::optional<vexa_ui::Rect>& drawn, double px, double py) {
  auto point = map_session_point(session, drawn, px, py);
  return point && streams.send_input(session, *point);
}

bool send_pointer_button(DeviceStreams& streams, DeviceStreamSession& session,
                         const std::optional<vexa_ui::Rect>& drawn, int button, bool pressed,
                         double px, double py) {
  // Unmapped buttons are refused before the bit is built, so bit is only ever 1, 2 or 4.
  if (!button_code(button)) return false;
  const auto bit = static_cast<std::uint8_t>(1u << button);
  const bool mapped = map_session_point(session, drawn, px, py).has_value();
  // Off the picture a press is never sent, and a release only if this button's press was (its bit
  // is set); e.g. press inside, drag out, release: the bit is set, so the release still goes out.
  if (!mapped && (pressed || !(session.buttons_down & bit))) return false;
  bool moved = false;
  if (!mapped && session.frame_size && drawn) {
    // Released outside the picture: let go at its nearest edge rather than where it last was.
    if (auto edge = nearest_device_point(*drawn, *session.frame_size, px, py)) moved = streams.send_input(session, *edge);
  }
  bool sent = false;
  // Each record is tried even if an earlier one failed; the call comes before `|| sent` so it is
  // never short-circuited.
  for (auto& input : button_inputs(button, pressed)) sent = streams.send_input(session, input) || sent;
  // The bit changes only when something was queued: a refused press never marks the button held,
  // and a refused release keeps it held for release_held_input.
  if (sent) session.buttons_down = pressed ? (session.buttons_down | bit) : (session.buttons_down & ~bit);
  return sent || moved;
}

bool send_key(DeviceStreams& streams, DeviceStreamSession& session, std::string_view physical,
              bool pressed) {
  auto code = linux_key_code(physical);
  if (!code) return false;
  auto& held = session.keys_down;
  auto at = std::find(held.begin(), held.end(), *code);
  // A release whose press never reached the device (or was let go already) is not sent.
  if (!pressed && at == held.end()) return false;
  // A refused key (session not Connected) leaves keys_down untouched.
  if (!streams.send_input(session, ds::Key{pressed, *code})) return false;
  // A repeated press is sent again but its code is stored once, so a single release clears it.
  if (pressed && at == held.end()) held.push_back(*code);
  // `at` is a real element here: a release with no stored press returned earlier.
  if (!pressed) held.erase(at);
  return true;
}

bool key_held(const DeviceStreamSession& session, std::string_view physical) {
  auto code = linux_key_code(physical);
  return code && std::find(session.keys_down.begin(), session.keys_down.end(), *code) != session.keys_down.end();
}

// Keys go first, then buttons; both lists are cleared whether or not the sends were accepted, so a
// session that is no longer Connected simply forgets its held input.
bool release_held_input(DeviceStreams& streams, DeviceStreamSession& session) {
  bool sent = false;
  for (std::uint32_t code : session.keys_down) sent = streams.send_input(session, ds::Key{false, code}) || sent;
  session.keys_down.clear();
  for (int button = 0; button < 3; ++button) {
    if (!(session.buttons_down & (1u << button))) continue;
    // button_code has a code for each of 0 to 2, so the dereference holds for this loop.
    sent = streams.send_input(session, ds::PointerButton{false, *button_code(button)}) || sent;
  }
  session.buttons_down = 0;
  return sent;
}

}  // namespace device
