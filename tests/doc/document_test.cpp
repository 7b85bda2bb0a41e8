/*
 * Checks the Document replica API one rule at a time: map writes and sorted keys, errors for calls
 * that do not fit an object, text positions in characters, the smallest splice between two texts,
 * when writes become a change, and how concurrent edits on separate actors merge to the same state
 * everywhere. Several tests merge a live replica one way and reloaded copies the other way, so
 * both directions and the save and load path are covered. The last test checks a few thousand keys
 * against a std::map through random edits, saves and a merge.
 */
#include "doc/profiles.hpp"
#include "platform/doc/document.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <random>
#include <set>

using namespace vexa::doc;

namespace {

// An actor id with every byte set to n, so actor(2) orders above actor(1), which the tie-break
// checks rely on.
ActorId actor(std::uint8_t n) {
  ActorId a{};
  a.fill(n);
  return a;
}

std::string str(const std::optional<Value>& v) {
  return v && std::holds_alternative<std::string>(*v) ? std::get<std::string>(*v) : "<none>";
}

// A copy made through saved bytes; the copy loads as a replica with its own actor.
Document reload(Document& d) { return std::move(*Document::load(d.save())); }

}  // namespace

TEST(Document, MapPutGetOverwriteRemoveAndKeyOrder) {
  Document d;
  ObjId root = ObjId::root();
  ASSERT_TRUE(d.put(root, "b", std::string("one")));
  ASSERT_TRUE(d.put(root, "a", std::uint64_t{7}));
  ASSERT_TRUE(d.put(root, "c", true));
  ASSERT_TRUE(d.put(root, "b", std::string("two")));
  EXPECT_EQ(str(d.get(root, "b")), "two");
  EXPECT_EQ(d.get(root, "a"), Value(std::uint64_t{7}));
  EXPECT_EQ(d.get(root, "c"), Value(true));
  // Keys come back sorted whatever order they were written in: b, a, c give a, b, c.
  EXPECT_EQ(d.keys(root), (std::vector<std::string>{"a", "b", "c"}));
  ASSERT_TRUE(d.remove(root, "a"));
  // Removing a key that is not there still succeeds.
  ASSERT_TRUE(d.remove(root, "missing"));
  EXPECT_FALSE(d.get(root, "a"));
  EXPECT_EQ(d.keys(root), (std::vector<std::string>{"b", "c"}));
  // The overwrite replaced the old value, so only one value remains at b.
  EXPECT_EQ(d.get_all(root, "b").size(), 1u);
}

TEST(Document, CallsThatDoNotFitAreErrors) {
  Document d;
  ObjId text = *d.put_object(ObjId::root(), "t", ObjType::Text);
  EXPECT_EQ(d.put(text, "k", true).error().message, "put needs a map object");
  // An id that names no object fails as well.
  EXPECT_FALSE(d.put_object(ObjId{99}, "k", ObjType::Map));
  EXPECT_EQ(d.splice_text(ObjId::root(), 0, 0, "x").error().message, "splice needs a text object");
  EXPECT_EQ(d.splice_text(text, 1, 0, "x").error().message,
            "splice range is past the end of the text");
  // A lone lead byte is an incomplete UTF-8 sequence and is refused.
  EXPECT_EQ(d.splice_text(text, 0, 0, "\xC3").error().message, "inserted text is not valid UTF-8");
  // None of the failed calls left anything in the text.
  EXPECT_EQ(d.text(text), "");
}

TEST(Document, TextSpliceCountsCharacters) {
  Document d;
  ObjId t = *d.put_object(ObjId::root(), "t", ObjType::Text);
  ASSERT_TRUE(d.splice_text(t, 0, 0, "héllo wörld"));
  // Positions count characters, not bytes: position 1 with 4 characters removes "éllo" from "héllo
  // wörld".
  ASSERT_TRUE(d.splice_text(t, 1, 4, "ey"));
  EXPECT_EQ(d.text(t), "hey wörld");
  // Position 5 is the ö of "hey wörld".
  ASSERT_TRUE(d.splice_text(t, 5, 1, "o"));
  // Position 9 is the end, so this appends; 11 characters are counted although the emoji alone
  // takes 4 bytes.
  ASSERT_TRUE(d.splice_text(t, 9, 0, "!🙂"));
  EXPECT_EQ(d.text(t), "hey world!🙂");
  EXPECT_EQ(d.size(t), 11u);
  EXPECT_EQ(reload(d).text(t), "hey world!🙂");
}

TEST(Document, SmallestSpliceKeepsPrefixAndSuffixWholeCharacters) {
  struct Case {
    const char* old_text;
    const char* new_text;
    TextSplice want;
  };
  // Each case is {position, characters removed, inserted text}, all counted in characters. Where
  // several splices fit, the common prefix is taken first, so aaa → aa keeps aa and removes the
  // last character; é and è share their lead byte, yet the prefix stops before the whole
  // character.
  const Case cases[] = {
      {"", "", {0, 0, ""}},
      {"abc", "abc", {3, 0, ""}},
      {"", "new", {0, 0, "new"}},
      {"Server A", "Server B", {7, 1, "B"}},
      {"Server", "My Server", {0, 0, "My "}},
      {"aaa", "aa", {2, 1, ""}},  // the prefix is taken first
      {"é", "è", {0, 1, "è"}},    // same lead byte: never split the sequence
      {"xé", "xè!", {1, 1, "è!"}},
      {"🙂a", "🙃a", {0, 1, "🙃"}},
      {"日本語", "日本", {2, 1, ""}},
      {"aé", "a", {1, 1, ""}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(smallest_splice(c.old_text, c.new_text), c.want) << c.old_text << " -> " << c.new_text;
    Document d;
    ObjId t = *d.put_object(ObjId::root(), "t", ObjType::Text);
    ASSERT_TRUE(d.splice_text(t, 0, 0, c.old_text));
    // Applying the diff to the old text must produce the new text exactly.
    ASSERT_TRUE(splice_text_diffed(d, t, c.new_text));
    EXPECT_EQ(d.text(t), c.new_text);
  }
}

TEST(Document, UnchangedTextRecordsNoChange) {
  Document d;
  ObjId t = *d.put_object(ObjId::root(), "t", ObjType::Text);
  ASSERT_TRUE(d.splice_text(t, 0, 0, "same"));
  d.commit();
  auto heads = d.heads();
  // Setting the same text again queues nothing, so no change and no new head appear.
  ASSERT_TRUE(splice_text_diffed(d, t, "same"));
  EXPECT_FALSE(d.has_pending());
  EXPECT_EQ(d.heads(), heads);
}

TEST(Document, ConcurrentPutsResolveTheSameWayEverywhere) {
  // Actors 1 and 2 write the same key from the same base, so the two writes are concurrent.
  Document a(actor(1)), b(actor(2));
  ASSERT_TRUE(a.put(ObjId::root(), "k", std::string("base")));
  b.merge(a);
  ASSERT_TRUE(a.put(ObjId::root(), "k", std::string("from a")));
  ASSERT_TRUE(b.put(ObjId::root(), "k", std::string("from b")));
  // Copies reloaded before merging let the merge also run in the other direction.
  Document a2 = reload(a), b2 = reload(b);
  a.merge(b);
  b2.merge(a2);
  // Same counter, so the greater actor wins, on both sides.
  EXPECT_EQ(str(a.get(ObjId::root(), "k")), "from b");
  EXPECT_EQ(str(b2.get(ObjId::root(), "k")), "from b");
  // Both concurrent values are kept at the key, while get returns the winning one.
  EXPECT_EQ(a.get_all(ObjId::root(), "k").size(), 2u);
  EXPECT_EQ(a.heads(), b2.heads());
  // One head per side remains until a later change has seen both.
  EXPECT_EQ(a.heads().size(), 2u);
  // A later write that has seen both replaces both.
  ASSERT_TRUE(a.put(ObjId::root(), "k", std::string("settled")));
  b2.merge(a);
  EXPECT_EQ(b2.get_all(ObjId::root(), "k").size(), 1u);
  EXPECT_EQ(str(b2.get(ObjId::root(), "k")), "settled");
  EXPECT_EQ(b2.heads().size(), 1u);
}

TEST(Document, DeleteRemovesOnlyWhatItSaw) {
  Document a(actor(1)), b(actor(2));
  ASSERT_TRUE(a.put(ObjId::root(), "gone", true));
  ASSERT_TRUE(a.put(ObjId::root(), "kept", true));
  b.merge(a);
  // Each delete covers only the writes that a has seen.
  ASSERT_TRUE(a.remove(ObjId::root(), "gone"));
  ASSERT_TRUE(a.remove(ObjId::root(), "kept"));
  ASSERT_TRUE(b.put(ObjId::root(), "kept", false));  // concurrent with the delete
  a.merge(b);
  b.merge(a);
  for (Document* d : {&a, &b}) {
    EXPECT_FALSE(d->get(ObjId::root(), "gone"));
    // b's concurrent write survives a's delete, while gone, which nobody rewrote, stays deleted.
    EXPECT_EQ(d->get(ObjId::root(), "kept"), Value(false));
  }
}

TEST(Document, ConcurrentRenamesMergePerCharacter) {
  using namespace vexa::doc::fixture;
  Document a(actor(1));
  upsert(a, sample_profile(1));
  Document b = reload(a);
  std::string id = sample_profile(1).id;
  rename(a, id, "Server 1 (old)");
  rename(b, id, "Main Server 1");
  a.merge(b);
  b.merge(a);
  // a appends and b prepends to the same name, and merging keeps both edits character by
  // character.
  EXPECT_EQ(load_all(a)[0].name, "Main Server 1 (old)");
  EXPECT_EQ(load_all(b), load_all(a));
}

TEST(Document, ConcurrentInsertsAtOnePlaceStayTogether) {
  Document a(actor(1));
  ObjId t = *a.put_object(ObjId::root(), "t", ObjType::Text);
  ASSERT_TRUE(a.splice_text(t, 0, 0, "ac"));
  Document b = reload(a);
  Document c = reload(a);
  ASSERT_TRUE(a.splice_text(t, 1, 0, "XX"));
  ASSERT_TRUE(b.splice_text(t, 1, 0, "yy"));
  // c removes both characters around the insertion point and inserts Z at the start.
  ASSERT_TRUE(c.splice_text(t, 0, 2, "Z"));  // deletes both neighbours
  a.merge(b);
  a.merge(c);
  c.merge(b);
  c.merge(a);
  EXPECT_EQ(a.text(t), c.text(t));
  std::string merged = *a.text(t);
  // Each inserted run stays whole; which run comes first only has to agree on every replica.
  EXPECT_TRUE(merged == "ZXXyy" || merged == "ZyyXX") << merged;
  EXPECT_EQ(a.save(), c.save());
}

TEST(Document, MergeIsIdempotentAndCommutative) {
  using namespace vexa::doc::fixture;
  Document a(actor(1));
  upsert(a, sample_profile(99));
  Document b = reload(a);  // both start from one "connections" map
  for (int i = 0; i < 5; ++i) upsert(a, sample_profile(i));
  // a adds samples 0 to 4 and b adds 103 to 107, so with 99 the merged list holds 11 profiles.
  for (int i = 3; i < 8; ++i) upsert(b, sample_profile(100 + i));
  Document a2 = reload(a), b2 = reload(b);
  a.merge(b);
  b2.merge(a2);
  // Merging in either direction gives the same bytes.
  EXPECT_EQ(a.save(), b2.save());
  auto before = a.save();
  a.merge(b2);
  // Merging the same state again, twice, changes nothing.
  a.merge(b2);
  EXPECT_EQ(a.save(), before);
  EXPECT_EQ(a.heads(), b2.heads());
  EXPECT_EQ(load_all(a).size(), 11u);
}

TEST(Document, EveryWriteIsOneChangeAtCommit) {
  Document d;
  // A new document has no heads.
  EXPECT_TRUE(d.heads().empty());
  ASSERT_TRUE(d.put(ObjId::root(), "a", true));
  ASSERT_TRUE(d.put(ObjId::root(), "b", true));
  EXPECT_TRUE(d.has_pending());
  auto first = d.heads();  // commits
  EXPECT_FALSE(d.has_pending());
  // Both puts together became one change.
  ASSERT_EQ(first.size(), 1u);
  // commit returns false when nothing is pending.
  EXPECT_FALSE(d.commit());
  ASSERT_TRUE(d.put(ObjId::root(), "a", false));
  d.commit();
  EXPECT_NE(d.heads(), first);
  EXPECT_EQ(d.heads().size(), 1u);
}

// A named root object is the same object in every replica that creates it, so replicas that
// create it apart fill one object; nothing of either side is hidden after a merge, and a file
// holding one loads and merges like any other.
TEST(Document, NamedRootObjectsCreatedApartAreOneObject) {
  Document a(actor(1)), b(actor(2));
  ObjId in_a = *a.put_named_object("list", ObjType::Map);
  // A second call returns the object already there.
  EXPECT_EQ(*a.put_named_object("list", ObjType::Map), in_a);  // already there
  ASSERT_TRUE(a.put(in_a, "from-a", true));
  ObjId in_b = *b.put_named_object("list", ObjType::Map);
  ASSERT_TRUE(b.put(in_b, "from-b", true));
  ObjId text_b = *b.put_named_object("note", ObjType::Text);
  ASSERT_TRUE(b.splice_text(text_b, 0, 0, "hi"));

  // Reloaded copies merged the other way round must end with the same bytes and heads.
  Document a_file = reload(a), b_file = reload(b);
  a.merge(b);
  b_file.merge(a_file);
  for (Document* d : {&a, &b_file}) {
    auto all = d->get_all(ObjId::root(), "list");
    ASSERT_EQ(all.size(), 1u);
    ObjId list = std::get<ObjectRef>(all[0]).id;
    // Keys from both replicas land in the one map.
    EXPECT_EQ(d->keys(list), (std::vector<std::string>{"from-a", "from-b"}));
    auto note = d->get(ObjId::root(), "note");
    ASSERT_TRUE(note);
    EXPECT_EQ(d->text(std::get<ObjectRef>(*note).id), "hi");
  }
  EXPECT_EQ(a.save(), b_file.save());
  EXPECT_EQ(a.heads(), b_file.heads());
}

// Overwritten at its key, a named object is not brought back by a replica that saw the
// overwrite: a second call makes an ordinary object, and replicas still agree.
TEST(Document, ANamedObjectOverwrittenIsReplacedByAnOrdinaryOne) {
  Document a(actor(1));
  ObjId first = *a.put_named_object("list", ObjType::Map);
  ASSERT_TRUE(a.put(first, "old", true));
  Document b = reload(a);
  // The remove overwrites the named object's key in a.
  ASSERT_TRUE(a.remove(ObjId::root(), "list"));
  ObjId second = *a.put_named_object("list", ObjType::Map);
  EXPECT_NE(second, first);
  EXPECT_TRUE(a.keys(second).empty());
  ASSERT_TRUE(a.put(second, "new", true));
  // b saw only the first object, so its call finds that one and writes late there.
  ASSERT_TRUE(b.put(*b.put_named_object("list", ObjType::Map), "late", true));
  b.merge(a);
  a.merge(b);
  EXPECT_EQ(a.save(), b.save());
  auto list = std::get<ObjectRef>(*a.get(ObjId::root(), "list")).id;
  // After merging, the key holds the second object, so late, written into the first, is not
  // visible.
  EXPECT_EQ(a.keys(list), (std::vector<std::string>{"new"}));
}

// A map as large as a real profile list: keys written in random order, rewritten, and deleted
// in stretches that empty whole parts of it, on two replicas apart. Each replica and its saved
// copy read back exactly what a plain ordered map holds, and the merge keeps every key the
// rules keep: a key only one side changed takes that side's state, a delete removes only the
// write it saw, and of two concurrent writes one wins everywhere.
TEST(Document, LargeMapsKeepEveryKeyInOrderThroughEditsSavesAndMerges) {
  using Model = std::map<std::string, std::uint64_t>;
  std::mt19937 rng(5);
  // Zero-padded to five digits, so string order equals numeric order, and the probes k and zz fall
  // before and after every key.
  auto key = [](std::uint32_t n) { return fmt::format("k{:05}", n); };
  auto edit = [&](Document& d, Model& model, std::set<std::string>& touched, std::uint32_t first,
                  std::uint32_t count) {
    // Every key in [first, first + count) is written once, in shuffled order.
    std::vector<std::uint32_t> order(count);
    std::iota(order.begin(), order.end(), first);
    std::shuffle(order.begin(), order.end(), rng);
    auto remove = [&](std::uint32_t n) {
      ASSERT_TRUE(d.remove(ObjId::root(), key(n)));
      model.erase(key(n));
      touched.insert(key(n));
    };
    for (std::uint32_t n : order) {
      std::uint64_t value = rng();
      ASSERT_TRUE(d.put(ObjId::root(), key(n), value));
      model[key(n)] = value;
      touched.insert(key(n));
    }
    // Removes 300 consecutive keys, starting at first + 100.
    for (std::uint32_t n = first + 100; n < first + 400; ++n) remove(n);  // a long stretch
    // Random removals may hit keys already removed, which still succeeds.
    for (int i = 0; i < 300; ++i) remove(first + static_cast<std::uint32_t>(rng() % count));
    d.commit();
  };
  // Checks values, the sorted key list and the size against the model, and that absent keys read
  // as nothing.
  auto holds = [&](const Document& d, const Model& model) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : model) {
      keys.push_back(k);
      EXPECT_EQ(d.get(ObjId::root(), k), Value(v)) << k;
    }
    EXPECT_EQ(d.keys(ObjId::root()), keys);
    EXPECT_EQ(d.size(ObjId::root()), model.size());
    EXPECT_FALSE(d.get(ObjId::root(), "k"));
    EXPECT_FALSE(d.get(ObjId::root(), "zz"));
  };

  Document a(actor(1));
  Model base;
  std::set<std::string> ignored;
  // Base holds keys 0 to 2999 less the removed ones; ignored collects what base touched, which
  // later checks do not use.
  edit(a, base, ignored, 0, 3000);
  holds(a, base);
  Document b = reload(a);
  holds(b, base);
  Model model_a = base, model_b = base;
  std::set<std::string> touched_a, touched_b;
  // a rewrites keys 1500 to 3499 and b 2500 to 4499, so 2500 to 3499 are changed by both at once.
  edit(a, model_a, touched_a, 1500, 2000);  // overlaps what b changes
  edit(b, model_b, touched_b, 2500, 2000);
  holds(reload(a), model_a);
  holds(reload(b), model_b);

  Document a2 = reload(a), b2 = reload(b);
  a.merge(b);
  b2.merge(a2);
  // Both merge directions give the same bytes.
  EXPECT_EQ(a.save(), b2.save());
  std::set<std::string> all_keys = touched_a;
  all_keys.insert(touched_b.begin(), touched_b.end());
  // Every key either side wrote or deleted, and every base key, is checked.
  for (const auto& [k, v] : base) all_keys.insert(k);
  std::size_t present = 0;
  for (const std::string& k : all_keys) {
    auto got = a.get(ObjId::root(), k);
    present += got.has_value();
    bool in_a = touched_a.contains(k), in_b = touched_b.contains(k);
    // A key only one side touched takes that side's model; a key neither touched is read from
    // model_b, which still holds the base value there.
    const Model& side = in_a && !in_b ? model_a : model_b;
    if (!in_a || !in_b) {
      auto want = side.find(k);
      EXPECT_EQ(got, want == side.end() ? std::nullopt : std::optional<Value>(want->second)) << k;
      continue;
    }
    auto va = model_a.find(k), vb = model_b.find(k);
    // Deleted on both sides, the key is gone.
    if (va == model_a.end() && vb == model_b.end()) {
      EXPECT_FALSE(got) << k;
    } else if (va == model_a.end() || vb == model_b.end()) {
      // The side that deleted never saw the other's write.
      EXPECT_EQ(got, Value(va == model_a.end() ? vb->second : va->second)) << k;
    } else {
      // When both sides wrote, either value may win; the matching saves above show it is the same
      // one on both replicas.
      EXPECT_TRUE(got == Value(va->second) || got == Value(vb->second)) << k;
    }
  }
  // Size and key count both equal the number of keys found present.
  EXPECT_EQ(a.size(ObjId::root()), present);
  EXPECT_EQ(a.keys(ObjId::root()).size(), present);
}
