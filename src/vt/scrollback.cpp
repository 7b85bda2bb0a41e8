/*
 * Keeps scrolled-off lines in a ring: start_ indexes the oldest line, and slot() folds logical
 * positions past the vector's end back to its front. push grows the vector until limit_, then
 * overwrites the oldest line. set_limit and clear straighten or empty the ring and add what they
 * drop to dropped_.
 */
#include "vt/scrollback.hpp"

#include <algorithm>
#include <utility>

namespace vt {

void Scrollback::push(ScreenLine& line) {
  if (limit_ == 0) {
    ++dropped_;
    return;
  }
  if (count_ < limit_) {
    if (count_ == ring_.size()) {
      // Still growing: the ring is straight (start_ is 0) until it first fills.
      ring_.push_back(std::move(line));
      line = ScreenLine{};
    } else {
      // Slots beyond count_ exist after pop_newest shrank count_; the swap hands that slot's old
      // buffer back to the caller.
      std::swap(ring_[slot(count_)], line);
    }
    ++count_;
    return;
  }
  std::swap(ring_[start_], line);
  start_ = start_ + 1 == ring_.size() ? 0 : start_ + 1;
  ++dropped_;
}

bool Scrollback::pop_newest(ScreenLine& line) {
  if (count_ == 0) return false;
  std::swap(ring_[slot(count_ - 1)], line);
  --count_;
  return true;
}

void Scrollback::straighten() {
  std::rotate(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(start_), ring_.end());
  start_ = 0;
}

void Scrollback::set_limit(std::size_t limit) {
  straighten();
  if (count_ > limit) {
    ring_.erase(ring_.begin(), ring_.begin() + static_cast<std::ptrdiff_t>(count_ - limit));
    dropped_ += count_ - limit;
    count_ = limit;
  }
  ring_.resize(count_);
  ring_.shrink_to_fit();
  limit_ = limit;
}

void Scrollback::clear() {
  ring_.clear();
  ring_.shrink_to_fit();
  start_ = 0;
  dropped_ += count_;
  count_ = 0;
}

}  // namespace vt
