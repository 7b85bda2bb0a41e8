/*
 * Reads a saved document back into a State. unwrap checks the outer frame (magic, format version,
 * encoding, sizes and a trailing SHA-256 of all bytes before it) and returns the body, inflated
 * when it is compressed. Decoder then parses actors with their clocks, then heads, then objects,
 * using one Reader whose failed flag is checked after each record. Op ids met while parsing are
 * collected in OpIdUse and checked for repeats once the objects are linked. A document that passes
 * gets a fresh random actor for this replica's own writes.
 */
#include "platform/doc/compress.hpp"
#include "platform/doc/document.hpp"
#include "platform/doc/format.hpp"
#include "platform/doc/state.hpp"
#include "platform/doc/utf8.hpp"
#include "platform/doc/uuid_key.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace vexa::doc {

namespace {

using namespace detail;

std::unexpected<LoadError> corrupted(std::string_view why) {
  return std::unexpected(LoadError{fmt::format("the document file is corrupted ({})", why)});
}

// The op ids a body uses, as runs of consecutive counters per actor, to find any used twice.
class OpIdUse {
 public:
  // Records `count` consecutive counters of one actor starting at `first`.
  void add(OpId first, std::size_t count) { runs_.push_back(Run{first.actor, first.counter, count}); }

  bool all_distinct(const std::vector<Clock>& clocks) const {
    // A bit per counter when the counters are dense enough (any real document); otherwise
    // (a hostile file with huge sparse counters) sorting the runs.
    std::uint64_t total = 0;
    // total is one bit for each possible counter of every actor. Bits are used while total stays
    // within 64 per recorded run plus 4096; e.g. two actors with max_op 3 and 5 give total 10.
    for (const Clock& c : clocks) total += c.max_op + 1;
    if (total <= 64 * runs_.size() + 4096) return distinct_by_bits(clocks, total);
    return distinct_by_sorting();
  }

 private:
  struct Run {
    std::uint32_t actor;
    std::uint64_t first;
    std::uint64_t count;
  };

  bool distinct_by_bits(const std::vector<Clock>& clocks, std::uint64_t total) const {
    // Each actor gets its own span of bits: with max_op 3 and 5 the bases are 0 and 4, so counter
    // 2 of the second actor is bit 6.
    std::vector<std::uint64_t> base(clocks.size());
    std::uint64_t at = 0;
    for (std::size_t i = 0; i < clocks.size(); ++i) {
      base[i] = at;
      at += clocks[i].max_op + 1;
    }
    std::vector<bool> seen(total, false);
    for (const Run& run : runs_) {
      // The loader checked every counter against its actor's clock, so the run fits.
      for (std::uint64_t k = 0; k < run.count; ++k) {
        auto bit = seen[base[run.actor] + run.first + k];
        if (bit) return false;
        bit = true;
      }
    }
    return true;
  }

  // Once the runs are sorted by actor and first counter, an overlap anywhere means some
  // neighbouring pair overlaps, so checking adjacent pairs is enough. first - prev.first <
  // prev.count means the later run starts inside the earlier one.
  bool distinct_by_sorting() const {
    std::vector<Run> runs = runs_;
    std::sort(runs.begin(), runs.end(), [](const Run& x, const Run& y) {
      return x.actor != y.actor ? x.actor < y.actor : x.first < y.first;
    });
    for (std::size_t i = 1; i < runs.size(); ++i) {
      const Run& prev = runs[i - 1];
      if (prev.actor == runs[i].actor && runs[i].first - prev.first < prev.count) return false;
    }
    return true;
  }

  std::vector<Run> runs_;
};

// Parses a body into a fresh state. Every count is checked against the bytes left before it
// sizes anything, and every reference is checked before it is used.
struct Decoder {
  Reader r;
  State& s;
  // The previous op id's counter. Each counter is stored as a zigzag delta from it across the
  // whole body, so the parse order must match the save order.
  std::uint64_t last = 0;
  std::vector<std::string> key_table;
  std::string error;
  OpIdUse used;

  // Keeps the first reason only; later ones do not overwrite it.
  bool bad(std::string_view why) {
    if (error.empty()) error = why;
    return false;
  }

  bool op_id(OpId& out) {
    last += static_cast<std::uint64_t>(unzigzag(r.varint()));
    std::uint64_t actor = r.varint();
    if (r.failed()) return false;
    // Counter 0 is the null id and is never a valid operation; every other counter must lie within
    // its actor's max_op.
    if (actor >= s.clocks.size() || last == 0 || last > s.clocks[actor].max_op) {
      return bad("operation id out of range");
    }
    out = OpId{last, static_cast<std::uint32_t>(actor)};
    return true;
  }

  bool actors() {
    // Each actor takes at least 18 bytes: 16 id bytes and two varints. Interning must give indexes
    // 0, 1, 2 in order, so an actor whose index differs from its position is a repeat.
    std::size_t n = r.count(18);
    for (std::size_t i = 0; i < n; ++i) {
      ActorId actor;
      auto bytes = r.raw(16);
      if (r.failed()) return false;
      std::copy(bytes.begin(), bytes.end(), actor.begin());
      if (s.intern_actor(actor) != i) return bad("repeated actor");
    }
    // One seq and max_op follow per actor, in actor order; max_counter ends as the greatest
    // counter any actor used.
    for (Clock& c : s.clocks) {
      c.seq = r.varint();
      c.max_op = r.varint();
      // Far past anything real, and it keeps new counters from wrapping around.
      if (c.max_op > kMaxCounter) return bad("operation counter out of range");
      s.max_counter = std::max(s.max_counter, c.max_op);
    }
    return !r.failed();
  }

  bool heads() {
    // Each head takes at least 34 bytes: 32 hash bytes and two varints. The strictly increasing
    // hash order also rules out duplicate heads.
    std::size_t n = r.count(34);
    for (std::size_t i = 0; i < n && !r.failed(); ++i) {
      Head h;
      auto bytes = r.raw(32);
      std::copy(bytes.begin(), bytes.end(), h.hash.begin());
      std::uint64_t actor = r.varint();
      h.seq = r.varint();
      if (r.failed()) return false;
      if (actor >= s.clocks.size() || h.seq == 0 || h.seq > s.clocks[actor].seq) {
        return bad("head out of range");
      }
      h.actor = static_cast<std::uint32_t>(actor);
      if (!s.heads.empty() && !(s.heads.back().hash < h.hash)) return bad("heads out of order");
      s.heads.push_back(h);
    }
    return !r.failed();
  }

  // A key is either a UUID in 16 bytes, or a literal string that is also added to the table, or a
  // reference by table index to an earlier literal. Any other code below kKeyTableBase wraps to a
  // huge index and is rejected.
  bool key(std::string& out) {
    std::uint64_t code = r.varint();
    if (code == kKeyUuid) {
      auto bytes = r.raw(16);
      if (r.failed()) return false;
      out = uuid_key_text(reinterpret_cast<const std::uint8_t*>(bytes.data()));
    } else if (code == kKeyLiteral) {
      out = r.str();
      key_table.push_back(out);
    } else if (code - kKeyTableBase < key_table.size()) {
      out = key_table[code - kKeyTableBase];
    } else {
      // A failed read leaves error empty, so load reports a truncated body.
      return r.failed() ? false : bad("unknown key reference");
    }
    return !r.failed();
  }

  bool value(Value& out) {
    switch (r.u8()) {
      case kString: out = std::string(r.str()); break;
      case kUnsigned: out = r.varint(); break;
      case kFalse: out = false; break;
      case kTrue: out = true; break;
      // Object references get a placeholder ObjId here; link_objects fills in the index once every
      // object is parsed.
      case kMapRef: out = ObjectRef{ObjId{}, ObjType::Map}; break;
      case kTextRef: out = ObjectRef{ObjId{}, ObjType::Text}; break;
      default: return r.failed() ? false : bad("unknown value type");
    }
    return !r.failed();
  }

  bool slot(Slot& slot) {
    // Each entry takes at least 3 bytes: two op id varints and a type byte. A single entry needs
    // no order check; several must be in strictly increasing op id order, so the winner comes
    // last.
    std::size_t n = r.count(3);
    if (n == 0) return r.failed() ? false : bad("empty key");
    if (n == 1) {
      Entry e;
      if (!op_id(e.id) || !value(e.value)) return false;
      used.add(e.id, 1);
      slot.entries.assign_one(std::move(e));
      return true;
    }
    std::vector<Entry> entries(n);
    for (std::size_t i = 0; i < n; ++i) {
      Entry& e = entries[i];
      if (!op_id(e.id) || !value(e.value)) return false;
      if (i > 0 && !s.before(entries[i - 1].id, e.id)) return bad("entries out of order");
      used.add(e.id, 1);
    }
    slot.entries.assign(std::move(entries));
    return true;
  }

  bool map(Object& o) {
    std::size_t n = r.count(4);
    std::string k;
    for (std::size_t i = 0; i < n; ++i) {
      if (!key(k)) return false;
      // Keys must be strictly increasing, which lets append add each one without searching; `n`
      // lets append size the first run.
      if (!o.keys.empty() && !(o.keys.back().first < k)) return bad("keys out of order");
      if (!slot(o.keys.append(std::move(k), n))) return false;
    }
    return !r.failed();
  }

  // A run is consecutive characters by one actor. The first takes the stored origin, or the null
  // id when none is stored; each later one takes the previous character as origin and the next
  // counter. room caps the counters at the actor's max_op: with max_op 10 and first counter 8, a
  // run of "abcd" gets 8, 9 and 10 and fails on the fourth.
  bool run(Object& o) {
    Elem e;
    if (!op_id(e.id)) return false;
    std::uint8_t has_origin = r.u8();
    if (has_origin > 1) return r.failed() ? false : bad("bad text origin");
    if (has_origin && !op_id(e.origin)) return false;
    std::uint8_t deleted = r.u8();
    std::string_view utf8 = r.str();
    if (r.failed()) return false;
    if (deleted > 1 || utf8.empty()) return bad("bad text run");
    e.deleted = deleted;
    std::size_t first = o.elems.size();
    o.elems.reserve(first + utf8.size());
    std::uint64_t room = s.clocks[e.id.actor].max_op - e.id.counter;
    bool ok = decode_utf8_each(utf8, [&](char32_t ch) {
      if (o.elems.size() > first && room-- == 0) return false;
      e.ch = ch;
      o.elems.push_back(e);
      e.origin = e.id;
      ++e.id.counter;
      return true;
    });
    if (!ok) return bad("bad text run");
    // All characters of a run share one deleted flag, and visible counts only runs that are not
    // deleted.
    used.add(o.elems[first].id, o.elems.size() - first);
    if (!deleted) o.visible += o.elems.size() - first;
    return true;
  }

  bool text(Object& o) {
    std::size_t n = r.count(5);
    for (std::size_t i = 0; i < n; ++i) {
      if (!run(o)) return false;
    }
    return !r.failed();
  }

  // The root has no op id and must be a map. Every other object must have a greater op id than the
  // previous one, so objects appear in order of creating id.
  bool object(bool root) {
    OpId id{};
    if (!root && !op_id(id)) return false;
    std::uint8_t type = r.u8();
    if (type > 1) return r.failed() ? false : bad("unknown object type");
    if (root && type != 0) return bad("root is not a map");
    if (!root) {
      if (!s.before(s.objects.back().id, id)) return bad("objects out of order");
      s.add_object(id, static_cast<ObjType>(type));
    }
    Object& o = s.objects.back();
    // Type 0 is a map and 1 a text, matching the type byte put_object records.
    return type == 0 ? map(o) : text(o);
  }

  // Entries that hold objects name them by op id; point them at the loaded objects. An object
  // no entry holds any more (overwritten or deleted) still owns its creating op id.
  bool link_objects() {
    std::vector<bool> linked(s.objects.size(), false);
    linked[0] = true;
    for (Object& o : s.objects) {
      for (auto& [k, slot] : o.keys) {
        for (Entry& e : slot.entries) {
          auto* ref = std::get_if<ObjectRef>(&e.value);
          if (!ref) continue;
          auto it = s.object_index.find(e.id);
          if (it == s.object_index.end() || s.objects[it->second].type != ref->type) {
            return bad("missing nested object");
          }
          ref->id.index = it->second;
          linked[it->second] = true;
        }
      }
    }
    for (std::size_t i = 0; i < s.objects.size(); ++i) {
      if (!linked[i]) used.add(s.objects[i].id, 1);
    }
    return true;
  }

  bool body() {
    if (!actors() || !heads()) return false;
    // Each object takes at least 2 bytes. The state is rebuilt with only the root at index 0 under
    // the null id, because object() fills s.objects.back() and checks the order of each new id
    // against it.
    std::size_t n = r.count(2);
    if (n == 0) return r.failed() ? false : bad("no root object");
    s.objects.clear();
    s.object_index.clear();
    s.objects.reserve(n);
    s.object_index.reserve(n);
    s.objects.emplace_back(&s.pool);
    s.object_index.emplace(OpId{}, 0);
    for (std::size_t i = 0; i < n; ++i) {
      if (!object(i == 0)) return false;
    }
    if (!r.at_end()) return bad("trailing bytes");
    if (!link_objects()) return false;
    // Each operation happened once: a repeated id would read the same here but merge and save
    // differently from replica to replica.
    if (!used.all_distinct(s.clocks)) return bad("repeated operation id");
    return true;
  }
};

// Checks the frame around the body and returns the body.
std::expected<std::string, LoadError> unwrap(std::string_view file) {
  if (file.size() < kMagic.size() || file.substr(0, kMagic.size()) != kMagic) {
    // A file that is a proper prefix of the magic counts as truncated; anything else without the
    // magic is not a document.
    if (kMagic.starts_with(file)) {
      return std::unexpected(LoadError{"the document file is truncated"});
    }
    return std::unexpected(LoadError{"the file is not a saved document"});
  }
  Reader r(file.substr(kMagic.size()));
  std::uint64_t version = r.varint();
  std::uint8_t compression = r.u8();
  std::uint64_t body_size = r.varint();
  std::uint64_t payload_size = r.varint();
  // The newer-version error is decided before the size and checksum checks, so a newer file is
  // reported as such even if its later layout differs.
  if (!r.failed() && version > kFormatVersion) {
    return std::unexpected(LoadError{
        fmt::format("the document file was written by a newer version (format {}); this "
                    "version reads format {}",
                    version, kFormatVersion),
        true});
  }
  // Exactly the payload and a 32-byte checksum must follow the header: fewer bytes mean
  // truncation, more mean corruption. remaining() is compared with payload_size before
  // subtracting, so the subtraction cannot wrap.
  if (r.failed() || r.remaining() < payload_size || r.remaining() - payload_size < 32) {
    return std::unexpected(LoadError{"the document file is truncated"});
  }
  if (r.remaining() - payload_size > 32) return corrupted("trailing bytes");
  // The checksum is the SHA-256 of every byte before it, magic and header included.
  std::size_t framed = file.size() - 32;
  ChangeHash sum = sha256(file.substr(0, framed));
  if (file.substr(framed) != std::string_view(reinterpret_cast<const char*>(sum.data()), 32)) {
    return corrupted("checksum mismatch");
  }
  // This check comes after the checksum, so the unknown-encoding message is given only for a file
  // whose checksum matches.
  if (version == 0 || compression > kDeflate) return corrupted("unknown encoding");
  std::string_view payload = r.raw(payload_size);
  if (compression == kRaw) {
    if (body_size != payload_size) return corrupted("length mismatch");
    return std::string(payload);
  }
  // Deflate cannot expand by more than about 1032 to 1.
  if (body_size > kMaxBody || body_size > payload_size * 1032 + 64) {
    return corrupted("implausible length");
  }
  auto body = inflate_body(payload, body_size);
  if (!body) return corrupted("bad compressed data");
  return std::move(*body);
}

}  // namespace

std::expected<Document, LoadError> Document::load(std::string_view bytes) {
  auto body = unwrap(bytes);
  if (!body) return std::unexpected(body.error());
  auto state = std::make_unique<State>();
  // The fields in declaration order: a reader over the body, the new state, a last counter of 0,
  // then an empty key table, error and op id record.
  Decoder d{Reader(*body), *state, 0, {}, {}, {}};
  // An empty error means a read ran past the end without a more specific reason.
  if (!d.body()) return corrupted(d.error.empty() ? "truncated body" : d.error);
  // The fresh actor is taken only after the whole body has parsed.
  state->become(random_actor());
  return Document(std::move(state));
}

}  // namespace vexa::doc
