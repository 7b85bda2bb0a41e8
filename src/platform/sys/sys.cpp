/*
 * Wraps POSIX calls for the platform layer: environment lookup, the XDG data and state folders,
 * folder creation, reading a whole file, replacing a file atomically, and counting detached worker
 * threads so shutdown can wait for them. Failures come back as text built from errno.
 */
#include "platform/sys/env.hpp"
#include "platform/sys/paths.hpp"
#include "platform/sys/thread.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <thread>

namespace vexa::sys {

namespace fs = std::filesystem;

std::optional<std::string> env(const char* name) {
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  return std::string(value);
}

namespace {

std::expected<fs::path, std::string> xdg_home(const char* variable, const char* fallback) {
  // An empty or relative value falls back to HOME, which must itself be absolute: HOME=/home/u
  // with XDG_DATA_HOME unset gives /home/u/.local/share.
  if (auto v = env(variable); v && !v->empty() && (*v)[0] == '/') return fs::path(*v);
  auto home = env("HOME");
  if (!home || home->empty() || (*home)[0] != '/') {
    return std::unexpected(std::string("neither ") + variable + " nor HOME is set");
  }
  return fs::path(*home) / fallback;
}

// Reads errno when called, so it must run before anything else that may change errno.
std::string errno_text(const std::string& what, const fs::path& path) {
  return what + " " + path.string() + ": " + std::strerror(errno);
}

}  // namespace

std::expected<fs::path, std::string> data_home() { return xdg_home("XDG_DATA_HOME", ".local/share"); }
std::expected<fs::path, std::string> state_home() {
  return xdg_home("XDG_STATE_HOME", ".local/state");
}

std::expected<void, std::string> create_dirs(const fs::path& dir, unsigned mode) {
  fs::path current;
  for (const auto& part : dir) {
    current /= part;
    // Iterating "/a/b" yields "/", "a", "b": the root is skipped and each longer prefix is made in
    // turn, with EEXIST taken as success.
    if (current == current.root_path()) continue;
    if (::mkdir(current.c_str(), mode) != 0 && errno != EEXIST) {
      return std::unexpected(errno_text("cannot create", current));
    }
  }
  return {};
}

std::expected<void, std::string> write_atomic(const fs::path& path, std::string_view bytes,
                                              unsigned mode) {
  std::random_device random;
  fs::path temp = path;
  // The process id in the name lets a later opener find temporaries whose writer died; the random
  // suffix with O_EXCL keeps two writes from sharing a file.
  temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(random());
  int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
  if (fd < 0) return std::unexpected(errno_text("cannot create", temp));
  ::fchmod(fd, mode);  // the umask may have narrowed or the caller may want exactly this
  const char* data = bytes.data();
  std::size_t left = bytes.size();
  while (left > 0) {
    ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // A write that stores nothing sets no errno: report it as such, not a stale error.
      auto error = n == 0 ? "cannot write " + temp.string() + ": no bytes were written"
                          : errno_text("cannot write", temp);
      ::close(fd);
      ::unlink(temp.c_str());
      return std::unexpected(error);
    }
    data += n;
    left -= static_cast<std::size_t>(n);
  }
  // The data must be on disk before the rename, or a crash could leave the real name on a partial
  // file.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    auto error = errno_text("cannot flush", temp);
    ::unlink(temp.c_str());
    return std::unexpected(error);
  }
  // The rename swaps the name in one step: readers see either the old bytes or the new, never a
  // mix.
  if (::rename(temp.c_str(), path.c_str()) != 0) {
    auto error = errno_text("cannot replace", path);
    ::unlink(temp.c_str());
    return std::unexpected(error);
  }
  // Make the rename itself durable.
  int dir = ::open(path.parent_path().empty() ? "." : path.parent_path().c_str(),
                   O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

std::expected<std::string, std::string> read_file(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(errno_text("cannot open", path));
  std::string out;
  // Reads in 64 KiB chunks until read() returns 0, retrying when a signal interrupts it.
  char buffer[65536];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      auto error = errno_text("cannot read", path);
      ::close(fd);
      return std::unexpected(error);
    }
    if (n == 0) break;
    out.append(buffer, static_cast<std::size_t>(n));
  }
  ::close(fd);
  return out;
}

namespace {

// Detached threads still running. Never destroyed: a worker may end after static destructors.
struct LiveWorkers {
  std::mutex mutex;
  std::condition_variable ended;
  std::size_t count = 0;
};

LiveWorkers& live_workers() {
  static auto* workers = new LiveWorkers;
  return *workers;
}

}  // namespace

// The count rises before the thread exists, so settle_detached() never sees zero while one is
// starting; if creating the thread throws, the count is taken back.
void spawn_detached(const std::string& name, std::function<void()> body) {
  auto& live = live_workers();
  {
    std::lock_guard lock(live.mutex);
    ++live.count;
  }
  try {
    std::thread worker([name, body = std::move(body), &live] {
      ::pthread_setname_np(::pthread_self(), name.substr(0, 15).c_str());
      body();
      std::lock_guard lock(live.mutex);
      if (--live.count == 0) live.ended.notify_all();
    });
    worker.detach();
  } catch (...) {
    std::lock_guard lock(live.mutex);
    --live.count;
    throw;
  }
}

// True once every detached worker has ended, false when the limit passes first.
bool settle_detached(std::chrono::milliseconds limit) {
  auto& live = live_workers();
  std::unique_lock lock(live.mutex);
  return live.ended.wait_for(lock, limit, [&live] { return live.count == 0; });
}

}  // namespace vexa::sys
