#pragma once
// What a map key holds: the operations written there that nothing has overwritten yet.
#include "platform/doc/types.hpp"

#include <cstddef>
#include <utility>
#include <vector>

namespace vexa::doc::detail {

// One visible operation at a map key. An entry holding an object is that object's creating op.
struct Entry {
  OpId id;
  Value value;
};

// A list of entries that keeps a single one inline: nearly every key holds exactly one, and one
// allocation less per key is a good part of what loading costs. Always contiguous.
class EntryList {
 public:
  Entry* begin() { return many_.empty() ? &one_ : many_.data(); }
  Entry* end() { return begin() + size(); }
  const Entry* begin() const { return many_.empty() ? &one_ : many_.data(); }
  const Entry* end() const { return begin() + size(); }
  std::size_t size() const { return many_.empty() ? (has_one_ ? 1 : 0) : many_.size(); }
  bool empty() const { return size() == 0; }
  const Entry& back() const { return *(end() - 1); }
  const Entry& operator[](std::size_t i) const { return begin()[i]; }
  void assign_one(Entry e) {
    many_.clear();
    one_ = std::move(e);
    has_one_ = true;
  }
  void assign(std::vector<Entry> all) {
    if (all.size() == 1) return assign_one(std::move(all[0]));
    has_one_ = false;
    many_ = std::move(all);
  }

 private:
  Entry one_;
  std::vector<Entry> many_;  // used only for two entries or more
  bool has_one_ = false;
};

// The operations at a key that nothing has overwritten yet, ascending by op order: more than one
// only after concurrent writes; the last one wins.
struct Slot {
  EntryList entries;
};

}  // namespace vexa::doc::detail
