// Several real instances share one profile document from the first moment: started at once on
// no file, each saving profiles of its own through the headless script, some killed outright.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <regex>
#include <set>
#include <thread>

#include "support/process.hpp"

using namespace test_support;
namespace fs = std::filesystem;

namespace {

std::string app_binary() { return binary_dir() + "/src/app/vexa-remote"; }

std::string profile_name(int instance, int n) { return "Inst-" + std::to_string(instance) + "-" + std::to_string(n); }

// One instance adding `count` profiles; the accessibility dump after each save is its
// acknowledgement that the save went through. It then stays a while, noticing the others' saves.
struct Instance {
  pid_t pid = -1;
  int out = -1;
  std::string output;
  bool killed = false;

  Instance(const fs::path& file, int id, int count, int linger_ms) {
    std::vector<std::string> args{app_binary()};
    for (int n = 0; n < count; ++n) {
      const std::string steps[] = {"remote.connection.new", "remote.field:name=" + profile_name(id, n),
                                   "remote.field:host=h" + std::to_string(id) + "-" + std::to_string(n) + ".example",
                                   "remote.form.save"};
      for (const auto& step : steps) {
        args.push_back("--perform");
        args.push_back(step);
      }
      args.push_back("--a11y-dump");
    }
    args.push_back("--run-ms");
    args.push_back(std::to_string(linger_ms));
    args.push_back("--a11y-dump");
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
    static const std::regex alert(R"re("id": ?"remote.action.notice",\s*"label": ?"([^"]*)")re");
    std::smatch found;
    ASSERT_TRUE(std::regex_search(dumps.back(), found, alert)) << dumps.back();
    std::string notice = found[1];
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
