// The saved profiles as another replica or a damaged file may leave them: any document, read
// through the profile mapping. The first byte picks the mode: even, the rest is a whole document
// file; odd, the rest is a script of document writes over the schema's keys with any types.
// Every profile that loads must be the one the profile writes (upsert, rename, favourite,
// delete) then change, and rewriting what was read must record nothing.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/doc/document.hpp"
#include "profiles/profile_document.hpp"

namespace {

using namespace vexa::doc;
using profiles::ConnectionProfile;

constexpr const char* kKeys[] = {
    "connections", "name", "host", "port", "user", "kind", "auth", "last_used", "presence", "group",
    "favorite", "0f8e2a4c-1b3d-4e5f-8a9b-0c1d2e3f4a5b", "0F8E2A4C-1B3D-4E5F-8A9B-0C1D2E3F4A5B",
    "7c9e6679-7425-40de-944b-e07fc1f90ae7", "SSH", "Vexa"};

struct Script {
  std::span<const std::uint8_t> in;
  std::uint8_t byte() {
    if (in.empty()) return 0;
    std::uint8_t b = in[0];
    in = in.subspan(1);
    return b;
  }
  std::string text() {
    std::size_t n = std::min<std::size_t>(byte() % 32, in.size());
    std::string s(in.begin(), in.begin() + n);
    in = in.subspan(n);
    return s;
  }
  std::string key() {
    std::uint8_t b = byte();
    return b < std::size(kKeys) ? kKeys[b] : text();
  }
};

// Writes of every kind at any key of any object made so far (the root first).
Document build(Script s) {
  Document d;
  std::vector<ObjId> objects{ObjId::root()};
  while (!s.in.empty()) {
    const std::uint8_t op = s.byte() % 7;
    const ObjId obj = objects[s.byte() % objects.size()];
    if (op == 5) {
      const std::size_t pos = s.byte() % 8, remove = s.byte() % 4;
      (void)d.splice_text(obj, pos, remove, s.text());
      continue;
    }
    const std::string key = s.key();
    if (op == 0) {
      (void)d.put(obj, key, s.text());
    } else if (op == 1) {
      const std::uint64_t low = s.byte();
      (void)d.put(obj, key, low << (s.byte() % 57));
    } else if (op == 2) {
      (void)d.put(obj, key, bool(s.byte() & 1));
    } else if (op == 6) {
      (void)d.remove(obj, key);
    } else if (auto made = d.put_object(obj, key, op == 3 ? ObjType::Map : ObjType::Text)) {
      objects.push_back(*made);
    }
  }
  return d;
}

const ConnectionProfile* find(const std::vector<ConnectionProfile>& list, const profiles::Uuid& id) {
  for (const auto& p : list) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

void check_writes_reach(Document& d, const std::vector<ConnectionProfile>& loaded) {
  for (const auto& p : loaded) profiles::upsert_profile(d, p);
  if (profiles::load_profiles(d) != loaded) std::abort();  // a profile reads back as written
  (void)d.commit();
  for (const auto& p : loaded) profiles::upsert_profile(d, p);
  if (d.commit()) std::abort();  // rewriting unchanged profiles records nothing
  for (const auto& p : loaded) {
    profiles::rename_profile(d, p.id, p.name + "~");
    profiles::set_favorite(d, p.id, !p.favorite);
    const auto changed = profiles::load_profiles(d);
    const auto* now = find(changed, p.id);
    if (!now || now->favorite == p.favorite || now->name != p.name + "~") std::abort();
    profiles::delete_profile(d, p.id);
    if (find(profiles::load_profiles(d), p.id)) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::span<const std::uint8_t> rest(data + 1, size - 1);
  std::optional<Document> doc;
  if (data[0] & 1) {
    doc = build(Script{rest});
  } else if (auto loaded = Document::load({reinterpret_cast<const char*>(rest.data()), rest.size()})) {
    doc = std::move(*loaded);
  }
  if (!doc) return 0;
  // As the application does at every sync: keys in capitals move to their lower-case form, and
  // no listed profile goes missing on the way.
  auto listed = profiles::load_profiles(*doc);
  profiles::canonicalise_keys(*doc);
  auto loaded = profiles::load_profiles(*doc);
  if (loaded.size() != listed.size()) std::abort();
  for (const auto& p : listed) {
    if (!find(loaded, p.id)) std::abort();
  }
  for (const auto& p : loaded) {
    (void)profiles::target_label(p);
    (void)profiles::profile_signature(p);
    (void)profiles::compatibility_message(p.kind, p.host, p.auth);
  }
  (void)profiles::visible_profiles(loaded, loaded.empty() ? "" : loaded[0].name);
  check_writes_reach(*doc, loaded);
  return 0;
}
