#include "vt/char_width.hpp"

#include <algorithm>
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

}  // namespace

int char_width(char32_t c) {
  // Below the first combining mark everything is narrow: the common case costs one compare.
  if (c < 0x300) return 1;
  if (in_ranges(detail::kCombiningRanges, c)) return 0;
  return in_ranges(detail::kWideRanges, c) ? 2 : 1;
}

}  // namespace vt
