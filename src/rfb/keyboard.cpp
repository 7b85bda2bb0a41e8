#include "rfb/keyboard.hpp"

#include <algorithm>
#include <charconv>
#include <utility>

#include "rfb/utf8.hpp"

namespace rfb {

namespace {

// Physical keys (and the named keys spelled the same) that type no character.
constexpr std::pair<std::string_view, std::uint32_t> kKeys[] = {
    {"ShiftLeft", 0xffe1},    {"ShiftRight", 0xffe2},   {"ControlLeft", 0xffe3},
    {"ControlRight", 0xffe4}, {"CapsLock", 0xffe5},     {"AltLeft", 0xffe9},
    {"AltRight", 0xffea},     {"MetaLeft", 0xffeb},     {"MetaRight", 0xffec},
    {"OSLeft", 0xffeb},       {"OSRight", 0xffec},      {"ContextMenu", 0xff67},
    {"Enter", 0xff0d},        {"Tab", 0xff09},          {"Backspace", 0xff08},
    {"Escape", 0xff1b},       {"Delete", 0xffff},       {"Insert", 0xff63},
    {"Home", 0xff50},         {"End", 0xff57},          {"PageUp", 0xff55},
    {"PageDown", 0xff56},     {"ArrowLeft", 0xff51},    {"ArrowUp", 0xff52},
    {"ArrowRight", 0xff53},   {"ArrowDown", 0xff54},    {"PrintScreen", 0xff61},
    {"ScrollLock", 0xff14},   {"Pause", 0xff13},        {"NumLock", 0xff7f},
    {"Space", 0x0020},        {"NumpadEnter", 0xff8d},  {"NumpadMultiply", 0xffaa},
    {"NumpadAdd", 0xffab},    {"NumpadComma", 0xffac},  {"NumpadSubtract", 0xffad},
    {"NumpadDecimal", 0xffae}, {"NumpadDivide", 0xffaf}, {"NumpadEqual", 0xffbd},
    // Named keys that have no physical side.
    {"Control", 0xffe3},      {"Shift", 0xffe1},        {"Alt", 0xffe9},
    {"Meta", 0xffeb},         {"Super", 0xffeb},        {"AltGraph", 0xfe03},
};

// "F1" … "F24" and "Numpad0" … "Numpad9".
std::optional<std::uint32_t> numbered_keysym(std::string_view name) {
  auto number = [](std::string_view digits) -> std::optional<unsigned> {
    unsigned n = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), n);
    if (ec != std::errc() || end != digits.data() + digits.size() || digits.empty()) return std::nullopt;
    if (digits.size() > 1 && digits[0] == '0') return std::nullopt;
    return n;
  };
  if (name.size() >= 2 && name[0] == 'F') {
    auto n = number(name.substr(1));
    if (n && *n >= 1 && *n <= 24) return 0xffbe + (*n - 1);
  }
  if (name.starts_with("Numpad")) {
    auto n = number(name.substr(6));
    if (n && *n <= 9) return 0xffb0 + *n;
  }
  return std::nullopt;
}

std::optional<std::uint32_t> named_keysym(std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (const auto& [n, keysym] : kKeys) {
    if (n == name) return keysym;
  }
  return numbered_keysym(name);
}

// The first character of `s`, when it is the whole of a one-character string or `whole` is false.
std::optional<char32_t> first_char(std::string_view s, bool whole) {
  std::size_t at = 0;
  auto c = next_code_point(s, at);
  if (!c || (whole && at != s.size())) return std::nullopt;
  return c;
}

}  // namespace

std::optional<std::uint32_t> character_keysym(char32_t c) {
  if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c > 0x10ffff) return std::nullopt;
  if (c < 0x100) return static_cast<std::uint32_t>(c);
  return 0x01000000u | static_cast<std::uint32_t>(c);
}

std::optional<std::uint32_t> vnc_keysym(const KeyStroke& s) {
  if (auto k = named_keysym(s.code)) return k;
  if (auto k = named_keysym(s.key)) return k;
  // The typed character; under Control or Alt the text may be a control code or missing, and
  // the key's own character is what the remote program looks for.
  std::optional<char32_t> c = first_char(s.text, false);
  if (!c || *c < 0x20 || s.chord) {
    if (auto own = first_char(s.key, true)) c = own;
  }
  if (!c) return std::nullopt;
  // Under Shift a chord names the capital, or the server would lift Shift to type the small one.
  if (s.chord && s.shift && *c >= 'a' && *c <= 'z') *c -= 0x20;
  return character_keysym(*c);
}

std::vector<VncInput> VncKeyboard::change(const KeyStroke& stroke, bool pressed) {
  std::string id(stroke.code.empty() ? stroke.key : stroke.code);
  auto at = std::find_if(held_.begin(), held_.end(), [&](const Held& h) { return h.id == id; });
  if (!pressed) {
    if (at == held_.end()) return {};
    auto keysym = at->keysym;
    held_.erase(at);
    return {VncInput::key(false, keysym)};
  }
  // A repeated press of a held key repeats what it pressed.
  if (at != held_.end()) return {VncInput::key(true, at->keysym)};
  auto keysym = vnc_keysym(stroke);
  if (!keysym || id.empty()) return {};
  held_.push_back({std::move(id), *keysym});
  return {VncInput::key(true, *keysym)};
}

std::vector<VncInput> VncKeyboard::release_all() {
  std::vector<VncInput> out;
  for (auto it = held_.rbegin(); it != held_.rend(); ++it) out.push_back(VncInput::key(false, it->keysym));
  held_.clear();
  return out;
}

}  // namespace rfb
