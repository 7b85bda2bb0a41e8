#pragma once
// The DEC special graphics character set (line drawing), designated with ESC ( 0: the bytes
// 0x5F..0x7E stand for these characters; every other byte keeps its ASCII meaning.
#include <array>

namespace vt {

inline char32_t dec_graphics(char32_t c) {
  static constexpr std::array<char32_t, 32> kTable = {
      U'\u00A0', U'\u25C6', U'\u2592', U'\u2409', U'\u240C', U'\u240D', U'\u240A', U'\u00B0',
      U'\u00B1', U'\u2424', U'\u240B', U'\u2518', U'\u2510', U'\u250C', U'\u2514', U'\u253C',
      U'\u23BA', U'\u23BB', U'\u2500', U'\u23BC', U'\u23BD', U'\u251C', U'\u2524', U'\u2534',
      U'\u252C', U'\u2502', U'\u2264', U'\u2265', U'\u03C0', U'\u2260', U'\u00A3', U'\u00B7'};
  return c >= 0x5F && c <= 0x7E ? kTable[c - 0x5F] : c;
}

}  // namespace vt
