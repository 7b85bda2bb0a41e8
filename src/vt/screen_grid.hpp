#pragma once
// The lines of one screen (main or alternate) in a ring: logical row r is physical line
// (top + r) % size, so the whole screen scrolls by moving `top` instead of the lines.
#include <algorithm>
#include <cstddef>
#include <utility>
#include <vector>

#include "vt/screen_line.hpp"

namespace vt {

class ScreenGrid {
 public:
  ScreenLine& operator[](std::size_t r) { return lines_[physical(r)]; }
  const ScreenLine& operator[](std::size_t r) const { return lines_[physical(r)]; }
  std::size_t size() const { return lines_.size(); }

  // Every line, in no particular order (for changes that treat all lines alike).
  std::vector<ScreenLine>& all() { return lines_; }

  // Logical rows [first, last) turn so that row `middle` becomes row `first`.
  void rotate(std::size_t first, std::size_t middle, std::size_t last) {
    if (first == 0 && last == lines_.size()) {
      top_ = physical(middle);
      return;
    }
    scratch_.clear();
    for (std::size_t r = middle; r < last; ++r) scratch_.push_back(std::move((*this)[r]));
    for (std::size_t r = first; r < middle; ++r) scratch_.push_back(std::move((*this)[r]));
    for (std::size_t r = first; r < last; ++r) (*this)[r] = std::move(scratch_[r - first]);
  }

  // The lines in logical order, top first, for changes of shape.
  std::vector<ScreenLine>& straightened() {
    std::rotate(lines_.begin(), lines_.begin() + static_cast<std::ptrdiff_t>(top_), lines_.end());
    top_ = 0;
    return lines_;
  }

 private:
  std::size_t physical(std::size_t r) const {
    std::size_t p = top_ + r;
    return p >= lines_.size() ? p - lines_.size() : p;
  }

  std::vector<ScreenLine> lines_;
  std::size_t top_ = 0;
  std::vector<ScreenLine> scratch_;
};

}  // namespace vt
