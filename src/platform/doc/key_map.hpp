#pragma once
// A map object's keys in byte order, held in short sorted runs of at most kRun keys. A profile's
// map is a single run, so reading or saving it walks one block of memory instead of a tree node
// per key; the profile list's map of thousands of ids is a few hundred runs, so an insert moves
// at most one run's keys. Inserting or erasing invalidates iterators, except that erase returns
// the position of the next key.
#include "platform/doc/slot.hpp"

#include <cstddef>
#include <memory_resource>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vexa::doc::detail {

class KeyMap {
 public:
  using value_type = std::pair<std::string, Slot>;
  using Run = std::pmr::vector<value_type>;
  using Runs = std::pmr::vector<Run>;
  static constexpr std::size_t kRun = 32;

  template <typename RunsT, typename ValueT>
  class Iter {
   public:
    Iter(RunsT* runs, std::size_t run, std::size_t at) : runs_(runs), run_(run), at_(at) {}
    ValueT& operator*() const { return (*runs_)[run_][at_]; }
    ValueT* operator->() const { return &(*runs_)[run_][at_]; }
    Iter& operator++() {
      if (++at_ == (*runs_)[run_].size()) {
        ++run_;
        at_ = 0;
      }
      return *this;
    }
    friend bool operator==(const Iter& x, const Iter& y) { return x.run_ == y.run_ && x.at_ == y.at_; }

   private:
    friend class KeyMap;
    RunsT* runs_;
    std::size_t run_;
    std::size_t at_;
  };
  using iterator = Iter<Runs, value_type>;
  using const_iterator = Iter<const Runs, const value_type>;

  explicit KeyMap(std::pmr::memory_resource* memory) : runs_(memory) {}

  iterator begin() { return {&runs_, 0, 0}; }
  iterator end() { return {&runs_, runs_.size(), 0}; }
  const_iterator begin() const { return {&runs_, 0, 0}; }
  const_iterator end() const { return {&runs_, runs_.size(), 0}; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  const value_type& back() const { return runs_.back().back(); }

  iterator find(std::string_view key);
  const_iterator find(std::string_view key) const;
  // The key's position, added with an empty slot when missing; true when it was added.
  std::pair<iterator, bool> try_emplace(std::string_view key);
  iterator erase(iterator it);
  // Adds a key greater than every key held (a saved map lists its keys in order). `expected`
  // sizes the first run when the caller knows how many keys follow.
  Slot& append(std::string key, std::size_t expected = 0);

 private:
  struct Position {
    std::size_t run;
    std::size_t at;
    bool found;
  };
  Position lower_bound(std::string_view key) const;

  Runs runs_;
  std::size_t size_ = 0;
};

}  // namespace vexa::doc::detail
