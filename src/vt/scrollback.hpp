#pragma once
// Lines scrolled off the top of the main screen, oldest first, up to a limit. Memory grows
// with what was written: nothing is reserved ahead, and once the limit is reached the oldest
// line's buffer is reused for the newest.
#include <cstddef>
#include <vector>

#include "vt/screen_line.hpp"

namespace vt {

inline constexpr std::size_t kDefaultScrollbackLimit = 10000;

class Scrollback {
 public:
  explicit Scrollback(std::size_t limit = kDefaultScrollbackLimit) : limit_(limit) {}

  // Keeps `line` as the newest and leaves in `line` a buffer to reuse (possibly the evicted
  // oldest line's, possibly empty). With a limit of 0 nothing is kept.
  void push(ScreenLine& line);
  // Removes the newest line into `line` (for a screen that grows taller); false when empty.
  bool pop_newest(ScreenLine& line);

  std::size_t size() const { return count_; }
  std::size_t limit() const { return limit_; }
  // Lines ever dropped from the oldest end (evicted, cut by a lower limit or cleared): history
  // positions taken before moved up by the growth of this count.
  std::size_t dropped() const { return dropped_; }
  // Drops the oldest lines beyond the new limit.
  void set_limit(std::size_t limit);
  void clear();

  // Line `i`, 0 the oldest.
  const ScreenLine& line(std::size_t i) const { return ring_[slot(i)]; }

 private:
  std::size_t slot(std::size_t i) const {
    std::size_t s = start_ + i;
    return s >= ring_.size() ? s - ring_.size() : s;
  }
  void straighten();

  std::vector<ScreenLine> ring_;
  std::size_t start_ = 0;
  std::size_t count_ = 0;
  std::size_t limit_;
  std::size_t dropped_ = 0;
};

}  // namespace vt
