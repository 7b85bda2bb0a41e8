#include "vt/keys.hpp"

#include <utility>

namespace vt {

std::string key_bytes(std::string_view key, std::string_view text, KeyModifiers modifiers) {
  static const std::pair<std::string_view, std::string_view> named[] = {
      {"Enter", "\r"},         {"Tab", "\t"},           {"Space", " "},          {"ArrowUp", "\x1b[A"},
      {"ArrowDown", "\x1b[B"}, {"ArrowRight", "\x1b[C"}, {"ArrowLeft", "\x1b[D"}, {"Home", "\x1b[H"},
      {"End", "\x1b[F"},       {"Backspace", "\x7f"},   {"Delete", "\x1b[3~"},   {"Escape", "\x1b"}};
  for (const auto& [name, bytes] : named) {
    if (key == name) return std::string(bytes);
  }
  if (modifiers.ctrl && text.size() == 1) {
    char c = text[0];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    if (c >= 'A' && c <= 'Z') return std::string(1, static_cast<char>(c - 64));
  }
  return std::string(text);
}

}  // namespace vt
