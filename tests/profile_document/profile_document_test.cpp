#include "profiles/profile_document.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cctype>
#include <functional>

using namespace profiles;
using vexa::doc::Document;
using vexa::doc::ObjectRef;
using vexa::doc::ObjId;
using vexa::doc::ObjType;

namespace {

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

ObjId object(const Document& doc, ObjId parent, const std::string& key) {
  auto value = doc.get(parent, key);
  EXPECT_TRUE(value && std::holds_alternative<ObjectRef>(*value)) << key;
  return std::get<ObjectRef>(*value).id;
}

ObjId connections(const Document& doc) { return object(doc, ObjId::root(), "connections"); }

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

TEST(ProfileDocument, WritesReplaceANonMapConnectionsEntry) {
  Document doc;
  (void)doc.put_object(ObjId::root(), "connections", ObjType::Text);
  upsert_profile(doc, sample());
  EXPECT_EQ(load_profiles(doc).size(), 1u);
}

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
  doc.commit();
  set_favorite(doc, p.id, false);
  rename_profile(doc, p.id, "Renamed");
  EXPECT_FALSE(doc.has_pending());
}

TEST(ProfileDocument, NameThatIsNotUtf8IsStoredWithReplacements) {
  Document doc;
  upsert_profile(doc, sample("Box \xff\xc0\xaf end"));
  EXPECT_EQ(load_profiles(doc).at(0).name, "Box \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD end");
}

namespace {

ConnectionProfile numbered(int n) {
  ConnectionProfile p = sample("Box " + std::to_string(n));
  p.id = *Uuid::parse(fmt::format("6f1c2a3e-8b4d-4e5f-9a0b-{:012x}", n));
  return p;
}

std::vector<std::string> names(const Document& doc) {
  std::vector<std::string> out;
  for (const auto& p : load_profiles(doc)) out.push_back(p.name);
  return out;
}

// Two replicas that each made "connections" a map of their own before they met, as files
// written before the list's map had one identity can hold.
std::pair<Document, Document> legacy_pair() {
  Document a, b;
  for (auto [doc, first] : {std::pair{&a, 1}, std::pair{&b, 3}}) {
    ObjId list = *doc->put_object(ObjId::root(), "connections", ObjType::Map);
    (void)list;
    upsert_profile(*doc, numbered(first));
    upsert_profile(*doc, numbered(first + 1));
  }
  return {std::move(a), std::move(b)};
}

}  // namespace

// Instances started at once on no document each create the list; after they meet, through
// files and in any order, every profile of every one of them is listed.
TEST(ProfileDocument, ListsCreatedApartKeepEveryProfile) {
  Document a, b, c;
  upsert_profile(a, numbered(1));
  upsert_profile(b, numbered(2));
  upsert_profile(b, numbered(3));
  rename_profile(c, numbered(9).id, "nothing to rename");  // creates the list, adds nothing
  upsert_profile(c, numbered(4));
  Document a_file = *Document::load(a.save());
  a.merge(b);
  a.merge(c);
  c.merge(b);
  c.merge(a_file);
  const std::vector<std::string> all{"Box 1", "Box 2", "Box 3", "Box 4"};
  EXPECT_EQ(names(a), all);
  EXPECT_EQ(names(c), all);
  EXPECT_EQ(a.save(), c.save());
  EXPECT_EQ(a.get_all(ObjId::root(), "connections").size(), 1u);
}

// Documents that already hold two concurrent list maps lose nothing: both are read, edits go
// where each profile is, new profiles go to the map a plain read sees, deletes reach both.
TEST(ProfileDocument, ConcurrentListMapsInOlderFilesAreAllReadAndEdited) {
  auto [a, b] = legacy_pair();
  a.merge(b);
  Document doc = *Document::load(a.save());
  ASSERT_EQ(doc.get_all(ObjId::root(), "connections").size(), 2u);
  EXPECT_EQ(names(doc), (std::vector<std::string>{"Box 1", "Box 2", "Box 3", "Box 4"}));

  for (int n = 1; n <= 4; ++n) rename_profile(doc, numbered(n).id, "Renamed " + std::to_string(n));
  set_favorite(doc, numbered(1).id, false);
  set_favorite(doc, numbered(3).id, false);
  ConnectionProfile moved = numbered(4);
  moved.name = "Renamed 4";
  moved.host = "10.1.1.1";
  upsert_profile(doc, moved);
  upsert_profile(doc, numbered(5));
  delete_profile(doc, numbered(2).id);
  delete_profile(doc, numbered(3).id);

  auto loaded = load_profiles(doc);
  ASSERT_EQ(loaded.size(), 3u);
  EXPECT_EQ(loaded[0].name, "Renamed 1");
  EXPECT_FALSE(loaded[0].favorite);
  EXPECT_EQ(loaded[1], moved);
  EXPECT_EQ(loaded[2].name, "Box 5");
  EXPECT_EQ(doc.get_all(ObjId::root(), "connections").size(), 2u);  // nothing rewritten
}

// A key in upper case (another tool wrote it) is one profile: it is listed once, moves to the
// lower-case key at sync, and then deletes and edits reach it instead of adding a row.
TEST(ProfileDocument, UpperCaseKeysAreOneProfileWithOneKey) {
  const ConnectionProfile p = numbered(0xabc);
  std::string upper = p.id.to_string();
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto stored = [&](bool with_lower_too) {
    Document doc;
    upsert_profile(doc, numbered(1));
    ObjId list = connections(doc);
    ObjId map = *doc.put_object(list, upper, ObjType::Map);
    (void)doc.splice_text(*doc.put_object(map, "name", ObjType::Text), 0, 0, "Upper");
    (void)doc.put(map, "host", std::string("upper.example"));
    if (with_lower_too) upsert_profile(doc, p);
    return doc;
  };
  struct Case {
    const char* what;
    bool with_lower_too;
    std::function<void(Document&)> edit;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"delete", false, [&](Document& d) { delete_profile(d, p.id); }, {"Box 1"}},
      {"delete both", true, [&](Document& d) { delete_profile(d, p.id); }, {"Box 1"}},
      {"edit", false, [&](Document& d) { upsert_profile(d, p); }, {"Box 1", "Box 2748"}},
      {"rename", false, [&](Document& d) { rename_profile(d, p.id, "New"); }, {"Box 1", "New"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc = stored(c.with_lower_too);
    ASSERT_EQ(load_profiles(doc).size(), 2u);
    // Listed once; with both keys, the lower-case one wins.
    EXPECT_THAT(names(doc), testing::UnorderedElementsAre("Box 1", c.with_lower_too ? "Box 2748" : "Upper"));
    EXPECT_TRUE(canonicalise_keys(doc));
    EXPECT_FALSE(canonicalise_keys(doc));
    EXPECT_EQ(doc.keys(connections(doc)),
              (std::vector<std::string>{numbered(1).id.to_string(), p.id.to_string()}));
    if (!c.with_lower_too) {
      EXPECT_EQ(load_profiles(doc)[1].host, "upper.example");
    }
    c.edit(doc);
    EXPECT_EQ(names(doc), c.after);
  }
  // Deleting reaches an upper-case key even before it has been moved.
  Document doc = stored(false);
  delete_profile(doc, p.id);
  EXPECT_EQ(names(doc), std::vector<std::string>{"Box 1"});
}
