// The document in a folder a file-sync tool keeps in step between machines: the tool replaces
// the file underneath, removes it for a moment, writes it in place, and leaves conflict copies
// beside it when two machines changed it at once.
#include "doc/profiles.hpp"
#include "persist/doc_files.hpp"
#include "persist/temp_dir.hpp"
#include "platform/persist/persist.hpp"
#include "platform/sys/paths.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <thread>

using namespace vexa::doc::fixture;
using namespace vexa_ui::persist::testing_support;
namespace persist = vexa_ui::persist;
namespace fs = std::filesystem;
using vexa::doc::Document;

namespace {

// Five profiles; the same changes every time, so that every replica shares them.
const std::string& base_bytes() {
  static const std::string bytes = [] {
    Document d;
    for (int i = 0; i < 5; ++i) upsert(d, sample_profile(i));
    return d.save();
  }();
  return bytes;
}

// Two replicas of the same five profiles, edited apart: each adds, renames, deletes and
// favourites different profiles.
void edit_here(Document& d) {
  upsert(d, sample_profile(10));
  rename(d, sample_profile(1).id, "Build box");
  remove_profile(d, sample_profile(2).id);
  set_favorite(d, sample_profile(3).id, true);
}

std::string there_bytes() {
  auto d = Document::load(base_bytes());
  upsert(*d, sample_profile(11));
  rename(*d, sample_profile(4).id, "Gateway");
  remove_profile(*d, sample_profile(0).id);
  set_favorite(*d, sample_profile(1).id, true);
  return d->save();
}

// Names, a star for a favourite, sorted.
std::vector<std::string> summary(const Document& d) {
  std::vector<std::string> out;
  for (const auto& p : load_all(d)) out.push_back(p.name + (p.favorite ? "*" : ""));
  std::sort(out.begin(), out.end());
  return out;
}

const std::vector<std::string> kHere{"Build box", "Server 0*", "Server 10", "Server 3*", "Server 4"};
const std::vector<std::string> kUnion{"Build box*", "Gateway", "Server 10", "Server 11", "Server 3*"};

std::vector<std::string> on_disk(const fs::path& file) {
  auto opened = persist::open_file(file);
  return opened ? summary(opened->document()) : std::vector<std::string>{"<" + opened.error() + ">"};
}

void write_in_place(const fs::path& file, const std::string& bytes, bool truncate) {
  int fd = ::open(file.c_str(), O_WRONLY | (truncate ? O_TRUNC : O_APPEND));
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  ::close(fd);
}

void rename_in(const fs::path& file, const std::string& bytes) {
  fs::path temp = file.parent_path() / ".tool-temp";
  write_bytes(temp, bytes);
  fs::rename(temp, file);
}

const char* const kCopyNames[] = {
    "profiles.sync-conflict-20240131-235959-ABCD3F7.vexadoc",
    "profiles (conflicted copy 2024-01-31 235959).vexadoc",
    "profiles (Ann's conflicted copy 2024-01-31).vexadoc",
};

struct SyncToolTest : ::testing::Test {
  TempDir dir;
  fs::path file = dir.path / "profiles.vexadoc";

  // An instance on the base document that made and saved its own edits.
  persist::DocumentFile running() {
    write_bytes(file, base_bytes());
    auto opened = persist::open_file(file);
    EXPECT_TRUE(opened) << opened.error();
    edit_here(opened->document());
    EXPECT_TRUE(opened->commit_and_save());
    EXPECT_EQ(summary(opened->document()), kHere);
    return std::move(*opened);
  }
};

}  // namespace

TEST_F(SyncToolTest, EachToolsConflictCopyIsMergedAndRemoved) {
  for (const char* name : kCopyNames) {
    SCOPED_TRACE(name);
    fs::path copy = dir.path / name;
    // Found by a running instance's poll.
    {
      auto mine = running();
      write_bytes(copy, there_bytes());
      EXPECT_TRUE(mine.poll_external());
      EXPECT_EQ(summary(mine.document()), kUnion);
      EXPECT_FALSE(fs::exists(copy));
      EXPECT_EQ(on_disk(file), kUnion);
      EXPECT_FALSE(mine.notice());
    }
    // Already there when an instance starts.
    write_bytes(file, base_bytes());
    write_bytes(copy, there_bytes());
    {
      auto opened = persist::open_file(file);
      ASSERT_TRUE(opened);
      edit_here(opened->document());
      ASSERT_TRUE(opened->commit_and_save());
      EXPECT_EQ(summary(opened->document()), kUnion);
      EXPECT_FALSE(fs::exists(copy));
      EXPECT_EQ(on_disk(file), kUnion);
    }
  }
}

// A copy that does not load is never removed; the user is told once where it is, and it is
// merged once it loads.
TEST_F(SyncToolTest, ADamagedCopyIsLeftInPlaceAndNamedOnce) {
  auto mine = running();
  fs::path copy = dir.path / kCopyNames[0];
  write_bytes(copy, "not a document");
  mine.poll_external();  // the tool may still be writing it
  EXPECT_FALSE(mine.notice());
  mine.poll_external();
  EXPECT_EQ(mine.take_notice(), "A conflict copy of the saved document could not be read (the file is not a "
                                "saved document). It was left as " + copy.string() + " and not merged.");
  for (int round = 0; round < 3; ++round) {
    upsert(mine.document(), sample_profile(20 + round));
    ASSERT_TRUE(mine.commit_and_save());  // the folder changes, so it is looked at again
    mine.poll_external();
  }
  EXPECT_FALSE(mine.take_notice());
  EXPECT_EQ(*vexa::sys::read_file(copy), "not a document");
  EXPECT_TRUE(unreadable_files(dir.path).empty());

  write_bytes(copy, there_bytes());
  EXPECT_TRUE(mine.poll_external());
  EXPECT_FALSE(fs::exists(copy));
  EXPECT_EQ(names(mine.document()), (std::vector<std::string>{"Build box", "Gateway", "Server 10", "Server 11",
                                                              "Server 20", "Server 21", "Server 22", "Server 3"}));
}

// While the tool replaces the file, a poll may find it missing or half written: that is neither
// damage nor a reason to write, and the tool's file is merged once it is complete.
TEST_F(SyncToolTest, AFileBeingReplacedIsMergedOnceCompleteNotTakenForDamage) {
  const std::string there = there_bytes();
  const std::string half = there.substr(0, there.size() / 2);
  struct Case {
    const char* what;
    std::function<void(const fs::path&)> start, finish;
  };
  const Case cases[] = {
      {"briefly missing", [&](const fs::path& f) { fs::rename(f, f.parent_path() / "away"); },
       [&](const fs::path& f) { rename_in(f, there); }},
      {"written in place", [&](const fs::path& f) { write_in_place(f, half, true); },
       [&](const fs::path& f) { write_in_place(f, there.substr(half.size()), false); }},
      {"half renamed in", [&](const fs::path& f) { rename_in(f, half); },
       [&](const fs::path& f) { rename_in(f, there); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto mine = running();
    c.start(file);
    EXPECT_FALSE(mine.poll_external());
    EXPECT_EQ(summary(mine.document()), kHere);
    EXPECT_FALSE(mine.notice());
    EXPECT_TRUE(unreadable_files(dir.path).empty());
    c.finish(file);
    EXPECT_TRUE(mine.poll_external());
    EXPECT_EQ(summary(mine.document()), kUnion);
    EXPECT_FALSE(mine.notice());
    EXPECT_TRUE(unreadable_files(dir.path).empty());
    EXPECT_EQ(on_disk(file), kUnion);  // ours written back into the tool's file
  }
}

// A save that finds the file half written waits for the tool to finish instead of moving it
// aside.
TEST_F(SyncToolTest, ASaveWaitsForAFileBeingWrittenInPlace) {
  auto mine = running();
  const std::string there = there_bytes();
  write_in_place(file, there.substr(0, there.size() / 2), true);
  std::thread tool([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    write_in_place(file, there.substr(there.size() / 2), false);
  });
  upsert(mine.document(), sample_profile(20));
  auto saved = mine.commit_and_save();
  tool.join();
  ASSERT_TRUE(saved) << saved.error();
  EXPECT_FALSE(mine.notice());
  EXPECT_TRUE(unreadable_files(dir.path).empty());
  auto want = kUnion;
  want.push_back("Server 20");
  std::sort(want.begin(), want.end());
  EXPECT_EQ(on_disk(file), want);
}

// What Syncthing does: our version becomes the conflict copy, the other machine's version takes
// the document's name a moment later. A poll between the two leaves the copy alone; one that
// finds the file gone on two polls in a row merges the copy and starts the file anew.
TEST_F(SyncToolTest, TheLocalVersionTurnedIntoACopyIsMergedWithTheVersionThatReplacedIt) {
  for (int polls_in_between : {1, 2}) {
    SCOPED_TRACE(polls_in_between);
    fs::path copy = dir.path / kCopyNames[0];
    auto mine = running();
    fs::rename(file, copy);
    for (int n = 0; n < polls_in_between; ++n) mine.poll_external();
    EXPECT_EQ(fs::exists(copy), polls_in_between == 1);
    EXPECT_EQ(fs::exists(file), polls_in_between == 2);
    rename_in(file, there_bytes());
    EXPECT_TRUE(mine.poll_external());
    mine.poll_external();
    EXPECT_EQ(summary(mine.document()), kUnion);
    EXPECT_FALSE(fs::exists(copy));
    EXPECT_EQ(on_disk(file), kUnion);
    EXPECT_FALSE(mine.notice());
  }
}
