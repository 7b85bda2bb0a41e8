#pragma once
// What a map key holds: the operations written there that nothing has overwritten yet.
#include "platform/doc/types.hpp"

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace vexa::doc::detail {

// One visible operation at a map key. An entry holding an object is that object's creating op.
struct Entry {
  OpId id;
  Value value;
};

// A list of entries that keeps a single one inline: nearly every key holds exactly one, and one
// allocation less per key is a good part of what loading costs. A second entry moves them all
// to the heap, which keeps a key small: saving and reading walk every key of every map.
// Always contiguous.
class EntryList {
 public:
  Entry* begin() { return many_ ? many_->data() : &one_; }
  Entry* end() { return begin() + size(); }
  const Entry* begin() const { return many_ ? many_->data() : &one_; }
  const Entry* end() const { return begin() + size(); }
  std::size_t size() const { return many_ ? many_->size() : (one_.id.counter != 0 ? 1 : 0); }
  bool empty() const { return size() == 0; }
  const Entry& back() const { return *(end() - 1); }
  const Entry& operator[](std::size_t i) const { return begin()[i]; }
  void assign_one(Entry e) {
    many_.reset();
    one_ = std::move(e);
  }
  void assign(std::vector<Entry> all) {
    if (all.size() == 1) return assign_one(std::move(all[0]));
    one_ = Entry{};
    many_ = all.empty() ? nullptr : std::make_unique<std::vector<Entry>>(std::move(all));
  }

 private:
  Entry one_;  // holds nothing while its op counter is 0, which no operation has
  std::unique_ptr<std::vector<Entry>> many_;  // only for two entries or more
};

// The operations at a key that nothing has overwritten yet, ascending by op order: more than one
// only after concurrent writes; the last one wins.
struct Slot {
  EntryList entries;
};

}  // namespace vexa::doc::detail
