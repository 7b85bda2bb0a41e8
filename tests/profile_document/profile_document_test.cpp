/*
 * Tests for the mapping between ConnectionProfile values and a Document: upsert_profile stores
 * each profile as a map under the root key "connections", keyed by the id's string, with the name
 * as a Text object and the other fields as scalars, and load_profiles reads them back. The helpers
 * build fixtures, and entry() writes raw maps that the profile writers would never produce, so the
 * tests can check how load handles them. The tests cover when a write leaves no pending change,
 * how concurrent replicas merge per key, and which malformed entries load skips or fills with
 * defaults.
 */
#include "profiles/profile_document.hpp"

#include <gtest/gtest.h>

using namespace profiles;
using vexa::doc::Document;
using vexa::doc::ObjectRef;
using vexa::doc::ObjId;
using vexa::doc::ObjType;

namespace {

// The fixed id means every call names the same entry. Port 2222, favorite true and the non-default
// enums differ from the values load falls back to, so a round trip shows up any field left at its
// default.
ConnectionProfile sample(std::string name = "Build box") {
  ConnectionProfile p;
  p.id = *Uuid::parse("6f1c2a3e-8b4d-4e5f-9a0b-1c2d3e4f5a6b");
  p.name = std::move(name);
  p.host = "10.0.0.7";
  p.user = "ci";
  p.last_used = "Yesterday";
  p.group = "Lab";
  p.port = 2222;
  p.favorite = true;
  p.auth = AuthMethod::PublicKey;
  p.presence = Presence::Online;
  p.kind = ConnectionKind::Ssh;
  return p;
}

// Fails the test, naming the key, when the value is missing or is a scalar rather than an object
// reference.
ObjId object(const Document& doc, ObjId parent, const std::string& key) {
  auto value = doc.get(parent, key);
  EXPECT_TRUE(value && std::holds_alternative<ObjectRef>(*value)) << key;
  return std::get<ObjectRef>(*value).id;
}

ObjId connections(const Document& doc) { return object(doc, ObjId::root(), "connections"); }

// Creates "connections" only when it is absent, then puts an empty map under the raw key as given,
// with no parsing or lower-casing of the id.
ObjId entry(Document& doc, const std::string& id) {
  if (!doc.get(ObjId::root(), "connections")) (void)doc.put_object(ObjId::root(), "connections", ObjType::Map);
  return *doc.put_object(connections(doc), id, ObjType::Map);
}

}  // namespace

TEST(ProfileDocument, UpsertWritesTheSchemaAndLoadReadsItBack) {
  Document doc;
  ConnectionProfile p = sample();
  upsert_profile(doc, p);
  ObjId map = object(doc, connections(doc), p.id.to_string());
  auto name = doc.get(map, "name");
  ASSERT_TRUE(name && std::holds_alternative<ObjectRef>(*name));
  EXPECT_EQ(std::get<ObjectRef>(*name).type, ObjType::Text);
  EXPECT_EQ(doc.text(std::get<ObjectRef>(*name).id), "Build box");
  using S = vexa::doc::Value;
  EXPECT_EQ(doc.get(map, "host"), S(std::string("10.0.0.7")));
  EXPECT_EQ(doc.get(map, "port"), S(std::uint64_t{2222}));
  EXPECT_EQ(doc.get(map, "kind"), S(std::string("SSH")));
  EXPECT_EQ(doc.get(map, "auth"), S(std::string("Public key")));
  EXPECT_EQ(doc.get(map, "presence"), S(std::string("online")));
  EXPECT_EQ(doc.get(map, "favorite"), S(true));
  EXPECT_FALSE(doc.get(map, "id"));  // the key is the id

  auto loaded = load_profiles(doc);
  ASSERT_EQ(loaded.size(), 1u);
  EXPECT_EQ(loaded[0], p);
}

TEST(ProfileDocument, UpsertOfIdenticalValuesRecordsNoChange) {
  Document doc;
  upsert_profile(doc, sample());
  // The commit fixes a baseline of heads, so the identical upsert can be shown to record nothing
  // at all, not merely nothing new.
  ASSERT_TRUE(doc.commit());
  auto heads = doc.heads();

  upsert_profile(doc, sample());
  EXPECT_FALSE(doc.has_pending());
  EXPECT_FALSE(doc.commit());
  EXPECT_EQ(doc.heads(), heads);

  // Changing one field writes only that field.
  ConnectionProfile moved = sample();
  moved.host = "10.0.0.8";
  upsert_profile(doc, moved);
  EXPECT_TRUE(doc.has_pending());
  EXPECT_EQ(load_profiles(doc).at(0), moved);
}

// Replica a inserts "Main " at the front and b appends " (old)". If each rename replaced the whole
// value, one of them would be lost; as splices, both survive as "Main build box (old)" on either
// side.
TEST(ProfileDocument, NameChangesBySmallestSpliceSoConcurrentRenamesMerge) {
  Document a;
  upsert_profile(a, sample("Build box"));
  Document b = *Document::load(a.save());
  const Uuid id = sample().id;
  rename_profile(a, id, "Main build box");   // edits the front
  rename_profile(b, id, "Build box (old)");  // edits the end
  a.merge(b);
  b.merge(a);
  EXPECT_EQ(load_profiles(a).at(0).name, "Main build box (old)");
  EXPECT_EQ(load_profiles(b).at(0).name, "Main build box (old)");
}

// The two replicas write different keys of the same entry, so the merge keeps both writes rather
// than picking one replica's whole profile.
TEST(ProfileDocument, ConcurrentScalarWritesKeepOneWinnerPerKey) {
  Document a;
  upsert_profile(a, sample());
  Document b = *Document::load(a.save());
  const Uuid id = sample().id;
  set_favorite(a, id, false);
  ConnectionProfile elsewhere = sample();
  elsewhere.host = "10.9.9.9";
  upsert_profile(b, elsewhere);
  a.merge(b);
  auto merged = load_profiles(a).at(0);
  EXPECT_FALSE(merged.favorite);           // only a touched it
  EXPECT_EQ(merged.host, "10.9.9.9");      // only b touched it
}

// Each field of the first entry has the wrong type, case or range, such as kind "ssh" or port
// 70000. Besides these, there is an entry keyed "not-a-uuid", a Text object and a bare bool under
// connections; all three are skipped, which leaves two profiles.
TEST(ProfileDocument, LoadSkipsMalformedEntriesAndDefaultsMalformedFields) {
  Document doc;
  ObjId ok = entry(doc, "6f1c2a3e-8b4d-4e5f-9a0b-1c2d3e4f5a6b");
  (void)doc.put(ok, "name", std::string("not a text object"));
  (void)doc.put(ok, "kind", std::string("ssh"));
  (void)doc.put(ok, "auth", std::string("PublicKey"));
  (void)doc.put(ok, "port", std::uint64_t{70000});
  (void)doc.put(ok, "favorite", std::string("true"));
  (void)doc.put(ok, "host", std::uint64_t{5});
  (void)doc.put(ok, "presence", std::string("Online"));
  ObjId other = entry(doc, "0a1b2c3d-0000-4000-8000-000000000001");
  (void)doc.put(other, "kind", std::string("Vexa"));
  (void)doc.put_object(other, "port", ObjType::Map);
  entry(doc, "not-a-uuid");
  (void)doc.put_object(connections(doc), "1d2c3b4a-0000-4000-8000-000000000002", ObjType::Text);
  (void)doc.put(connections(doc), "2d2c3b4a-0000-4000-8000-000000000003", true);

  auto loaded = load_profiles(doc);
  // "0a1b…" sorts before "6f1c…", so the hand-built Vexa entry comes first.
  ASSERT_EQ(loaded.size(), 2u);
  const ConnectionProfile& first = loaded[0];  // key order
  EXPECT_EQ(first.id.to_string(), "0a1b2c3d-0000-4000-8000-000000000001");
  EXPECT_EQ(first.kind, ConnectionKind::Vexa);
  EXPECT_EQ(first.port, 0);
  EXPECT_EQ(first.presence, Presence::Unknown);
  const ConnectionProfile& second = loaded[1];
  EXPECT_EQ(second.name, "");
  EXPECT_EQ(second.kind, ConnectionKind::Ssh);
  EXPECT_EQ(second.auth, AuthMethod::Password);
  EXPECT_EQ(second.port, 4464);
  EXPECT_FALSE(second.favorite);
  EXPECT_EQ(second.host, "");
  EXPECT_EQ(second.presence, Presence::Unknown);
  EXPECT_EQ(second.last_used, "");
}

// The upper-case keys parse to ids whose to_string is lower case, so the writers could never reach
// them. Load leaves them out, so deleting the listed profile leaves nothing visible.
TEST(ProfileDocument, LoadListsOnlyEntriesTheWritesCanReach) {
  // Another replica or a hand-edited file may key an entry by an id in capitals.
  Document doc;
  const ConnectionProfile p = sample();
  upsert_profile(doc, p);
  ObjId upper = entry(doc, "6F1C2A3E-8B4D-4E5F-9A0B-1C2D3E4F5A6B");
  (void)doc.put(upper, "host", std::string("elsewhere"));
  entry(doc, "0A1B2C3D-0000-4000-8000-000000000001");
  EXPECT_EQ(load_profiles(doc), std::vector<ConnectionProfile>{p});
  delete_profile(doc, p.id);
  EXPECT_TRUE(load_profiles(doc).empty());  // nothing the list showed survives its delete
}

// A read must not create "connections"; the scalar case is committed first, so any pending change
// would come from load_profiles.
TEST(ProfileDocument, LoadOfMissingOrNonMapConnectionsIsEmptyAndWritesNothing) {
  Document empty;
  EXPECT_TRUE(load_profiles(empty).empty());
  EXPECT_FALSE(empty.has_pending());
  Document scalar;
  (void)scalar.put(ObjId::root(), "connections", std::string("oops"));
  scalar.commit();
  EXPECT_TRUE(load_profiles(scalar).empty());
  EXPECT_FALSE(scalar.has_pending());
}

// A Text object under "connections" is replaced by a map before the entry is written.
TEST(ProfileDocument, WritesReplaceANonMapConnectionsEntry) {
  Document doc;
  (void)doc.put_object(ObjId::root(), "connections", ObjType::Text);
  upsert_profile(doc, sample());
  EXPECT_EQ(load_profiles(doc).size(), 1u);
}

// After the delete is committed, renaming, favouriting or deleting the same id again must not
// bring back an entry or record a change.
TEST(ProfileDocument, WritesToAMissingConnectionDoNothing) {
  Document doc;
  upsert_profile(doc, sample());
  const Uuid id = sample().id;
  delete_profile(doc, id);
  EXPECT_TRUE(load_profiles(doc).empty());
  doc.commit();
  rename_profile(doc, id, "Ghost");
  set_favorite(doc, id, true);
  delete_profile(doc, id);
  EXPECT_FALSE(doc.has_pending());
  EXPECT_TRUE(load_profiles(doc).empty());
}

TEST(ProfileDocument, RenameAndFavoriteTouchOnlyTheirKey) {
  Document doc;
  ConnectionProfile p = sample();
  upsert_profile(doc, p);
  rename_profile(doc, p.id, "Renamed");
  set_favorite(doc, p.id, false);
  p.name = "Renamed";
  p.favorite = false;
  EXPECT_EQ(load_profiles(doc).at(0), p);
  // Writing the same values again after the commit records nothing.
  doc.commit();
  set_favorite(doc, p.id, false);
  rename_profile(doc, p.id, "Renamed");
  EXPECT_FALSE(doc.has_pending());
}

// Each of the three bytes 0xff, 0xc0 and 0xaf becomes its own U+FFFD, encoded as EF BF BD, and the
// text around them is kept.
TEST(ProfileDocument, NameThatIsNotUtf8IsStoredWithReplacements) {
  Document doc;
  upsert_profile(doc, sample("Box \xff\xc0\xaf end"));
  EXPECT_EQ(load_profiles(doc).at(0).name, "Box \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end");
}
