/*
 * Turns test strings into bytes for a TerminalScreen and reads its rows back as UTF-8, so tests
 * can compare screens as text. bytes_of views a string's bytes in place and feed hands them to the
 * screen. utf8 encodes one code point, which row_text uses for each cell's character and combining
 * mark. same_screen checks size, cursor, pen, modes, parser state, pending UTF-8, every screen row
 * and every scrollback line.
 */
#pragma once
// Helpers shared by the terminal tests: feeding text and reading rows back as text.
#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "vt/terminal_screen.hpp"

namespace vt::testing {

// The span points into the string's own storage, so the text must outlive any use of the span.
inline std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

inline void feed(TerminalScreen& screen, std::string_view text) {
  screen.feed(bytes_of(text));
}

// The byte count follows the range; e.g. U+4E2D is below 0x10000 and encodes as 0xE4, 0xB8, 0xAD.
inline std::string utf8(char32_t c) {
  std::string out;
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

// `bytes` with controls shown as \xNN, for failure messages.
inline std::string printable(std::string_view bytes) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7F) {
      out += ch;
    } else {
      out += "\\x";
      out += hex[b >> 4];
      out += hex[b & 15];
    }
  }
  return out;
}

// Row `r` as UTF-8 text, trailing blanks kept.
inline std::string row_text(const TerminalScreen& screen, std::size_t r) {
  std::string out;
  for (const TerminalCell& cell : screen.row(r)) {
    // The right half of a wide character adds no text; its left cell already wrote the character.
    if (cell.has(attr::kWideContinuation)) continue;
    out += utf8(cell.character);
    // A zero combining value means the cell carries no mark.
    if (cell.combining) out += utf8(cell.combining);
  }
  return out;
}

// Row `r` with trailing spaces removed.
inline std::string row_trimmed(const TerminalScreen& screen, std::size_t r) {
  std::string text = row_text(screen, r);
  // On an all-space row find_last_not_of gives npos, and npos + 1 wraps to 0, so the whole row is
  // erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// Everything a view can see, plus where the parser stands.
inline bool same_screen(const TerminalScreen& a, const TerminalScreen& b) {
  if (a.width() != b.width() || a.height() != b.height()) return false;
  if (a.cursor_row() != b.cursor_row() || a.cursor_column() != b.cursor_column()) return false;
  if (a.wrap_pending() != b.wrap_pending() || !(a.pen() == b.pen()) || a.modes() != b.modes())
    return false;
  if (a.alternate_screen() != b.alternate_screen() || a.scrollback().size() != b.scrollback().size())
    return false;
  // A stream cut mid-sequence must leave the parser exactly where one whole chunk would.
  if (a.parser().state() != b.parser().state() ||
      a.parser().utf8_pending() != b.parser().utf8_pending())
    return false;
  for (std::size_t r = 0; r < a.height(); ++r) {
    auto ra = a.row(r);
    auto rb = b.row(r);
    if (!std::equal(ra.begin(), ra.end(), rb.begin())) return false;
  }
  // The scrollback sizes already matched, so line(i) is valid on both sides.
  for (std::size_t i = 0; i < a.scrollback().size(); ++i) {
    const auto& la = a.scrollback().line(i).cells;
    const auto& lb = b.scrollback().line(i).cells;
    if (la != lb) return false;
  }
  return true;
}

}  // namespace vt::testing
