// Several real instances share one profile document from the first moment: started at once on
// no file, each saving profiles of its own through the headless script, some killed outright.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "support/headless_app.hpp"

using namespace test_support;
namespace fs = std::filesystem;

namespace {

std::string profile_name(int instance, int n) { return "Inst-" + std::to_string(instance) + "-" + std::to_string(n); }

// One instance adding `count` profiles; the accessibility dump after each save is its
// acknowledgement that the save went through. It then stays a while, noticing the others' saves.
std::vector<std::string> adding_script(int id, int count, int linger_ms) {
  std::vector<std::string> args;
  for (int n = 0; n < count; ++n) {
    auto add = add_steps(profile_name(id, n));
    args.insert(args.end(), add.begin(), add.end());
    args.push_back("--a11y-dump");
  }
  args.insert(args.end(), {"--run-ms", std::to_string(linger_ms), "--a11y-dump"});
  return args;
}

std::set<std::string> listed(const std::string& dump) {
  static const std::regex row(R"re("label": ?"(Inst-\d+-\d+), )re");
  std::set<std::string> names;
  for (std::sregex_iterator it(dump.begin(), dump.end(), row), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

}  // namespace

TEST(SharedDocument, InstancesStartedAtOnceOnNoFileLoseNoAcknowledgedProfile) {
  constexpr int kInstances = 4, kProfiles = 3, kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    auto dir = temp_dir("vexa-shared-doc");
    fs::path file = dir / "profiles.vexadoc";
    std::vector<std::unique_ptr<HeadlessApp>> instances;
    for (int i = 0; i < kInstances; ++i) {
      instances.push_back(std::make_unique<HeadlessApp>(file, adding_script(i, kProfiles, 4000)));
      ASSERT_GT(instances.back()->pid, 0);
    }
    // The first instance is killed right after its first acknowledged save (or, in one round,
    // before it could acknowledge anything), the others run to the end.
    HeadlessApp& victim = *instances[0];
    ::fcntl(victim.out, F_SETFL, O_NONBLOCK);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (round != 1 && victim.dumps().empty() && std::chrono::steady_clock::now() < deadline) {
      if (!victim.pump()) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ::kill(victim.pid, SIGKILL);
    victim.killed = true;

    std::set<std::string> acknowledged;
    std::vector<std::set<std::string>> final_lists;
    for (int i = 0; i < kInstances; ++i) {
      HeadlessApp& inst = *instances[i];
      int code = inst.finish();
      auto dumps = inst.dumps();
      if (!inst.killed) {
        EXPECT_EQ(code, 0) << "instance " << i;
        ASSERT_EQ(dumps.size(), static_cast<std::size_t>(kProfiles + 1)) << "instance " << i;
        final_lists.push_back(listed(dumps.back()));
      }
      for (std::size_t n = 0; n < std::min<std::size_t>(dumps.size(), kProfiles); ++n) {
        std::string name = profile_name(i, static_cast<int>(n));
        EXPECT_TRUE(listed(dumps[n]).contains(name)) << name << " missing right after its save";
        acknowledged.insert(name);
      }
    }
    EXPECT_GE(acknowledged.size(), static_cast<std::size_t>((kInstances - 1) * kProfiles));

    // A fresh instance reads every acknowledged profile from the file.
    HeadlessApp reader(file, adding_script(99, 0, 0));
    ASSERT_EQ(reader.finish(), 0);
    auto reader_dumps = reader.dumps();
    ASSERT_FALSE(reader_dumps.empty());
    std::set<std::string> on_disk = listed(reader_dumps.back());
    for (const auto& name : acknowledged) EXPECT_TRUE(on_disk.contains(name)) << name << " was lost";
    // The instances that stayed ended with that same list.
    for (const auto& list : final_lists) EXPECT_EQ(list, on_disk);
    fs::remove_all(dir);
  }
}

// A document file this version cannot read is named in the window, not only on standard error:
// a damaged one by the path of the copy kept aside, a newer one as left untouched.
TEST(SharedDocument, AnUnreadableDocumentIsExplainedInTheWindow) {
  struct Case {
    std::string bytes;
    std::string says;
    bool kept_aside;
  };
  std::string newer("VEXADOC\0\x09", 9);
  const Case cases[] = {
      {"not a document", "It was kept as ", true},
      {newer + std::string(40, '\0'), " was saved by a newer version of this application.", false},
  };
  for (const Case& c : cases) {
    auto dir = temp_dir("vexa-unreadable-doc");
    fs::path file = dir / "profiles.vexadoc";
    std::ofstream(file, std::ios::binary) << c.bytes;
    HeadlessApp app(file, adding_script(0, 0, 0));
    ASSERT_EQ(app.finish(), 0);
    auto dumps = app.dumps();
    ASSERT_FALSE(dumps.empty());
    std::string notice = notice_in(dumps.back());
    EXPECT_NE(notice.find(c.says), std::string::npos) << notice;
    bool aside = false;
    for (const auto& entry : fs::directory_iterator(dir)) {
      if (entry.path().filename().string().starts_with("profiles.vexadoc.unreadable-")) {
        aside = true;
        EXPECT_NE(notice.find(entry.path().string()), std::string::npos) << notice;
      }
    }
    EXPECT_EQ(aside, c.kept_aside);
    if (!c.kept_aside) {
      EXPECT_EQ(slurp(file), c.bytes);
    }
    fs::remove_all(dir);
  }
}

// Two machines edited the shared document apart; the sync tool kept one version and wrote the
// other beside it under its conflict-copy name. The instance running on the document takes the
// copy in, shows both machines' edits, and removes the copy.
TEST(SharedDocument, AConflictCopyIsMergedIntoTheRunningInstanceAndRemoved) {
  auto dir = temp_dir("vexa-conflict-copy");
  fs::path base = dir / "base.vexadoc";
  HeadlessApp seeding(base, script({{"--document", base.string()}, add_steps("Base-0"), add_steps("Base-1"),
                                    add_steps("Base-2"), {"--a11y-dump"}}));
  ASSERT_EQ(seeding.finish(), 0);
  ASSERT_EQ(seeding.dumps().size(), 1u);
  const std::string seeded = seeding.dumps()[0];
  const std::set<std::string> both{"Here-New", "Renamed-Here*", "Renamed-There", "There-New"};
  const char* const copy_names[] = {
      "profiles.sync-conflict-20240131-235959-ABCD3F7.vexadoc",
      "profiles (conflicted copy 2024-01-31 235959).vexadoc",
      "profiles (Ann's conflicted copy 2024-01-31).vexadoc",
  };
  for (const char* copy_name : copy_names) {
    SCOPED_TRACE(copy_name);
    fs::path folder = dir / copy_name;
    fs::create_directories(folder / "away");
    fs::path here = folder / "profiles.vexadoc", there = folder / "away" / "profiles.vexadoc";
    fs::copy_file(base, here);
    fs::copy_file(base, there);
    HeadlessApp away(there, script({{"--document", there.string()}, rename_steps(id_named(seeded, "Base-0"), "Renamed-There"),
                                    favourite_steps(id_named(seeded, "Base-1")), add_steps("There-New")}));
    ASSERT_EQ(away.finish(), 0);

    HeadlessApp running(here, script({{"--document", here.string()}, rename_steps(id_named(seeded, "Base-1"), "Renamed-Here"),
                                      delete_steps(id_named(seeded, "Base-2")), add_steps("Here-New"),
                                      {"--a11y-dump", "--run-ms", "2500", "--a11y-dump"}}));
    ASSERT_TRUE(running.wait_for_dumps(1));
    EXPECT_EQ(row_names(running.dumps()[0]), (std::set<std::string>{"Base-0", "Here-New", "Renamed-Here"}));
    fs::rename(there, folder / copy_name);
    ASSERT_EQ(running.finish(), 0);
    ASSERT_EQ(running.dumps().size(), 2u);
    EXPECT_EQ(row_names(running.dumps()[1]), both);
    EXPECT_FALSE(fs::exists(folder / copy_name));

    HeadlessApp reader(here, {"--document", here.string(), "--a11y-dump"});
    ASSERT_EQ(reader.finish(), 0);
    ASSERT_EQ(reader.dumps().size(), 1u);
    EXPECT_EQ(row_names(reader.dumps()[0]), both);
  }
  fs::remove_all(dir);
}

// A conflict copy that does not load stays where it is, and the window says where.
TEST(SharedDocument, AConflictCopyThatDoesNotLoadIsKeptAndNamedInTheWindow) {
  auto dir = temp_dir("vexa-bad-copy");
  fs::path file = dir / "profiles.vexadoc";
  fs::path copy = dir / "profiles (conflicted copy 2024-01-31 235959).vexadoc";
  HeadlessApp seeding(file, script({{"--document", file.string()}, add_steps("Base-0")}));
  ASSERT_EQ(seeding.finish(), 0);
  std::ofstream(copy, std::ios::binary) << "not a document";
  HeadlessApp app(file, {"--document", file.string(), "--run-ms", "1500", "--a11y-dump"});
  ASSERT_EQ(app.finish(), 0);
  ASSERT_EQ(app.dumps().size(), 1u);
  EXPECT_EQ(notice_in(app.dumps()[0]), "A conflict copy of the saved document could not be read (the file is not a "
                                       "saved document). It was left as " + copy.string() + " and not merged.");
  EXPECT_EQ(row_names(app.dumps()[0]), std::set<std::string>{"Base-0"});
  EXPECT_EQ(slurp(copy), "not a document");
  fs::remove_all(dir);
}
