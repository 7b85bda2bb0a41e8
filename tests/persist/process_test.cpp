// Real processes sharing one document file.
#include "doc/profiles.hpp"
#include "persist/doc_files.hpp"
#include "persist/temp_dir.hpp"
#include "platform/persist/persist.hpp"
#include "platform/sys/paths.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/syscall.h>
#include <sys/user.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

using namespace vexa::doc::fixture;
namespace persist = vexa_ui::persist;
namespace fs = std::filesystem;
using namespace persist::testing_support;

namespace {

struct Child {
  pid_t pid = -1;
  FILE* out = nullptr;  // its standard output
};

// A traced child stops before it runs anything; see kill_before_unlink.
Child spawn(const fs::path& file, std::vector<std::string> args, const std::string& barrier = "",
            bool traced = false) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], 1);
    ::close(pipe_fds[0]);
    ::setenv("VEXA_REMOTE_DOCUMENT", file.c_str(), 1);
    if (!barrier.empty()) ::setenv("PERSIST_BARRIER", barrier.c_str(), 1);
    if (traced) ::ptrace(PTRACE_TRACEME, 0, nullptr, nullptr);
    std::vector<char*> argv{const_cast<char*>(PERSIST_HELPER)};
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(PERSIST_HELPER, argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  return Child{pid, ::fdopen(pipe_fds[0], "r")};
}

int wait_exit(Child& c) {
  int status = 0;
  ::waitpid(c.pid, &status, 0);
  if (c.out) std::fclose(c.out);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t count_temp(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    n += e.path().filename().string().find(".tmp-") != std::string::npos;
  }
  return n;
}

std::size_t count_ready(const fs::path& dir) {
  std::size_t n = 0;
  for (const auto& e : fs::directory_iterator(dir)) {
    n += e.path().filename().string().find(".ready.") != std::string::npos;
  }
  return n;
}

#if defined(__x86_64__)
std::string read_tracee_string(pid_t pid, unsigned long long address) {
  std::string out;
  while (out.size() < 4096) {
    errno = 0;
    long word = ::ptrace(PTRACE_PEEKDATA, pid, address + out.size(), nullptr);
    if (errno != 0) break;
    const char* bytes = reinterpret_cast<const char*>(&word);
    for (std::size_t i = 0; i < sizeof word; ++i) {
      if (bytes[i] == '\0') return out;
      out.push_back(bytes[i]);
    }
  }
  return out;
}

// Runs a traced child until it is about to remove a path containing `marker` and kills it
// there, before the call. Returns that path; empty when the child ended without removing one.
std::string kill_before_unlink(Child& child, std::string_view marker) {
  int status = 0;
  ::waitpid(child.pid, &status, 0);  // stopped at its exec
  ::ptrace(PTRACE_SETOPTIONS, child.pid, nullptr, PTRACE_O_TRACESYSGOOD | PTRACE_O_TRACEEXEC | PTRACE_O_EXITKILL);
  bool entering = true;
  int pass_signal = 0;
  for (;;) {
    if (::ptrace(PTRACE_SYSCALL, child.pid, nullptr, pass_signal) != 0) return {};
    if (::waitpid(child.pid, &status, 0) < 0 || !WIFSTOPPED(status)) return {};
    pass_signal = 0;
    if (status >> 16 != 0) continue;  // an event stop (a runtime that executes itself again)
    if (WSTOPSIG(status) != (SIGTRAP | 0x80)) {
      pass_signal = WSTOPSIG(status);
      continue;
    }
    if (entering) {
      user_regs_struct regs{};
      ::ptrace(PTRACE_GETREGS, child.pid, nullptr, &regs);
      unsigned long long path = regs.orig_rax == SYS_unlink     ? regs.rdi
                                : regs.orig_rax == SYS_unlinkat ? regs.rsi
                                                                : 0;
      if (std::string name = path ? read_tracee_string(child.pid, path) : ""; name.find(marker) != std::string::npos) {
        ::kill(child.pid, SIGKILL);
        ::waitpid(child.pid, &status, 0);
        return name;
      }
    }
    entering = !entering;
  }
}
#endif

}  // namespace

TEST(Processes, AnAddAndAConcurrentRenameBothSurvive) {
  persist::testing_support::TempDir dir;
  fs::path file = dir.path / "profiles.vexadoc";
  {
    auto seed = persist::open_file(file);
    for (int i = 0; i < 3; ++i) upsert(seed->document(), sample_profile(i));
    ASSERT_TRUE(seed->commit_and_save());
  }
  std::string barrier = (dir.path / "barrier").string();
  Child adder = spawn(file, {"add", "7"}, barrier);
  Child renamer = spawn(file, {"rename", "1", "Build box"}, barrier);
  // Both have loaded the same file and made their edit before either saves.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (count_ready(dir.path) < 2 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_EQ(count_ready(dir.path), 2u);
  std::ofstream(barrier + ".go") << "go";
  EXPECT_EQ(wait_exit(adder), 0);
  EXPECT_EQ(wait_exit(renamer), 0);

  auto third = persist::open_file(file);
  ASSERT_TRUE(third);
  auto profiles = load_all(third->document());
  ASSERT_EQ(profiles.size(), 4u);
  auto named = [&](const std::string& id) {
    for (const auto& p : profiles) {
      if (p.id == id) return p.name;
    }
    return std::string("<missing>");
  };
  EXPECT_EQ(named(sample_profile(7).id), "Server 7");
  EXPECT_EQ(named(sample_profile(1).id), "Build box");
  EXPECT_EQ(named(sample_profile(0).id), "Server 0");
}

TEST(Processes, AWriterKilledWhileSavingLeavesTheLastSaveLoadable) {
  persist::testing_support::TempDir dir;
  fs::path file = dir.path / "profiles.vexadoc";
  {
    // Large enough that a save takes a while, so kills land in the middle of writing.
    auto seed = persist::open_file(file);
    for (int i = 0; i < 3000; ++i) upsert(seed->document(), sample_profile(100000 + i));
    ASSERT_TRUE(seed->commit_and_save());
  }
  std::mt19937 rng(11);
  std::uint64_t next = 0;
  for (int round = 0; round < 8; ++round) {
    Child churn = spawn(file, {"churn", std::to_string(next)});
    unsigned long long last_saved = 0;
    bool any = false;
    char line[64];
    // Let it save a few times, then kill it at an arbitrary moment.
    for (int n = 1 + static_cast<int>(rng() % 4); n > 0 && std::fgets(line, sizeof line, churn.out); --n) {
      any = std::sscanf(line, "saved %llu", &last_saved) == 1 || any;
    }
    if (round % 2 == 0) {
      // Kill while a save's temporary file exists: the write is half done.
      auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
      while (count_temp(dir.path) == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
      }
    } else {
      std::this_thread::sleep_for(std::chrono::microseconds(rng() % 20000));
    }
    ::kill(churn.pid, SIGKILL);
    wait_exit(churn);
    ASSERT_TRUE(any);
    if (round % 2 == 0) {
      EXPECT_EQ(count_temp(dir.path), 1u);  // the write it never finished
    }
    auto bytes = vexa::sys::read_file(file);
    ASSERT_TRUE(bytes);
    auto loaded = vexa::doc::Document::load(*bytes);
    ASSERT_TRUE(loaded) << "round " << round << ": " << loaded.error().message;
    // Every save the writer reported is in the file.
    std::size_t found = 0;
    for (const auto& p : load_all(*loaded)) {
      for (std::uint64_t k = 0; k <= last_saved; ++k) found += p.id == sample_profile(k).id;
    }
    EXPECT_EQ(found, last_saved + 1);
    next = last_saved + 1;
  }
  // The next opener clears what the killed writers left.
  ASSERT_TRUE(persist::open_file(file));
  EXPECT_EQ(count_temp(dir.path), 0u);
}

TEST(Processes, AnotherInstancesSaveIsNoticedWithinASecond) {
  persist::testing_support::TempDir dir;
  fs::path file = dir.path / "profiles.vexadoc";
  auto mine = persist::open_file(file);
  upsert(mine->document(), sample_profile(0));
  ASSERT_TRUE(mine->commit_and_save());
  EXPECT_FALSE(mine->poll_external());
  Child other = spawn(file, {"add", "9"});
  ASSERT_EQ(wait_exit(other), 0);
  // Polled as the UI loop's timer does, every 250 ms.
  bool noticed = false;
  for (int tick = 0; tick < 4 && !noticed; ++tick) {
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    noticed = mine->poll_external();
  }
  EXPECT_TRUE(noticed);
  EXPECT_EQ(load_all(mine->document()).size(), 2u);
}

// A conflict copy is removed only once the merged document is on disk: a process killed right
// before removing it leaves both, and the next run merges the copy again without harm.
TEST(Processes, AKillBetweenMergingAConflictCopyAndRemovingItLosesNothing) {
#if !defined(__x86_64__)
  GTEST_SKIP() << "stopping the writer at its unlink call is written for x86-64 only";
#else
  persist::testing_support::TempDir dir;
  fs::path file = dir.path / "profiles.vexadoc";
  fs::path copy = dir.path / "profiles.sync-conflict-20240131-235959-ABCD3F7.vexadoc";
  {
    auto seed = persist::open_file(file);
    for (int i = 0; i < 3; ++i) upsert(seed->document(), sample_profile(i));
    ASSERT_TRUE(seed->commit_and_save());
  }
  auto other = vexa::doc::Document::load(*vexa::sys::read_file(file));
  upsert(*other, sample_profile(5));
  rename(*other, sample_profile(1).id, "Build box");
  write_bytes(copy, other->save());

  Child killed = spawn(file, {"add", "7"}, "", true);
  ASSERT_GT(killed.pid, 0);
  std::string removing = kill_before_unlink(killed, "sync-conflict");
  std::fclose(killed.out);
  ASSERT_EQ(removing, copy.string());
  EXPECT_TRUE(fs::exists(copy));
  auto written = vexa::doc::Document::load(*vexa::sys::read_file(file));
  ASSERT_TRUE(written);
  EXPECT_EQ(names(*written), (std::vector<std::string>{"Build box", "Server 0", "Server 2", "Server 5"}));

  Child next = spawn(file, {"add", "8"});
  ASSERT_EQ(wait_exit(next), 0);
  EXPECT_FALSE(fs::exists(copy));
  auto reread = persist::open_file(file);
  ASSERT_TRUE(reread);
  EXPECT_EQ(names(reread->document()),
            (std::vector<std::string>{"Build box", "Server 0", "Server 2", "Server 5", "Server 8"}));
#endif
}
