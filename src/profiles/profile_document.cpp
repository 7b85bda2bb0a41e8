#include "profiles/profile_document.hpp"

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <map>
#include <optional>
#include <string>

namespace profiles {
namespace {

namespace doc = vexa::doc;
using doc::Document;
using doc::ObjId;
using doc::ObjType;

constexpr std::string_view kConnections = "connections";

[[noreturn]] void fatal(const char* text) {
  std::fprintf(stderr, "%s\n", text);
  std::abort();
}

std::optional<ObjId> object_at(const Document& d, ObjId parent, std::string_view key, ObjType type) {
  auto value = d.get(parent, key);
  if (!value) return std::nullopt;
  const auto* ref = std::get_if<doc::ObjectRef>(&*value);
  if (!ref || ref->type != type) return std::nullopt;
  return ref->id;
}

// Puts a new object at the key unless one of the right type is there; a failure here means the
// document is broken, not the input.
ObjId ensure_object(Document& d, ObjId parent, std::string_view key, ObjType type, const char* fatal_text) {
  if (auto existing = object_at(d, parent, key, type)) return *existing;
  auto created = d.put_object(parent, key, type);
  if (!created) fatal(fatal_text);
  return *created;
}

// Every map at "connections", the one a plain read sees first. Documents written before the
// list's map had one identity may hold several, created by replicas that had not seen each
// other; their profiles are all read and edited where they are.
std::vector<ObjId> connection_maps(const Document& d) {
  std::vector<ObjId> out;
  auto all = d.get_all(ObjId::root(), kConnections);
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    const auto* ref = std::get_if<doc::ObjectRef>(&*it);
    if (ref && ref->type == ObjType::Map) out.push_back(ref->id);
  }
  return out;
}

// The list's map. Every replica creates it under the same identity, so two instances that
// start on no document at once fill one map instead of each hiding the other's profiles.
ObjId ensure_connections(Document& d) {
  if (auto maps = connection_maps(d); !maps.empty()) return maps.front();
  auto created = d.put_named_object(kConnections, ObjType::Map);
  if (!created) fatal("put_object connections on root never fails");
  return *created;
}

// The connection map of a profile: the first list map that holds its (canonical) key.
std::optional<ObjId> find_connection(const Document& d, const std::vector<ObjId>& maps,
                                     const std::string& key) {
  for (ObjId connections : maps) {
    if (auto map = object_at(d, connections, key, ObjType::Map)) return map;
  }
  return std::nullopt;
}

bool is_canonical_key(std::string_view key) {
  for (char c : key) {
    if (c >= 'A' && c <= 'F') return false;
  }
  return true;
}

bool same_scalar(const doc::Value& stored, const doc::Scalar& value) {
  return std::visit(
      [&](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        const T* held = std::get_if<T>(&stored);
        return held && *held == v;
      },
      value);
}

void put_if_changed(Document& d, ObjId map, std::string_view key, doc::Scalar value) {
  if (auto stored = d.get(map, key); stored && same_scalar(*stored, value)) return;
  (void)d.put(map, key, std::move(value));
}

// Text objects hold valid UTF-8 only; a name that is not is stored with U+FFFD in place of
// each bad byte instead of being dropped.
std::string valid_utf8(std::string_view s) {
  std::string out;
  std::size_t i = 0;
  while (i < s.size()) {
    auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80 ? 1 : (c >= 0xC2 && c <= 0xDF) ? 2 : (c >= 0xE0 && c <= 0xEF) ? 3
                    : (c >= 0xF0 && c <= 0xF4) ? 4 : 0;
    bool ok = len > 0 && i + len <= s.size();
    for (std::size_t k = 1; ok && k < len; ++k) ok = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
    if (ok && len >= 3) {
      auto c1 = static_cast<unsigned char>(s[i + 1]);
      ok = !(c == 0xE0 && c1 < 0xA0) && !(c == 0xED && c1 > 0x9F) &&  // overlong, surrogate
           !(c == 0xF0 && c1 < 0x90) && !(c == 0xF4 && c1 > 0x8F);   // overlong, past U+10FFFF
    }
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

void write_name(Document& d, ObjId connection, std::string_view name) {
  ObjId text = ensure_object(d, connection, "name", ObjType::Text, "put_object name never fails");
  (void)doc::splice_text_diffed(d, text, valid_utf8(name));
}

std::string read_string(const Document& d, ObjId map, std::string_view key) {
  auto value = d.get(map, key);
  const auto* s = value ? std::get_if<std::string>(&*value) : nullptr;
  return s ? *s : std::string();
}

ConnectionProfile read_profile(const Document& d, ObjId map, const Uuid& id) {
  ConnectionProfile p;
  p.id = id;
  if (auto text = object_at(d, map, "name", ObjType::Text)) p.name = d.text(*text).value_or("");
  p.host = read_string(d, map, "host");
  auto port = d.get(map, "port");
  const auto* number = port ? std::get_if<std::uint64_t>(&*port) : nullptr;
  p.port = number ? static_cast<std::uint16_t>(*number & 0xFFFF) : 0;
  p.user = read_string(d, map, "user");
  p.kind = parse_kind(read_string(d, map, "kind"));
  p.auth = parse_auth(read_string(d, map, "auth"));
  p.last_used = read_string(d, map, "last_used");
  p.presence = parse_presence(read_string(d, map, "presence"));
  p.group = read_string(d, map, "group");
  auto favorite = d.get(map, "favorite");
  const auto* flag = favorite ? std::get_if<bool>(&*favorite) : nullptr;
  p.favorite = flag && *flag;
  return p;
}

// Every field of the profile, each written only when it changed.
void write_profile(Document& d, ObjId map, const ConnectionProfile& p) {
  write_name(d, map, p.name);
  put_if_changed(d, map, "host", p.host);
  put_if_changed(d, map, "port", std::uint64_t{p.port});
  put_if_changed(d, map, "user", p.user);
  put_if_changed(d, map, "kind", std::string(kind_token(p.kind)));
  put_if_changed(d, map, "auth", std::string(auth_label(p.auth)));
  put_if_changed(d, map, "last_used", p.last_used);
  put_if_changed(d, map, "presence", std::string(presence_text(p.presence)));
  put_if_changed(d, map, "group", p.group);
  put_if_changed(d, map, "favorite", p.favorite);
}

}  // namespace

std::vector<ConnectionProfile> load_profiles(const Document& d) {
  std::vector<ConnectionProfile> out;
  auto maps = connection_maps(d);
  if (maps.empty()) return out;
  // The usual document: one list map, every key canonical, so every id appears once.
  auto keys = d.keys(maps[0]);
  bool simple = maps.size() == 1 && std::all_of(keys.begin(), keys.end(), is_canonical_key);
  if (simple) {
    for (const auto& key : keys) {
      auto id = Uuid::parse(key);
      if (!id) continue;
      auto map = object_at(d, maps[0], key, ObjType::Map);
      if (!map) continue;
      out.push_back(read_profile(d, *map, *id));
    }
    return out;
  }
  // Otherwise one row per id: the first list map wins, and in it the canonical key.
  struct Found {
    std::string key;
    ObjId map;
    std::size_t rank;
  };
  std::map<std::string, Found> by_id;
  for (std::size_t m = 0; m < maps.size(); ++m) {
    for (const auto& key : d.keys(maps[m])) {
      auto id = Uuid::parse(key);
      if (!id) continue;
      auto map = object_at(d, maps[m], key, ObjType::Map);
      if (!map) continue;
      std::size_t rank = m * 2 + (is_canonical_key(key) ? 0 : 1);
      auto [it, added] = by_id.try_emplace(id->to_string(), Found{key, *map, rank});
      if (!added && rank < it->second.rank) it->second = Found{key, *map, rank};
    }
  }
  std::vector<const Found*> order;
  for (const auto& [id, found] : by_id) order.push_back(&found);
  std::sort(order.begin(), order.end(), [](const Found* x, const Found* y) { return x->key < y->key; });
  for (const Found* found : order) out.push_back(read_profile(d, found->map, *Uuid::parse(found->key)));
  return out;
}

void upsert_profile(Document& d, const ConnectionProfile& p) {
  std::string key = p.id.to_string();
  auto maps = connection_maps(d);
  auto found = find_connection(d, maps, key);
  ObjId map = found ? *found
                    : ensure_object(d, ensure_connections(d), key, ObjType::Map,
                                    "put_object connection map never fails");
  write_profile(d, map, p);
}

void rename_profile(Document& d, const Uuid& id, std::string_view name) {
  ensure_connections(d);
  if (auto map = find_connection(d, connection_maps(d), id.to_string())) write_name(d, *map, name);
}

void set_favorite(Document& d, const Uuid& id, bool favorite) {
  ensure_connections(d);
  if (auto map = find_connection(d, connection_maps(d), id.to_string())) {
    put_if_changed(d, *map, "favorite", favorite);
  }
}

void delete_profile(Document& d, const Uuid& id) {
  ensure_connections(d);
  // Every key that names the profile goes, in every list map, so no copy comes back.
  std::string canonical = id.to_string();
  for (ObjId connections : connection_maps(d)) {
    for (const auto& key : d.keys(connections)) {
      if (key == canonical || (!is_canonical_key(key) && Uuid::parse(key) == id)) {
        (void)d.remove(connections, key);
      }
    }
  }
}

bool canonicalise_keys(Document& d) {
  bool changed = false;
  for (ObjId connections : connection_maps(d)) {
    for (const auto& key : d.keys(connections)) {
      if (is_canonical_key(key)) continue;
      auto id = Uuid::parse(key);
      auto map = object_at(d, connections, key, ObjType::Map);
      if (!id || !map) continue;
      std::string canonical = id->to_string();
      if (!object_at(d, connections, canonical, ObjType::Map)) {
        ObjId moved = ensure_object(d, connections, canonical, ObjType::Map,
                                    "put_object connection map never fails");
        write_profile(d, moved, read_profile(d, *map, *id));
      }
      (void)d.remove(connections, key);
      changed = true;
    }
  }
  return changed;
}

}  // namespace profiles
