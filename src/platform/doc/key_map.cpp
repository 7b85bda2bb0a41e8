/*
 * Implements KeyMap's lookup and updates over its sorted runs. lower_bound finds a key with two
 * binary searches, first over the runs by their last key and then within the chosen run, and find
 * and try_emplace work from the Position it returns. No run is left empty, because erase drops a
 * run once it empties, which lets the search read each run's last key.
 */
#include "platform/doc/key_map.hpp"

#include <algorithm>
#include <iterator>

namespace vexa::doc::detail {

KeyMap::Position KeyMap::lower_bound(std::string_view key) const {
  // The first run whose last key is not less than `key` holds the key, if any run does.
  auto run = std::partition_point(runs_.begin(), runs_.end(),
                                  [&](const Run& r) { return std::string_view(r.back().first) < key; });
  // The key is greater than every run's last key, so it is missing and would go after all runs.
  if (run == runs_.end()) return {runs_.size(), 0, false};
  auto at = std::partition_point(run->begin(), run->end(),
                                 [&](const value_type& v) { return std::string_view(v.first) < key; });
  return {static_cast<std::size_t>(run - runs_.begin()), static_cast<std::size_t>(at - run->begin()),
          at->first == key};
}

KeyMap::iterator KeyMap::find(std::string_view key) {
  Position p = lower_bound(key);
  return p.found ? iterator(&runs_, p.run, p.at) : end();
}

KeyMap::const_iterator KeyMap::find(std::string_view key) const {
  Position p = lower_bound(key);
  return p.found ? const_iterator(&runs_, p.run, p.at) : end();
}

std::pair<KeyMap::iterator, bool> KeyMap::try_emplace(std::string_view key) {
  Position p = lower_bound(key);
  if (p.found) return {iterator(&runs_, p.run, p.at), false};
  if (runs_.empty()) {
    runs_.emplace_back();
  } else if (p.run == runs_.size()) {
    // Greater than every key: it ends the last run.
    p.run = runs_.size() - 1;
    p.at = runs_.back().size();
  }
  Run* run = &runs_[p.run];
  run->emplace(run->begin() + static_cast<std::ptrdiff_t>(p.at), std::string(key), Slot{});
  ++size_;
  // With kRun 32, a run that reaches 33 keys keeps 16 and the new run takes 17; a key inserted at
  // index 20 then sits at index 4 of the new run, so the position is moved there.
  if (run->size() > kRun) {
    // A full run gives its upper half to a new run right after it.
    std::size_t half = run->size() / 2;
    Run upper(std::make_move_iterator(run->begin() + static_cast<std::ptrdiff_t>(half)),
              std::make_move_iterator(run->end()), runs_.get_allocator());
    run->erase(run->begin() + static_cast<std::ptrdiff_t>(half), run->end());
    runs_.insert(runs_.begin() + static_cast<std::ptrdiff_t>(p.run + 1), std::move(upper));
    if (p.at >= half) {
      ++p.run;
      p.at -= half;
    }
  }
  return {iterator(&runs_, p.run, p.at), true};
}

// If the run empties it is removed, and the same run index then names the next run. If the run's
// last key was erased, the next key starts the next run. Either way the result is the next key's
// position, or end().
KeyMap::iterator KeyMap::erase(iterator it) {
  Run& run = runs_[it.run_];
  run.erase(run.begin() + static_cast<std::ptrdiff_t>(it.at_));
  --size_;
  if (run.empty()) {
    runs_.erase(runs_.begin() + static_cast<std::ptrdiff_t>(it.run_));
    return iterator(&runs_, it.run_, 0);
  }
  if (it.at_ == run.size()) return iterator(&runs_, it.run_ + 1, 0);
  return it;
}

Slot& KeyMap::append(std::string key, std::size_t expected) {
  // The new run reserves the keys still expected, capped at kRun: expecting 100 keys with 64 held
  // reserves 32, and with no hint it reserves nothing.
  if (runs_.empty() || runs_.back().size() == kRun) {
    runs_.emplace_back().reserve(std::min(expected - std::min(expected, size_), kRun));
  }
  ++size_;
  return runs_.back().emplace_back(std::move(key), Slot{}).second;
}

}  // namespace vexa::doc::detail
