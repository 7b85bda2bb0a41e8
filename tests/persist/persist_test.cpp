#include "doc/profiles.hpp"
#include "persist/doc_files.hpp"
#include "persist/temp_dir.hpp"
#include "platform/persist/persist.hpp"
#include "platform/sys/paths.hpp"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

using namespace vexa::doc::fixture;
namespace persist = vexa_ui::persist;
namespace fs = std::filesystem;
using namespace persist::testing_support;

namespace {

struct PersistTest : ::testing::Test {
  persist::testing_support::TempDir dir;
  fs::path file = dir.path / "nested" / "profiles.vexadoc";
};

}  // namespace

TEST_F(PersistTest, FirstSaveCreatesAPrivateFileThatLoadsBack) {
  auto opened = persist::open_file(file);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_FALSE(opened->notice());
  EXPECT_TRUE(load_all(opened->document()).empty());
  ASSERT_TRUE(opened->commit_and_save());
  EXPECT_FALSE(fs::exists(file));  // nothing committed, nothing written
  upsert(opened->document(), sample_profile(1));
  ASSERT_TRUE(opened->commit_and_save());
  struct stat st {};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  auto again = persist::open_file(file);
  ASSERT_TRUE(again);
  EXPECT_EQ(load_all(again->document()), load_all(opened->document()));
  EXPECT_EQ(again->document().heads(), opened->document().heads());
}

TEST_F(PersistTest, TwoOpenersNeverLoseEachOthersEdits) {
  {
    auto seed = persist::open_file(file);
    upsert(seed->document(), sample_profile(0));
    ASSERT_TRUE(seed->commit_and_save());
  }
  auto a = persist::open_file(file);
  auto b = persist::open_file(file);
  ASSERT_TRUE(a && b);
  upsert(a->document(), sample_profile(1));
  ASSERT_TRUE(a->commit_and_save());
  EXPECT_FALSE(a->poll_external());  // its own write is not news
  rename(b->document(), sample_profile(0).id, "Renamed by b");
  ASSERT_TRUE(b->commit_and_save());  // the file moved on since b read it: merged, not replaced
  EXPECT_TRUE(b->poll_external());    // b's document now holds a's profile too
  EXPECT_FALSE(b->poll_external());
  EXPECT_TRUE(a->poll_external());
  EXPECT_FALSE(a->poll_external());
  std::vector<std::string> want{"Renamed by b", "Server 1"};
  EXPECT_EQ(names(a->document()), want);
  EXPECT_EQ(names(b->document()), want);
  auto third = persist::open_file(file);
  EXPECT_EQ(names(third->document()), want);
}

TEST_F(PersistTest, UnsavedEditsAreWrittenBackWhenAnOutsideChangeIsMerged) {
  {
    auto seed = persist::open_file(file);
    upsert(seed->document(), sample_profile(0));
    ASSERT_TRUE(seed->commit_and_save());
  }
  auto a = persist::open_file(file);
  auto b = persist::open_file(file);
  upsert(a->document(), sample_profile(1));
  ASSERT_TRUE(a->commit_and_save());
  upsert(b->document(), sample_profile(2));
  b->document().commit();  // committed, not yet saved
  EXPECT_TRUE(b->poll_external());
  auto third = persist::open_file(file);
  EXPECT_EQ(load_all(third->document()).size(), 3u);
}

TEST_F(PersistTest, AFileThatDoesNotLoadIsKeptAsideAndTheUserIsTold) {
  struct Case {
    std::string bytes;
    std::string reason;
  };
  vexa::doc::Document good;
  upsert(good, sample_profile(3));
  std::string saved = good.save();
  const Case cases[] = {
      {saved.substr(0, saved.size() / 2), "the document file is truncated"},
      {"not a document at all", "the file is not a saved document"},
  };
  for (const Case& c : cases) {
    persist::testing_support::TempDir here;
    fs::path path = here.path / "profiles.vexadoc";
    write_bytes(path, c.bytes);
    auto opened = persist::open_file(path);
    ASSERT_TRUE(opened) << opened.error();
    auto kept = unreadable_files(here.path);
    ASSERT_EQ(kept.size(), 1u);
    EXPECT_EQ(*vexa::sys::read_file(kept[0]), c.bytes);
    // The notice names the kept copy in full, so the user can find it.
    EXPECT_EQ(opened->notice(), "The saved document could not be read (" + c.reason + "). It was kept as " +
                                    kept[0].string() + " and a new one was started.");
    EXPECT_TRUE(load_all(opened->document()).empty());
    upsert(opened->document(), sample_profile(4));
    ASSERT_TRUE(opened->commit_and_save());
    EXPECT_EQ(*vexa::sys::read_file(kept[0]), c.bytes);  // never overwritten
    EXPECT_EQ(unreadable_files(here.path).size(), 1u);
    EXPECT_TRUE(opened->take_notice());
    EXPECT_FALSE(opened->notice());
  }
}

// A file from a newer version is not damage: it is never moved aside or overwritten, however
// often this version saves or polls, and once the file is readable again it is merged and
// saving resumes.
TEST_F(PersistTest, AFileFromANewerVersionIsLeftAloneAndTheDocumentIsReadOnly) {
  fs::create_directories(file.parent_path());
  vexa::doc::Document good;
  upsert(good, sample_profile(3));
  std::string readable = good.save();
  std::string future = readable;
  future[8] = 9;
  write_bytes(file, future);
  auto opened = persist::open_file(file);
  ASSERT_TRUE(opened) << opened.error();
  EXPECT_TRUE(opened->read_only());
  EXPECT_EQ(opened->take_notice(),
            "The profile document " + file.string() +
                " was saved by a newer version of this application. It is left untouched and opened "
                "read-only: changes made here are not saved.");
  upsert(opened->document(), sample_profile(4));
  for (int round = 0; round < 3; ++round) {
    ASSERT_TRUE(opened->commit_and_save());
    write_bytes(file, future);  // the newer version saves again meanwhile
    opened->poll_external();
  }
  EXPECT_FALSE(opened->take_notice());  // said once
  EXPECT_TRUE(unreadable_files(file.parent_path()).empty());
  EXPECT_EQ(*vexa::sys::read_file(file), future);

  write_bytes(file, readable);  // an older version's file again: merged, and ours written
  ::utimensat(AT_FDCWD, file.c_str(), nullptr, 0);
  EXPECT_TRUE(opened->poll_external());
  EXPECT_FALSE(opened->read_only());
  auto reread = persist::open_file(file);
  ASSERT_TRUE(reread);
  EXPECT_EQ(names(reread->document()), (std::vector<std::string>{"Server 3", "Server 4"}));
}

// A document path that is a symbolic link (for example into a synced folder) stays a link:
// saves replace the file it points to, by a relative or an absolute link, even a dangling one.
TEST_F(PersistTest, ALinkedDocumentIsWrittenThroughToItsTarget) {
  for (bool relative : {true, false}) {
    persist::testing_support::TempDir here;
    fs::create_directories(here.path / "synced");
    fs::path target = here.path / "synced" / "profiles.vexadoc";
    fs::path link = here.path / "profiles.vexadoc";
    fs::create_symlink(relative ? fs::path("synced/profiles.vexadoc") : target, link);
    auto opened = persist::open_file(link);
    ASSERT_TRUE(opened) << opened.error();
    upsert(opened->document(), sample_profile(1));
    ASSERT_TRUE(opened->commit_and_save());
    EXPECT_TRUE(fs::is_symlink(link));
    ASSERT_TRUE(fs::exists(target));
    EXPECT_EQ(names(persist::open_file(target)->document()), std::vector<std::string>{"Server 1"});
    upsert(opened->document(), sample_profile(2));
    ASSERT_TRUE(opened->commit_and_save());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(names(persist::open_file(link)->document()), (std::vector<std::string>{"Server 1", "Server 2"}));
  }
}

// A lock another process holds too long makes a save report a busy document instead of
// freezing the caller; the edit is kept and saved once the lock is free.
TEST_F(PersistTest, ABusyDocumentIsReportedAndSavedLater) {
  auto opened = persist::open_file(file);
  ASSERT_TRUE(opened);
  fs::path lock = file;
  lock += ".lock";
  int holder = ::open(lock.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(::flock(holder, LOCK_EX), 0);
  upsert(opened->document(), sample_profile(1));
  auto busy = opened->commit_and_save();
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error(), "the document is busy: another process holds " + lock.string());
  EXPECT_FALSE(opened->poll_external());  // polling only tries
  ::close(holder);
  ASSERT_TRUE(opened->commit_and_save());
  EXPECT_EQ(names(persist::open_file(file)->document()), std::vector<std::string>{"Server 1"});
}

TEST_F(PersistTest, ABadFileWrittenWhileRunningIsKeptAsideAndOursRestored) {
  auto a = persist::open_file(file);
  upsert(a->document(), sample_profile(5));
  ASSERT_TRUE(a->commit_and_save());
  write_bytes(file, "garbage");
  // A sync tool may still be writing it: nothing is moved aside until a later poll finds the
  // same file.
  a->poll_external();
  EXPECT_FALSE(a->notice());
  EXPECT_TRUE(unreadable_files(file.parent_path()).empty());
  a->poll_external();
  EXPECT_TRUE(a->notice());
  auto kept = unreadable_files(file.parent_path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(*vexa::sys::read_file(kept[0]), "garbage");
  auto reread = persist::open_file(file);
  ASSERT_TRUE(reread);
  EXPECT_EQ(load_all(reread->document()).size(), 1u);
}

TEST_F(PersistTest, TheEnvironmentNamesTheFile) {
  ::setenv("XDG_DATA_HOME", dir.path.c_str(), 1);
  ::unsetenv("VEXA_REMOTE_DOCUMENT");
  EXPECT_EQ(*persist::document_path(), dir.path / "io.vexa.remote" / "profiles.vexadoc");
  ::setenv("VEXA_REMOTE_DOCUMENT", file.c_str(), 1);
  EXPECT_EQ(*persist::document_path(), file);
  auto opened = persist::open();
  ASSERT_TRUE(opened);
  EXPECT_EQ(opened->path(), file);
  ::unsetenv("VEXA_REMOTE_DOCUMENT");
  ::unsetenv("XDG_DATA_HOME");
}
