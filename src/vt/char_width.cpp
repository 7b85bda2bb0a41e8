#include "vt/char_width.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

#include "vt/char_width_ranges.hpp"

namespace vt {
namespace {

template <std::size_t N>
bool in_ranges(const detail::CodeRange (&ranges)[N], char32_t c) {
  auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                             [](char32_t v, const detail::CodeRange& r) { return v < r.first; });
  return it != std::begin(ranges) && c <= std::prev(it)->last;
}

int width_from_ranges(char32_t c) {
  if (in_ranges(detail::kCombiningRanges, c)) return 0;
  return in_ranges(detail::kWideRanges, c) ? 2 : 1;
}

// The first two planes, where nearly all text and emoji live, as a table of widths (two bits
// per character, 32 KiB): one lookup instead of two binary searches per character.
constexpr std::size_t kTableSize = 0x20000;

const std::array<std::uint8_t, kTableSize / 4>& plane_widths() {
  static const auto table = [] {
    std::array<std::uint8_t, kTableSize / 4> t{};
    for (std::size_t c = 0; c < kTableSize; ++c) {
      auto w = static_cast<unsigned>(width_from_ranges(static_cast<char32_t>(c)));
      t[c / 4] = static_cast<std::uint8_t>(t[c / 4] | (w << (2 * (c % 4))));
    }
    return t;
  }();
  return table;
}

}  // namespace

int char_width(char32_t c) {
  // Below the first combining mark everything is narrow.
  if (c < 0x300) return 1;
  if (c < kTableSize) return (plane_widths()[c / 4] >> (2 * (c % 4))) & 3;
  return width_from_ranges(c);
}

}  // namespace vt
