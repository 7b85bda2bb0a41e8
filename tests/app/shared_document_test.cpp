// Several real instances share one profile document from the first moment: started at once on
// no file, each saving profiles of its own through the headless script, some killed outright.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <thread>

#include "support/process.hpp"

using namespace test_support;
namespace fs = std::filesystem;

namespace {

std::string app_binary() { return binary_dir() + "/src/app/vexa-remote"; }

std::string profile_name(int instance, int n) { return "Inst-" + std::to_string(instance) + "-" + std::to_string(n); }

// Script steps that add a profile through the form.
std::vector<std::string> add_steps(const std::string& name) {
  return {"--perform", "remote.connection.new", "--perform", "remote.field:name=" + name,
          "--perform", "remote.field:host=" + name + ".example", "--perform", "remote.form.save"};
}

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

// The app running a headless script on `file`.
struct Instance {
  pid_t pid = -1;
  int out = -1;
  std::string output;
  bool killed = false;

  Instance(const fs::path& file, int id, int count, int linger_ms) : Instance(file, adding_script(id, count, linger_ms)) {}

  Instance(const fs::path& file, const std::vector<std::string>& script) {
    std::vector<std::string> args{app_binary()};
    args.insert(args.end(), script.begin(), script.end());
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::setenv("VEXA_REMOTE_DOCUMENT", file.c_str(), 1);
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out = fds[0];
  }

  // Reads what is there without waiting; false at end of output.
  bool pump() {
    char buffer[65536];
    ssize_t n = ::read(out, buffer, sizeof buffer);
    if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    return n > 0;
  }

  // Complete dumps printed so far: each is an object from a line "{" to a line "}".
  std::vector<std::string> dumps() const {
    std::vector<std::string> found;
    std::size_t at = 0;
    while (true) {
      std::size_t start = output.find("{\n", at);
      std::size_t end = output.find("\n}\n", at);
      if (start == std::string::npos || end == std::string::npos) break;
      found.push_back(output.substr(start, end + 3 - start));
      at = end + 3;
    }
    return found;
  }

  // Reads output until `count` dumps are complete; false at the end of the output or after 30 s.
  bool wait_for_dumps(std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    ::fcntl(out, F_SETFL, O_NONBLOCK);
    bool open = true;
    while (open && dumps().size() < count && std::chrono::steady_clock::now() < deadline) {
      char buffer[65536];
      ssize_t n = ::read(out, buffer, sizeof buffer);
      if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
      if (n == 0) open = false;
      if (n < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ::fcntl(out, F_SETFL, 0);
    return dumps().size() >= count;
  }

  int finish() {
    while (pump()) {
    }
    ::close(out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
};

std::set<std::string> listed(const std::string& dump) {
  static const std::regex row(R"re("label": ?"(Inst-\d+-\d+), )re");
  std::set<std::string> names;
  for (std::sregex_iterator it(dump.begin(), dump.end(), row), end; it != end; ++it) names.insert((*it)[1]);
  return names;
}

// The list of a dump, by profile id: each row's name (its label up to the first comma), with a
// star for a favourite.
std::map<std::string, std::string> rows(const std::string& dump) {
  std::map<std::string, std::string> out;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
    std::string id = node.value("id", "");
    auto children = node.value("children", nlohmann::json::array());
    constexpr std::string_view prefix = "remote.connection:", suffix = ":select";
    if (id.starts_with(prefix) && id.ends_with(suffix)) {
      std::string label = node.value("label", "");
      std::string name = label.substr(0, label.find(", "));
      for (const auto& child : children) {
        if (child.value("label", "") == "Remove from favourites") name += "*";
      }
      out[id.substr(prefix.size(), id.size() - prefix.size() - suffix.size())] = name;
    }
    for (const auto& child : children) walk(child);
  };
  walk(nlohmann::json::parse(dump));
  return out;
}

std::set<std::string> row_names(const std::string& dump) {
  std::set<std::string> out;
  for (const auto& [id, name] : rows(dump)) out.insert(name);
  return out;
}

std::string id_named(const std::string& dump, const std::string& name) {
  for (const auto& [id, row] : rows(dump)) {
    if (row == name) return id;
  }
  return "<no row " + name + ">";
}

std::vector<std::string> operator+(std::vector<std::string> a, const std::vector<std::string>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

std::vector<std::string> rename_steps(const std::string& id, const std::string& name) {
  return {"--perform", "remote.connection:" + id + ":edit", "--perform", "remote.field:name=" + name,
          "--perform", "remote.form.save"};
}

std::vector<std::string> delete_steps(const std::string& id) {
  return {"--perform", "remote.connection:" + id + ":delete", "--perform", "remote.confirmation.confirm"};
}

std::vector<std::string> favourite_steps(const std::string& id) {
  return {"--perform", "remote.connection:" + id + ":favorite"};
}

std::string notice_in(const std::string& dump) {
  static const std::regex alert(R"re("id": ?"remote.action.notice",\s*"label": ?"([^"]*)")re");
  std::smatch found;
  return std::regex_search(dump, found, alert) ? std::string(found[1]) : std::string("<no notice>");
}

}  // namespace

TEST(SharedDocument, InstancesStartedAtOnceOnNoFileLoseNoAcknowledgedProfile) {
  constexpr int kInstances = 4, kProfiles = 3, kRounds = 3;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    auto dir = temp_dir("vexa-shared-doc");
    fs::path file = dir / "profiles.vexadoc";
    std::vector<std::unique_ptr<Instance>> instances;
    for (int i = 0; i < kInstances; ++i) {
      instances.push_back(std::make_unique<Instance>(file, i, kProfiles, 4000));
      ASSERT_GT(instances.back()->pid, 0);
    }
    // The first instance is killed right after its first acknowledged save (or, in one round,
    // before it could acknowledge anything), the others run to the end.
    Instance& victim = *instances[0];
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
      Instance& inst = *instances[i];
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
    Instance reader(file, 99, 0, 0);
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
    Instance app(file, 0, 0, 0);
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
  Instance seeding(base, std::vector<std::string>{"--document", base.string()} + add_steps("Base-0") +
                             add_steps("Base-1") + add_steps("Base-2") + std::vector<std::string>{"--a11y-dump"});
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
    Instance away(there, std::vector<std::string>{"--document", there.string()} +
                             rename_steps(id_named(seeded, "Base-0"), "Renamed-There") +
                             favourite_steps(id_named(seeded, "Base-1")) + add_steps("There-New"));
    ASSERT_EQ(away.finish(), 0);

    Instance running(here, std::vector<std::string>{"--document", here.string()} +
                               rename_steps(id_named(seeded, "Base-1"), "Renamed-Here") +
                               delete_steps(id_named(seeded, "Base-2")) + add_steps("Here-New") +
                               std::vector<std::string>{"--a11y-dump", "--run-ms", "2500", "--a11y-dump"});
    ASSERT_TRUE(running.wait_for_dumps(1));
    EXPECT_EQ(row_names(running.dumps()[0]), (std::set<std::string>{"Base-0", "Here-New", "Renamed-Here"}));
    fs::rename(there, folder / copy_name);
    ASSERT_EQ(running.finish(), 0);
    ASSERT_EQ(running.dumps().size(), 2u);
    EXPECT_EQ(row_names(running.dumps()[1]), both);
    EXPECT_FALSE(fs::exists(folder / copy_name));

    Instance reader(here, {"--document", here.string(), "--a11y-dump"});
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
  Instance seeding(file, std::vector<std::string>{"--document", file.string()} + add_steps("Base-0"));
  ASSERT_EQ(seeding.finish(), 0);
  std::ofstream(copy, std::ios::binary) << "not a document";
  Instance app(file, {"--document", file.string(), "--run-ms", "1500", "--a11y-dump"});
  ASSERT_EQ(app.finish(), 0);
  ASSERT_EQ(app.dumps().size(), 1u);
  EXPECT_EQ(notice_in(app.dumps()[0]), "A conflict copy of the saved document could not be read (the file is not a "
                                       "saved document). It was left as " + copy.string() + " and not merged.");
  EXPECT_EQ(row_names(app.dumps()[0]), std::set<std::string>{"Base-0"});
  EXPECT_EQ(slurp(copy), "not a document");
  fs::remove_all(dir);
}
