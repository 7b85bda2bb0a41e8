/*
 * Implements the State operations that grow its tables and issue operations, plus the hashing that
 * names changes. Local writes call next_op and record, which build up the open transaction in
 * pending. commit_pending then hashes that encoding together with the current heads and makes the
 * result the single head. Actor ids come from randomness for replicas and from a hash of the name
 * for named objects.
 */
#include "platform/doc/state.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace vexa::doc::detail {

// The root map is always object 0, which matches ObjId::root.
State::State() { objects.emplace_back(&pool); }

std::uint32_t State::intern_actor(const ActorId& actor) {
  // A known actor keeps its index. A new one gets the next index and a zeroed clock, so actors and
  // clocks stay the same length.
  auto [it, added] = actor_index.try_emplace(actor, static_cast<std::uint32_t>(actors.size()));
  if (added) {
    actors.push_back(actor);
    clocks.push_back(Clock{});
  }
  return it->second;
}

std::uint32_t State::add_object(OpId id, ObjType type) {
  auto index = static_cast<std::uint32_t>(objects.size());
  Object& obj = objects.emplace_back(&pool);
  obj.id = id;
  obj.type = type;
  object_index.emplace(id, index);
  return index;
}

OpId State::next_op() {
  // Merging raises max_counter to the other replica's value too, so a new op orders after every op
  // this replica has seen.
  OpId id{++max_counter, self};
  clocks[self].max_op = id.counter;
  // The first op of a transaction fixes the counter at which its ops start.
  if (pending_ops == 0) pending_start = id.counter;
  return id;
}

void State::write_op_id(Writer& w, OpId id) const {
  w.varint(id.counter);
  // Counter 0 stands for the root or the start of a text and has no actor. Otherwise the actor's
  // 16 bytes are written rather than its local index, so the encoding is the same in every
  // replica.
  if (id.counter != 0) w.raw({reinterpret_cast<const char*>(actors[id.actor].data()), 16});
}

void State::record(std::uint8_t kind, const Object& obj) {
  ++pending_ops;
  pending.u8(kind);
  write_op_id(pending, obj.id);
}

ActorId random_actor() {
  ActorId actor{};
  if (RAND_bytes(actor.data(), static_cast<int>(actor.size())) != 1) {
    // Without the system's randomness two replicas could share an actor and corrupt merges.
    std::abort();
  }
  return actor;
}

ActorId named_object_actor(std::string_view key, ObjType type) {
  std::string input("vexa.doc.named-object");
  // The NUL byte keeps the fixed prefix apart from the type byte and the name that follow it.
  input.push_back('\0');
  input.push_back(static_cast<char>(type));
  input.append(key);
  ChangeHash hash = sha256(input);
  ActorId actor{};
  std::copy_n(hash.begin(), actor.size(), actor.begin());
  return actor;
}

ChangeHash sha256(std::string_view bytes) {
  // Fetching the algorithm is most of the cost for small inputs such as one change: do it once.
  static EVP_MD* const md = EVP_MD_fetch(nullptr, "SHA256", nullptr);
  // Each thread has its own context, so concurrent hashing never shares one; the context is
  // reinitialized for every input.
  thread_local std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(),
                                                                          &EVP_MD_CTX_free);
  ChangeHash out{};
  if (!md || !ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), bytes.data(), bytes.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out.data(), nullptr) != 1) {
    std::abort();  // SHA-256 is always there; without it no change could be named
  }
  return out;
}

bool commit_pending(State& s) {
  if (s.pending_ops == 0) return false;
  Clock& clock = s.clocks[s.self];
  ++clock.seq;
  Writer w;
  w.raw("vexa.change.1");
  w.raw({reinterpret_cast<const char*>(s.actors[s.self].data()), 16});
  w.varint(clock.seq);
  w.varint(s.pending_start);
  // Heads are kept sorted by hash, so every replica encodes this list in the same order.
  w.varint(s.heads.size());
  for (const Head& h : s.heads) w.raw({reinterpret_cast<const char*>(h.hash.data()), 32});
  w.varint(s.pending_ops);
  w.raw(s.pending.bytes());
  Head head;
  head.hash = sha256(w.bytes());
  head.actor = s.self;
  head.seq = clock.seq;
  // Every earlier head is now a dependency of this change, so this change is the only head left.
  s.heads.assign(1, head);
  s.pending_ops = 0;
  s.pending.bytes().clear();
  return true;
}

}  // namespace vexa::doc::detail
