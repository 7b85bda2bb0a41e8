/*
 * Carries out the document's reads and local edits on the shared State. Reads go straight to the
 * object vector. Most edits follow the same steps: draw an operation id with next_op, append an
 * encoded operation to the pending transaction with record and the bytes that follow, then change
 * the in-memory object, so the pending bytes and the live state describe the same edits. commit
 * and heads hand the pending transaction to commit_pending. An ObjId is an index into
 * State::objects and is checked before every use, so an unknown id reads as absent or makes the
 * write fail.
 */
#include "platform/doc/document.hpp"

#include "platform/doc/state.hpp"
#include "platform/doc/text_seq.hpp"
#include "platform/doc/utf8.hpp"

#include <algorithm>

namespace vexa::doc {

using detail::Entry;
using detail::Object;
using detail::State;

namespace {

// Tags that record writes ahead of each operation's fields in the pending transaction.
enum OpKind : std::uint8_t {
  kPut = 1,
  kPutObject = 2,
  kRemove = 3,
  kInsert = 4,
  kDelete = 5,
  kPutNamedObject = 6,
};

std::unexpected<DocError> fail(const char* message) { return std::unexpected(DocError{message}); }

// Encodes a scalar as its variant index byte followed by the payload: a length-prefixed string, a
// varint, or one byte 0 or 1 for a boolean.
void record_value(detail::Writer& w, const Scalar& value) {
  w.u8(static_cast<std::uint8_t>(value.index()));
  if (auto* s = std::get_if<std::string>(&value)) w.str(*s);
  if (auto* u = std::get_if<std::uint64_t>(&value)) w.varint(*u);
  if (auto* b = std::get_if<bool>(&value)) w.u8(*b);
}

// Widens a Scalar into the Value variant by visiting the alternative it holds, so each scalar
// alternative must also be a Value alternative.
Value to_value(const Scalar& s) {
  return std::visit([](const auto& v) -> Value { return v; }, s);
}

}  // namespace

Document::Document() : Document(detail::random_actor()) {}

// Sets the replica's own actor and maps the null op id to object index 0, which is how the root is
// found by its creating id.
Document::Document(const ActorId& actor) : state_(std::make_unique<State>()) {
  state_->become(actor);
  state_->object_index.emplace(OpId{}, 0);
}

Document::Document(std::unique_ptr<State> state) : state_(std::move(state)) {}
Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

const ActorId& Document::actor_id() const { return state_->self_actor; }

namespace {

// Null for an index past the object vector, so every read and write treats an unknown ObjId like a
// missing object.
const Object* object_at(const State& s, ObjId obj) {
  return obj.index < s.objects.size() ? &s.objects[obj.index] : nullptr;
}

const Object* map_at(const State& s, ObjId obj) {
  const Object* o = object_at(s, obj);
  return o && o->type == ObjType::Map ? o : nullptr;
}

}  // namespace

std::optional<Value> Document::get(ObjId obj, std::string_view key) const {
  const Object* o = map_at(*state_, obj);
  if (!o) return std::nullopt;
  auto it = o->keys.find(key);
  // A slot with no entries reads as absent, the same as a missing key.
  if (it == o->keys.end() || it->second.entries.empty()) return std::nullopt;
  return it->second.entries.back().value;
}

std::vector<Value> Document::get_all(ObjId obj, std::string_view key) const {
  std::vector<Value> out;
  const Object* o = map_at(*state_, obj);
  if (!o) return out;
  auto it = o->keys.find(key);
  if (it == o->keys.end()) return out;
  for (const Entry& e : it->second.entries) out.push_back(e.value);
  return out;
}

std::vector<std::string> Document::keys(ObjId obj) const {
  std::vector<std::string> out;
  const Object* o = map_at(*state_, obj);
  if (!o) return out;
  out.reserve(o->keys.size());
  for (const auto& [key, slot] : o->keys) {
    if (!slot.entries.empty()) out.push_back(key);
  }
  return out;
}

std::size_t Document::size(ObjId obj) const {
  const Object* o = object_at(*state_, obj);
  if (!o) return 0;
  // A map's size is its KeyMap's key count; a text's is its count of undeleted characters, kept in
  // `visible`.
  return o->type == ObjType::Map ? o->keys.size() : o->visible;
}

std::optional<ObjType> Document::type(ObjId obj) const {
  const Object* o = object_at(*state_, obj);
  if (!o) return std::nullopt;
  return o->type;
}

std::optional<std::string> Document::text(ObjId obj) const {
  const Object* o = object_at(*state_, obj);
  if (!o || o->type != ObjType::Text) return std::nullopt;
  return detail::read_text(*o);
}

// The type check comes before next_op, so a rejected put uses no counter and records nothing. The
// write replaces every entry at the key, including concurrent ones, with the single new entry.
std::expected<void, DocError> Document::put(ObjId obj, std::string_view key, Scalar value) {
  State& s = *state_;
  if (!map_at(s, obj)) return fail("put needs a map object");
  OpId id = s.next_op();
  Object& o = s.objects[obj.index];
  s.record(kPut, o);
  s.pending.str(key);
  record_value(s.pending, value);
  auto it = o.keys.try_emplace(key).first;
  it->second.entries.assign_one(Entry{id, to_value(value)});
  return {};
}

std::expected<ObjId, DocError> Document::put_object(ObjId obj, std::string_view key,
                                                    ObjType type) {
  State& s = *state_;
  if (!map_at(s, obj)) return fail("put_object needs a map object");
  OpId id = s.next_op();
  s.record(kPutObject, s.objects[obj.index]);
  s.pending.str(key);
  s.pending.u8(static_cast<std::uint8_t>(type));
  // The child is registered under the same op id that wrote the key, which is how the loader later
  // links entries to objects.
  ObjId child{s.add_object(id, type)};
  Object& o = s.objects[obj.index];  // add_object may have moved it
  auto it = o.keys.try_emplace(key).first;
  it->second.entries.assign_one(Entry{id, ObjectRef{child, type}});
  return child;
}

std::expected<ObjId, DocError> Document::put_named_object(std::string_view key, ObjType type) {
  State& s = *state_;
  // The creating operation is counter 1 of an actor derived from the name: every replica that
  // creates the object issues the very same operation, so merges see one write, not two.
  OpId id{1, s.intern_actor(detail::named_object_actor(key, type))};
  // The derived id is already known here. It is returned only while it is still the winning entry
  // at the key; otherwise an ordinary put_object replaces whatever the key holds.
  if (auto known = s.object_index.find(id); known != s.object_index.end()) {
    const Object& root = s.objects[0];
    auto at = root.keys.find(key);
    if (at != root.keys.end() && !at->second.entries.empty() && at->second.entries.back().id == id) {
      return ObjId{known->second};
    }
    return put_object(ObjId::root(), key, type);
  }
  // The creating op is counter 1 of its own actor, so that actor's clock must cover counter 1, as
  // the loader rejects op ids above an actor's max_op. No counter of this replica is drawn, so
  // when nothing is pending the transaction start is set here to one past the greatest counter
  // seen.
  detail::Clock& clock = s.clocks[id.actor];
  clock.max_op = std::max<std::uint64_t>(clock.max_op, 1);
  if (s.pending_ops == 0) s.pending_start = s.max_counter + 1;
  s.record(kPutNamedObject, s.objects[0]);
  s.pending.str(key);
  s.pending.u8(static_cast<std::uint8_t>(type));
  ObjId child{s.add_object(id, type)};
  auto it = s.objects[0].keys.try_emplace(key).first;
  it->second.entries.assign_one(Entry{id, ObjectRef{child, type}});
  return child;
}

// A missing key returns before next_op, so nothing is recorded. Otherwise one counter is drawn and
// the key is erased outright, entries of concurrent writes included.
std::expected<void, DocError> Document::remove(ObjId obj, std::string_view key) {
  State& s = *state_;
  if (!map_at(s, obj)) return fail("delete needs a map object");
  Object& o = s.objects[obj.index];
  auto it = o.keys.find(key);
  if (it == o.keys.end()) return {};
  s.next_op();
  s.record(kRemove, o);
  s.pending.str(key);
  o.keys.erase(it);
  return {};
}

std::expected<void, DocError> Document::splice_text(ObjId obj, std::size_t pos, std::size_t remove,
                                                    std::string_view insert) {
  State& s = *state_;
  const Object* target = object_at(s, obj);
  if (!target || target->type != ObjType::Text) return fail("splice needs a text object");
  // Written as remove > visible - pos so that pos + remove cannot overflow; e.g. visible 5, pos 3,
  // remove 3 fails because 3 > 2.
  if (pos > target->visible || remove > target->visible - pos) {
    return fail("splice range is past the end of the text");
  }
  // UTF-8 is checked before anything is recorded, so invalid text leaves no half-done deletion
  // behind.
  auto chars = detail::decode_utf8(insert);
  if (!chars) return fail("inserted text is not valid UTF-8");
  Object& o = s.objects[obj.index];
  std::size_t at = detail::visible_to_index(o, pos);
  // A deletion is one operation with one counter. It records the count and then the id of each
  // character it hides, walking forward from `at` and skipping elements already marked deleted,
  // which stay in elems.
  if (remove > 0) {
    s.next_op();
    s.record(kDelete, o);
    s.pending.varint(remove);
    for (std::size_t i = at, left = remove; left > 0; ++i) {
      if (o.elems[i].deleted) continue;
      o.elems[i].deleted = true;
      s.write_op_id(s.pending, o.elems[i].id);
      --o.visible;
      --left;
    }
  }
  if (chars->empty()) return {};
  // The origin is the id of the visible character left of pos, or the null id when inserting at
  // the start.
  OpId origin{};
  if (pos > 0) origin = o.elems[detail::visible_to_index(o, pos - 1)].id;
  // The record holds only the first character's counter and the whole inserted text; integrate
  // decides the index of that first character.
  OpId first = s.next_op();
  s.record(kInsert, o);
  s.write_op_id(s.pending, origin);
  s.pending.varint(first.counter);
  s.pending.str(insert);
  std::size_t index = detail::integrate(s, o, detail::Elem{first, origin, (*chars)[0], false});
  // Each following character sits right after the previous one: its id is the greatest yet.
  std::vector<detail::Elem> rest;
  rest.reserve(chars->size() - 1);
  OpId prev = first;
  for (std::size_t i = 1; i < chars->size(); ++i) {
    OpId id = s.next_op();
    rest.push_back(detail::Elem{id, prev, (*chars)[i], false});
    prev = id;
  }
  // The remaining characters go in as one block right after that index, and visible grows by their
  // count.
  o.elems.insert(o.elems.begin() + static_cast<std::ptrdiff_t>(index + 1), rest.begin(), rest.end());
  o.visible += rest.size();
  return {};
}

bool Document::commit() { return detail::commit_pending(*state_); }
bool Document::has_pending() const { return state_->pending_ops > 0; }

std::vector<ChangeHash> Document::heads() {
  // Committing first turns the open transaction into a change, so its hash is among the heads
  // returned.
  commit();
  std::vector<ChangeHash> out;
  for (const auto& h : state_->heads) out.push_back(h.hash);
  return out;
}

}  // namespace vexa::doc
