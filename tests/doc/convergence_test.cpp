// Three replicas make random concurrent edits (puts, deletes, new objects, text splices), trade
// state in random orders, some of it through saved files, and must end identical.
#include "doc/profiles.hpp"
#include "platform/doc/document.hpp"

#include <gtest/gtest.h>

#include <random>
#include <set>

using namespace vexa::doc;
using namespace vexa::doc::fixture;

namespace {

// Every random choice draws from one generator, so a seed replays one run exactly; replicas holds
// the three documents that edit and trade state.
struct World {
  std::mt19937_64 rng;
  std::vector<Document> replicas;

  // Replicas start from one saved list, or (fresh) each from nothing, as instances started
  // at once before any file exists.
  explicit World(std::uint64_t seed, bool fresh = false) : rng(seed) {
    // Four sample profiles are saved once; each non-fresh replica loads the same bytes, so all
    // three start from the same objects, each as a replica of its own.
    Document base;
    for (int i = 0; i < 4; ++i) upsert(base, sample_profile(i));
    std::string saved = base.save();
    for (int i = 0; i < 3; ++i) {
      replicas.push_back(fresh ? Document() : std::move(*Document::load(saved)));
    }
  }

  // Draws from [0, n) by modulo; n must be nonzero.
  std::size_t pick(std::size_t n) { return static_cast<std::size_t>(rng() % n); }

  // Ids of samples 0 to 7, while a non-fresh start holds only 0 to 3, so edits hit both present
  // and missing profiles.
  std::string some_id() { return uuid_for(pick(8)); }

  // Pieces are 1 to 4 bytes long in UTF-8 and pick(4) takes 0 to 3 of them, so the text can be
  // empty and mixes multi-byte characters that text positions count as one each.
  std::string some_text() {
    static const char* pieces[] = {"a", "b", "Z", " ", "é", "日", "🙂", "-", "42"};
    std::string out;
    for (std::size_t n = pick(4); n > 0; --n) out += pieces[pick(std::size(pieces))];
    return out;
  }

  // Returns nullopt when the list map or the chosen profile is absent, as on a fresh replica, and
  // the callers then skip their edit.
  std::optional<ObjId> some_profile(Document& d) {
    auto conns = child(d, ObjId::root(), "connections", ObjType::Map);
    if (!conns) return std::nullopt;
    return child(d, *conns, some_id(), ObjType::Map);
  }

  void splice_somewhere(Document& d, ObjId map) {
    auto name = child(d, map, "name", ObjType::Text);
    if (!name) return;
    // len is a count of characters; pos lies in [0, len] and remove in [0, len − pos], so the
    // range never passes the end: with len 3 and pos 2, remove is 0 or 1.
    std::size_t len = d.size(*name);
    std::size_t pos = pick(len + 1);
    std::size_t remove = pick(len - pos + 1);
    ASSERT_TRUE(d.splice_text(*name, pos, remove, some_text()));
  }

  void edit(Document& d) {
    static const char* fields[] = {"host", "user", "group", "presence", "kind"};
    auto map = some_profile(d);
    // Cases 0 to 5 are chosen one time in eight each; 6 and 7 both fall to the splice, so text
    // edits come twice as often.
    switch (pick(8)) {
      case 0: upsert(d, sample_profile(pick(8))); break;
      case 1: rename(d, some_id(), "Server " + some_text()); break;
      case 2:
        if (map) {
          ASSERT_TRUE(d.put(*map, fields[pick(5)], some_text()));
        }
        break;
      case 3:
        if (map) {
          ASSERT_TRUE(d.put(*map, "port", std::uint64_t{pick(70000)}));
        }
        break;
      case 4: {
        auto conns = child(d, ObjId::root(), "connections", ObjType::Map);
        if (conns) {
          // The drawn id may be absent; removing a missing key still succeeds.
          ASSERT_TRUE(d.remove(*conns, some_id()));
        }
        break;
      }
      case 5:
        if (map) {
          // Puts a new text or map object at "name" or "extra", so concurrent replicas can hold
          // objects of different types at one key.
          ASSERT_TRUE(d.put_object(*map, pick(2) ? "name" : "extra",
                                   pick(2) ? ObjType::Text : ObjType::Map));
        }
        break;
      default:
        if (map) splice_somewhere(d, *map);
    }
  }

  void exchange() {
    // Picking the same replica twice does nothing.
    std::size_t a = pick(3), b = pick(3);
    if (a == b) return;
    switch (pick(4)) {
      case 0: {  // through a file
        auto copy = Document::load(replicas[b].save());
        ASSERT_TRUE(copy);
        replicas[a].merge(*copy);
        break;
      }
      case 1: {  // a restart: the replica comes back from its own file as a new actor
        auto copy = Document::load(replicas[a].save());
        ASSERT_TRUE(copy);
        replicas[a] = std::move(*copy);
        break;
      }
      // Cases 2 and 3 merge the live document directly, half of all exchanges.
      default: replicas[a].merge(replicas[b]);
    }
  }

  void settle() {
    // Two full rounds of merging every ordered pair; the first round already hands every replica
    // all state held anywhere, and the second must keep them equal.
    for (int round = 0; round < 2; ++round) {
      for (std::size_t a = 0; a < 3; ++a) {
        for (std::size_t b = 0; b < 3; ++b) {
          if (a != b) replicas[a].merge(replicas[b]);
        }
      }
    }
  }
};

}  // namespace

TEST(Convergence, RandomConcurrentEditsEndIdentical) {
  for (std::uint64_t seed = 1; seed <= 150; ++seed) {
    SCOPED_TRACE(seed);
    // Every third seed starts the replicas fresh.
    World w(seed, seed % 3 == 0);
    for (int step = 0; step < 80; ++step) {
      Document& d = w.replicas[w.pick(3)];
      w.edit(d);
      // Commits come at random, so some writes are still pending when a replica is merged or
      // saved.
      if (w.pick(3) == 0) d.commit();
      if (w.pick(4) == 0) w.exchange();
      // An ASSERT inside a World method only returns from that method, so the loop checks for a
      // fatal failure itself and ends the test.
      if (HasFatalFailure()) return;
    }
    w.settle();
    // Replica 0 is the reference: each replica must match it in saved bytes, heads and the
    // profiles read back.
    std::string saved = w.replicas[0].save();
    auto heads = w.replicas[0].heads();
    auto profiles = load_all(w.replicas[0]);
    for (Document& d : w.replicas) {
      EXPECT_EQ(d.save(), saved);
      EXPECT_EQ(d.heads(), heads);
      EXPECT_EQ(load_all(d), profiles);
    }
    // Loading the converged bytes and saving again must give the same bytes, heads and profiles.
    auto loaded = Document::load(saved);
    ASSERT_TRUE(loaded) << loaded.error().message;
    EXPECT_EQ(loaded->save(), saved);
    EXPECT_EQ(loaded->heads(), heads);
    EXPECT_EQ(load_all(*loaded), profiles);
  }
}

TEST(Convergence, MergeOrderDoesNotMatter) {
  for (std::uint64_t seed = 1; seed <= 60; ++seed) {
    SCOPED_TRACE(seed);
    // Every second seed starts fresh.
    World w(seed, seed % 2 == 0);
    for (int step = 0; step < 40; ++step) {
      w.edit(w.replicas[w.pick(3)]);
      if (w.pick(5) == 0) w.replicas[w.pick(3)].commit();
    }
    std::vector<std::string> files;
    for (Document& d : w.replicas) files.push_back(d.save());
    // Loads the file named first, merges the rest into it in the given order, and returns the
    // saved bytes.
    auto merged_in = [&](std::vector<int> order) {
      Document out = std::move(*Document::load(files[order[0]]));
      for (std::size_t i = 1; i < order.size(); ++i) {
        Document other = std::move(*Document::load(files[order[i]]));
        out.merge(other);
      }
      return out.save();
    };
    std::string first = merged_in({0, 1, 2});
    EXPECT_EQ(merged_in({2, 1, 0}), first);
    // Merging file 1 a second time must change nothing.
    EXPECT_EQ(merged_in({1, 0, 2, 1}), first);
  }
}

// Replicas that each start on no document and only add profiles, without ever seeing each
// other until the end, lose none of them: the list's map is one object everywhere.
TEST(Convergence, ReplicasStartedApartKeepEveryProfile) {
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    SCOPED_TRACE(seed);
    World w(seed, true);
    std::set<std::string> added;
    for (int step = 0; step < 30; ++step) {
      Document& d = w.replicas[w.pick(3)];
      // Ids from samples 10 to 1009 can repeat across steps; the set keeps each one once.
      Profile p = sample_profile(10 + w.pick(1000));
      upsert(d, p);
      added.insert(p.id);
      if (w.pick(3) == 0) {  // a restart, as a new actor
        // The replica is replaced by a load of its own file, which is a new actor.
        d = std::move(*Document::load(d.save()));
      }
    }
    w.settle();
    std::set<std::string> listed;
    for (const Profile& p : load_all(w.replicas[0])) listed.insert(p.id);
    EXPECT_EQ(listed, added);
    // Exactly one value at "connections", not one per replica that created the list.
    EXPECT_EQ(w.replicas[0].get_all(ObjId::root(), "connections").size(), 1u);
  }
}
