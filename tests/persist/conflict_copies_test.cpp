// Which names beside the document are a file-sync tool's conflict copies of it.
#include "persist/temp_dir.hpp"
#include "platform/persist/conflict_copies.hpp"

#include <gtest/gtest.h>

#include <fstream>

namespace persist = vexa_ui::persist;
namespace fs = std::filesystem;

TEST(ConflictCopies, NamesThatAreAndAreNotCopiesOfTheDocument) {
  struct Case {
    const char* document;
    const char* name;
    bool copy;
  };
  const Case cases[] = {
      {"profiles.vexadoc", "profiles.sync-conflict-20240131-235959-ABCD3F7.vexadoc", true},
      {"profiles.vexadoc", "profiles (conflicted copy 2024-01-31 235959).vexadoc", true},
      {"profiles.vexadoc", "profiles (conflicted copy ann 2024-01-31 235959).vexadoc", true},
      {"profiles.vexadoc", "profiles (Ann's conflicted copy 2024-01-31).vexadoc", true},
      {"profiles.vexadoc", "profiles (Ann's conflicted copy 2024-01-31 (1)).vexadoc", true},
      {"profiles.vexadoc", "profiles (conflicted copy 2024-01-31 235959) (conflicted copy 2024-02-01 000001).vexadoc", true},
      {"my.profiles.vexadoc", "my.profiles.sync-conflict-20240131-235959-ABCD3F7.vexadoc", true},
      {"profiles", "profiles.sync-conflict-20240131-235959-ABCD3F7", true},
      {"profiles", "profiles (conflicted copy 2024-01-31 235959)", true},
      // The document, the files beside it that belong to it, and other files.
      {"profiles.vexadoc", "profiles.vexadoc", false},
      {"profiles.vexadoc", "profiles.vexadoc.lock", false},
      {"profiles.vexadoc", "profiles.vexadoc.tmp-4242-17", false},
      {"profiles.vexadoc", "profiles.vexadoc.unreadable-20240131-235959", false},
      {"profiles.vexadoc", "profiles.vexadoc.unreadable-20240131-235959-2", false},
      {"profiles.vexadoc", "profiles.vexadoc.sync-conflict-20240131-235959-ABCD3F7.lock", false},
      {"profiles.vexadoc", "profiles.vexadoc (conflicted copy 2024-01-31 235959).lock", false},
      {"profiles.vexadoc", ".syncthing.profiles.vexadoc.tmp", false},
      {"profiles.vexadoc", "~syncthing~profiles.vexadoc.tmp", false},
      {"profiles.vexadoc", "notes.txt", false},
      {"profiles.vexadoc", "profiles.sync-conflict-20240131-235959-ABCD3F7.txt", false},
      {"profiles.vexadoc", "profiles.sync-conflict-2024-235959-ABCD3F7.vexadoc", false},
      {"profiles.vexadoc", "profiles.sync-conflict-20240131-235959-.vexadoc", false},
      {"profiles.vexadoc", "profiles (copy).vexadoc", false},
      {"profiles.vexadoc", "profiles (conflicted copy 2024-01-31 235959.vexadoc", false},
      // Copies of other documents in the same folder.
      {"profiles.vexadoc", "work.sync-conflict-20240131-235959-ABCD3F7.vexadoc", false},
      {"profiles.vexadoc", "profiles-work.sync-conflict-20240131-235959-ABCD3F7.vexadoc", false},
      {"profiles.vexadoc", "profiles-work (conflicted copy 2024-01-31 235959).vexadoc", false},
      {"profiles.vexadoc", "profiles (work) (conflicted copy 2024-01-31 235959).vexadoc", false},
      {"profiles.vexadoc", "profiles.work.sync-conflict-20240131-235959-ABCD3F7.vexadoc", false},
      {"work.vexadoc", "profiles.sync-conflict-20240131-235959-ABCD3F7.vexadoc", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(persist::is_conflict_copy(c.document, c.name), c.copy) << c.document << " / " << c.name;
  }
}

TEST(ConflictCopies, OnlyRegularFilesBesideTheDocumentAreListed) {
  persist::testing_support::TempDir dir;
  fs::path file = dir.path / "profiles.vexadoc";
  for (const char* name : {"profiles.vexadoc", "profiles (conflicted copy 2024-01-31 235959).vexadoc",
                           "profiles.sync-conflict-20240131-235959-ABCD3F7.vexadoc", "profiles.vexadoc.lock"}) {
    std::ofstream(dir.path / name) << "x";
  }
  fs::create_directory(dir.path / "profiles.sync-conflict-20240201-000000-ABCD3F7.vexadoc");
  std::vector<fs::path> want{dir.path / "profiles (conflicted copy 2024-01-31 235959).vexadoc",
                             dir.path / "profiles.sync-conflict-20240131-235959-ABCD3F7.vexadoc"};
  EXPECT_EQ(persist::conflict_copies(file), want);
}
