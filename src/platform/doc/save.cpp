/*
 * Serializes a committed document into one byte string that carries its own checksum. An Encoder
 * writes the actor table, then the heads, then every object, all into one buffer. The actor table
 * must come first, because it fills the rank table that every later op id and head refers to. Op
 * ids are written as counter deltas against whichever op id was written before them anywhere in
 * the body, so a reader has to decode in exactly this order. save then compresses the body when
 * that yields a payload, frames it with magic, version and sizes, and appends a SHA-256 of the
 * framed bytes.
 */
#include "platform/doc/compress.hpp"
#include "platform/doc/document.hpp"
#include "platform/doc/format.hpp"
#include "platform/doc/state.hpp"
#include "platform/doc/utf8.hpp"
#include "platform/doc/uuid_key.hpp"

#include <algorithm>
#include <unordered_map>

namespace vexa::doc {

namespace {

using namespace detail;

struct Encoder {
  const State& s;
  Writer w;
  std::vector<std::uint32_t> rank;  // actor index -> position in the saved table
  // Counter of the op id written most recently, across all maps and texts; the next op id is
  // written relative to it.
  std::uint64_t last = 0;
  std::unordered_map<std::string_view, std::uint64_t> key_table;

  void op_id(OpId id) {
    // The difference is cast to a signed value, so a counter below the last one still encodes: 7
    // after 10 gives -3. Zigzag keeps small values of either sign short.
    w.varint(zigzag(static_cast<std::int64_t>(id.counter - last)));
    last = id.counter;
    w.varint(rank[id.actor]);
  }

  void actors() {
    std::vector<std::uint32_t> used;
    for (std::uint32_t i = 0; i < s.actors.size(); ++i) {
      // Only actors whose clock is not all zero go into the saved table.
      if (s.clocks[i].seq > 0 || s.clocks[i].max_op > 0) used.push_back(i);
    }
    // Sorting by the actor's bytes makes the table, and so each rank, independent of the order in
    // which this replica interned its actors. objects() relies on rank following byte order.
    std::sort(used.begin(), used.end(),
              [&](auto x, auto y) { return s.actors[x] < s.actors[y]; });
    rank.assign(s.actors.size(), 0);
    w.varint(used.size());
    for (std::uint32_t r = 0; r < used.size(); ++r) {
      rank[used[r]] = r;
      w.raw({reinterpret_cast<const char*>(s.actors[used[r]].data()), 16});
    }
    for (auto i : used) {
      w.varint(s.clocks[i].seq);
      w.varint(s.clocks[i].max_op);
    }
  }

  void heads() {
    w.varint(s.heads.size());
    for (const Head& h : s.heads) {
      w.raw({reinterpret_cast<const char*>(h.hash.data()), 32});
      w.varint(rank[h.actor]);
      w.varint(h.seq);
    }
  }

  void key(const std::string& k) {
    // Only a 36-character key that uuid_key_bytes accepts is written in its 16-byte form; every
    // other key is written as a name.
    if (k.size() != 36) return literal_key(k);
    if (auto uuid = uuid_key_bytes(k)) {
      w.u8(kKeyUuid);
      w.raw({reinterpret_cast<const char*>(uuid->data()), 16});
      return;
    }
    literal_key(k);
  }

  // Field names repeat in every profile: each is written once, then referred to by number.
  // The few names of a schema are found by a scan that rejects on length and first byte; a
  // document with many distinct names goes on in the hash table.
  struct Known {
    std::string_view name;
    std::uint64_t number;
  };
  std::vector<Known> recent;
  static constexpr std::size_t kScanned = 32;

  void literal_key(const std::string& k) {
    for (const Known& known : recent) {
      // Length and first byte reject most names before the full compare. Empty names never enter
      // this list, because their first byte would be read.
      if (known.name.size() == k.size() && known.name[0] == k[0] && known.name == k) {
        w.varint(kKeyTableBase + known.number);
        return;
      }
    }
    // A new name gets the table's size before insertion as its number, so names are numbered 0, 1,
    // 2 in order of first appearance. A reader must number them the same way.
    auto [it, added] = key_table.try_emplace(k, key_table.size());
    if (!added) {
      w.varint(kKeyTableBase + it->second);
      return;
    }
    if (recent.size() < kScanned && !k.empty()) recent.push_back({k, it->second});
    w.u8(kKeyLiteral);
    w.str(k);
  }

  void value(const Value& v) {
    if (auto* str = std::get_if<std::string>(&v)) {
      w.u8(kString);
      w.str(*str);
    } else if (auto* u = std::get_if<std::uint64_t>(&v)) {
      w.u8(kUnsigned);
      w.varint(*u);
    } else if (auto* b = std::get_if<bool>(&v)) {
      w.u8(*b ? kTrue : kFalse);
    } else {
      // Only the kind is written for a nested object. The entry's op id is that object's creating
      // op, and that op id identifies the object.
      w.u8(std::get<ObjectRef>(v).type == ObjType::Map ? kMapRef : kTextRef);
    }
  }

  void map(const Object& o) {
    w.varint(o.keys.size());
    for (const auto& [k, slot] : o.keys) {
      key(k);
      w.varint(slot.entries.size());
      for (const Entry& e : slot.entries) {
        op_id(e.id);
        value(e.value);
      }
    }
  }

  static bool continues(const Elem& prev, const Elem& next) {
    // A run is a stretch of typing: one actor's consecutive counters, each inserted right after
    // the one before, all deleted or all not. For example, "abc" at counters 5, 6 and 7 is one
    // run, written as id 5 and the string "abc".
    return next.id.actor == prev.id.actor && next.id.counter == prev.id.counter + 1 &&
           next.origin == prev.id && next.deleted == prev.deleted;
  }

  // Reused from one text to the next: a profile list has a text per profile.
  std::vector<std::pair<std::size_t, std::size_t>> runs;
  std::string chars;

  void text(const Object& o) {
    runs.clear();
    for (std::size_t i = 0; i < o.elems.size();) {
      std::size_t j = i + 1;
      while (j < o.elems.size() && continues(o.elems[j - 1], o.elems[j])) ++j;
      runs.emplace_back(i, j);
      i = j;
    }
    w.varint(runs.size());
    for (auto [begin, end] : runs) {
      const Elem& first = o.elems[begin];
      op_id(first.id);
      // An origin at the start of the text (counter 0) is written as a 0 flag with no op id.
      w.u8(first.origin.counter == 0 ? 0 : 1);
      if (first.origin.counter != 0) op_id(first.origin);
      w.u8(first.deleted);
      chars.clear();
      for (std::size_t i = begin; i < end; ++i) append_utf8(chars, o.elems[i].ch);
      w.str(chars);
    }
  }

  void objects() {
    // Ascending op id: counter, then actor bytes, which is the actor's rank in the saved table.
    struct Key {
      std::uint64_t counter;
      std::uint32_t actor_rank;
      std::uint32_t index;
      bool operator<(const Key& o) const {
        return counter != o.counter ? counter < o.counter : actor_rank < o.actor_rank;
      }
    };
    std::vector<Key> keys;
    // Index 0 is the root, which State's constructor creates, so the size is at least 1. The root
    // is written first and without an id.
    keys.reserve(s.objects.size() - 1);
    for (std::uint32_t i = 1; i < s.objects.size(); ++i) {
      keys.push_back(Key{s.objects[i].id.counter, rank[s.objects[i].id.actor], i});
    }
    // Objects are created nearly in op order, so the table is seldom out of order.
    if (!std::is_sorted(keys.begin(), keys.end())) std::sort(keys.begin(), keys.end());
    std::vector<std::uint32_t> order{0};
    order.reserve(s.objects.size());
    for (const Key& k : keys) order.push_back(k.index);
    w.varint(order.size());
    for (auto index : order) {
      const Object& o = s.objects[index];
      if (index != 0) op_id(o.id);
      w.u8(static_cast<std::uint8_t>(o.type));
      if (o.type == ObjType::Map) {
        map(o);
      } else {
        text(o);
      }
    }
  }
};

}  // namespace

std::string Document::save() {
  // Committing first turns pending ops into a change, so the saved heads and clocks include them.
  commit();
  Encoder e{*state_, {}, {}, 0, {}, {}, {}, {}};
  e.w.bytes().reserve(state_->objects.size() * 96);  // about what a profile's objects take
  e.actors();
  e.heads();
  e.objects();
  const std::string& body = e.w.bytes();
  std::string payload = deflate_body(body);
  Writer file;
  file.raw(kMagic);
  file.varint(kFormatVersion);
  // An empty payload from deflate_body means the body is stored uncompressed.
  file.u8(payload.empty() ? kRaw : kDeflate);
  file.varint(body.size());
  const std::string& data = payload.empty() ? body : payload;
  file.varint(data.size());
  file.raw(data);
  // The hash covers every byte written before it, the header included.
  ChangeHash sum = sha256(file.bytes());
  file.raw({reinterpret_cast<const char*>(sum.data()), sum.size()});
  return std::move(file.bytes());
}

}  // namespace vexa::doc
