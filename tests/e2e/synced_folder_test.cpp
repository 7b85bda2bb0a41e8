// The profile document shared between two machines through a real file-sync tool: two Syncthing
// instances on loopback share one folder, an instance of the application runs on each side's
// copy of the document, and both sides edit while the folder is paused.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <set>
#include <thread>

#include "platform/doc/document.hpp"
#include "platform/persist/conflict_copies.hpp"
#include "profiles/profile_document.hpp"
#include "support/headless_app.hpp"
#include "support/syncthing_pair.hpp"

using namespace test_support;
namespace fs = std::filesystem;

namespace {

constexpr const char* kDocument = "profiles.vexadoc";

// The rows a document file holds: each name, with a star for a favourite.
std::set<std::string> on_disk(const fs::path& file) {
  auto doc = vexa::doc::Document::load(slurp(file));
  if (!doc) return {"<" + doc.error().message + ">"};
  std::set<std::string> out;
  for (const auto& p : profiles::load_profiles(*doc)) out.insert(p.name + (p.favorite ? "*" : ""));
  return out;
}

std::string shown(const std::set<std::string>& rows) {
  std::string out;
  for (const auto& row : rows) out += (out.empty() ? "" : ", ") + row;
  return "{" + out + "}";
}

std::string left_copies(const fs::path& file) {
  std::string out;
  for (const auto& copy : vexa_ui::persist::conflict_copies(file)) out += copy.string() + " ";
  return out;
}

// Every conflict copy of the document that appears in the folders while it watches.
class CopyWatch {
 public:
  explicit CopyWatch(const std::vector<fs::path>& folders) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    for (const auto& folder : folders) ::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO);
  }
  ~CopyWatch() { ::close(fd_); }
  const std::set<std::string>& seen() {
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = ::read(fd_, buffer, sizeof buffer)) > 0;) {
      for (char* at = buffer; at < buffer + n;) {
        auto* event = reinterpret_cast<inotify_event*>(at);
        if (event->len > 0 && vexa_ui::persist::is_conflict_copy(kDocument, event->name)) seen_.insert(event->name);
        at += sizeof(inotify_event) + event->len;
      }
    }
    return seen_;
  }

 private:
  int fd_;
  std::set<std::string> seen_;
};

// After its edits, an instance prints its list every second for up to 90 s, noticing what the
// sync tool brings meanwhile.
std::vector<std::string> watching() {
  std::vector<std::string> steps{"--a11y-dump"};
  for (int n = 0; n < 90; ++n) steps.insert(steps.end(), {"--run-ms", "1000", "--a11y-dump"});
  return steps;
}

}  // namespace

TEST(SyncedFolder, EditsOnTwoMachinesWhileTheFolderIsPausedConvergeWithNothingLost) {
  if (!SyncthingPair::available()) GTEST_SKIP() << "syncthing is not installed (Debian package syncthing)";
  auto root = temp_dir("vexa-synced-folder");
  SyncthingPair pair;
  auto started = pair.start(root);
  ASSERT_TRUE(started) << started.error();
  const fs::path a = pair.folder(0) / kDocument, b = pair.folder(1) / kDocument;

  // The first machine starts the list, and the folder carries it to the second.
  HeadlessApp seeding(a, script({{"--document", a.string()}, add_steps("Base-0"), add_steps("Base-1"),
                                 add_steps("Base-2"), add_steps("Base-3"), {"--a11y-dump"}}));
  ASSERT_EQ(seeding.finish(), 0);
  ASSERT_EQ(seeding.dumps().size(), 1u);
  const std::string seeded = seeding.dumps()[0];
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (on_disk(b) != on_disk(a) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ASSERT_EQ(on_disk(b), (std::set<std::string>{"Base-0", "Base-1", "Base-2", "Base-3"})) << pair.logs();

  // Both machines edit while the folder is paused: adds, renames, deletes and a favourite.
  ASSERT_TRUE(pair.set_paused(true));
  CopyWatch copies({pair.folder(0), pair.folder(1)});
  HeadlessApp here(a, script({{"--document", a.string()}, rename_steps(id_named(seeded, "Base-0"), "Renamed-A"),
                              delete_steps(id_named(seeded, "Base-2")), add_steps("New-A"), watching()}));
  HeadlessApp there(b, script({{"--document", b.string()}, rename_steps(id_named(seeded, "Base-1"), "Renamed-B"),
                               favourite_steps(id_named(seeded, "Base-0")), delete_steps(id_named(seeded, "Base-3")),
                               add_steps("New-B"), watching()}));
  ASSERT_TRUE(here.wait_for_dumps(1));
  ASSERT_TRUE(there.wait_for_dumps(1));
  EXPECT_EQ(row_names(here.dumps()[0]), (std::set<std::string>{"Base-1", "Base-3", "New-A", "Renamed-A"}));
  EXPECT_EQ(row_names(there.dumps()[0]), (std::set<std::string>{"Base-0*", "Base-2", "New-B", "Renamed-B"}));

  // Resumed, both sides come to the same list with every edit in it, and no copy is left.
  ASSERT_TRUE(pair.set_paused(false));
  const std::set<std::string> both{"New-A", "New-B", "Renamed-A*", "Renamed-B"};
  auto converged = [&] {
    here.read_available();
    there.read_available();
    return row_names(here.dumps().back()) == both && row_names(there.dumps().back()) == both && on_disk(a) == both &&
           on_disk(b) == both && vexa_ui::persist::conflict_copies(a).empty() &&
           vexa_ui::persist::conflict_copies(b).empty();
  };
  deadline = std::chrono::steady_clock::now() + std::chrono::seconds(80);
  while (!converged() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_TRUE(converged()) << "here shows " << shown(row_names(here.dumps().back())) << ", there shows "
                           << shown(row_names(there.dumps().back())) << "; files: " << shown(on_disk(a)) << " and "
                           << shown(on_disk(b)) << "; copies left: " << left_copies(a) << left_copies(b) << "\n"
                           << pair.logs();
  // Syncthing kept one version under the document's name and wrote the other as a conflict copy,
  // which the instances merged and removed.
  EXPECT_FALSE(copies.seen().empty()) << "no conflict copy appeared, so none was merged";

  ::kill(here.pid, SIGTERM);
  ::kill(there.pid, SIGTERM);
  EXPECT_EQ(here.finish(), 0);
  EXPECT_EQ(there.finish(), 0);
  EXPECT_EQ(on_disk(a), both);
  EXPECT_EQ(on_disk(b), both);
  fs::remove_all(root);
}
