#include "platform/persist/persist.hpp"

#include "platform/sys/env.hpp"
#include "platform/sys/paths.hpp"

#include <fmt/format.h>

#include <signal.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <utility>

namespace vexa_ui::persist {

namespace fs = std::filesystem;
using vexa::doc::Document;

namespace {

constexpr unsigned kFileMode = 0600;
constexpr unsigned kFolderMode = 0700;
// How long a save or the opening waits for another process's lock before it reports a busy
// document; polling for outside changes only tries, and tries again on its next turn.
constexpr std::chrono::milliseconds kSavePatience{2000};
constexpr std::chrono::milliseconds kOpenPatience{5000};
constexpr std::chrono::milliseconds kPollPatience{0};
// A file that does not load is looked at again this often while it keeps changing, for at most
// the limit, before it is taken for damage: sync tools may write it in place.
constexpr std::chrono::milliseconds kSettle{250};
constexpr std::chrono::milliseconds kSettleLimit{2000};

std::string utc_now_compact() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  ::gmtime_r(&now, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &tm);
  return text;
}

// A name beside the file that says it did not load and never replaces an earlier one.
fs::path aside_name(const fs::path& file) {
  std::string base = file.filename().string() + ".unreadable-" + utc_now_compact();
  fs::path candidate = file.parent_path() / base;
  for (int n = 2; stamp_of(candidate).exists; ++n) {
    candidate = file.parent_path() / fmt::format("{}-{}", base, n);
  }
  return candidate;
}

// Removes temporary files of saves whose writer died before renaming them (the lock is held,
// and a live writer's file names its process).
void remove_dead_writers_files(const fs::path& file) {
  std::string prefix = file.filename().string() + ".tmp-";
  std::error_code error;
  fs::path dir = file.has_parent_path() ? file.parent_path() : fs::path(".");
  for (const auto& entry : fs::directory_iterator(dir, error)) {
    std::string name = entry.path().filename().string();
    if (name.rfind(prefix, 0) != 0) continue;
    long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
    if (pid > 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) {
      fs::remove(entry.path(), error);
    }
  }
}

}  // namespace

std::expected<fs::path, std::string> document_path(const Location& where) {
  if (auto named = vexa::sys::env(where.override_variable.c_str()); named && !named->empty()) {
    return fs::path(*named);
  }
  auto data = vexa::sys::data_home();
  if (!data) return std::unexpected(data.error());
  return *data / where.app_folder / where.file_name;
}

// Beside the file itself, not beside a link to it, so every process that reaches the file
// shares one lock.
fs::path DocumentFile::lock_path() const {
  fs::path lock = write_target(path_);
  lock += ".lock";
  return lock;
}

// Moves a file that does not load out of the way (never deleting it) and tells the user.
static std::expected<std::string, std::string> keep_aside(const fs::path& path,
                                                          const std::string& reason) {
  fs::path file = write_target(path);
  fs::path aside = aside_name(file);
  if (std::rename(file.c_str(), aside.c_str()) != 0) {
    return std::unexpected(fmt::format("cannot keep {} aside: {}", file.string(), reason));
  }
  return fmt::format(
      "The saved document could not be read ({}). It was kept as {} and a new one was started.",
      reason, aside.string());
}

static std::string newer_notice(const fs::path& path) {
  return fmt::format(
      "The profile document {} was saved by a newer version of this application. It is left "
      "untouched and opened read-only: changes made here are not saved.",
      path.string());
}

// A file this version cannot read: damage is kept aside and replaced, a newer format is left
// alone and the document stays read-only until the file becomes readable.
std::expected<void, std::string> DocumentFile::refuse_file(const vexa::doc::LoadError& error) {
  if (error.newer_format) {
    if (!read_only_) add_notice(newer_notice(path_));
    read_only_ = true;
    return {};
  }
  auto notice = keep_aside(path_, error.message);
  if (!notice) return std::unexpected(notice.error());
  add_notice(std::move(*notice));
  known_ = FileStamp{};
  saved_heads_.clear();  // the file is gone: whatever we hold must be written again
  return {};
}

std::expected<DocumentFile, std::string> open_file(const fs::path& file) {
  if (file.has_parent_path()) {
    if (auto made = vexa::sys::create_dirs(file.parent_path(), kFolderMode); !made) {
      return std::unexpected(made.error());
    }
  }
  DocumentFile out(file, Document{});
  auto lock = FileLock::acquire(out.lock_path(), kOpenPatience);
  if (!lock) return std::unexpected(lock.error());
  remove_dead_writers_files(write_target(file));
  auto look = look_settled(file, kSettle, kSettleLimit);
  if (!look) return std::unexpected(look.error());
  out.absent_looks_ = look->read.exists ? 0 : 1;
  if (look->read.exists && !look->doc) {
    if (auto refused = out.refuse_file(look->doc.error()); !refused) {
      return std::unexpected(refused.error());
    }
    out.known_ = out.read_only_ ? look->read.stamp : FileStamp{};
    return out;
  }
  if (look->read.exists) {
    out.doc_ = std::move(*look->doc);
    out.known_ = look->read.stamp;
    out.saved_heads_ = out.doc_.heads();
    out.merge_copies();
    out.changed_outside_ = false;  // the application reads the whole document once it is open
  }
  return out;
}

std::expected<DocumentFile, std::string> open(const std::optional<fs::path>& named) {
  if (named) {
    std::error_code error;
    fs::path absolute = fs::absolute(*named, error);
    return open_file(error ? *named : absolute);
  }
  auto path = document_path();
  if (!path) return std::unexpected(path.error());
  return open_file(*path);
}

std::optional<std::string> DocumentFile::take_notice() { return std::exchange(notice_, {}); }

void DocumentFile::add_notice(std::string text) {
  notice_ = notice_ ? *notice_ + " " + text : std::move(text);
}

// Merges what another process or a sync tool left in the file; the lock is held.
std::expected<void, std::string> DocumentFile::merge_disk(FileLook& look) {
  known_ = look.read.stamp;
  unsettled_.reset();
  if (!look.read.exists) return {};
  if (!look.doc) return refuse_file(look.doc.error());
  read_only_ = false;
  auto before = doc_.heads();
  doc_.merge(*look.doc);
  if (doc_.heads() != before) changed_outside_ = true;
  // When the file already holds everything we have, there is nothing to write.
  if (doc_.heads() == look.doc->heads()) saved_heads_ = doc_.heads();
  return {};
}

std::expected<void, std::string> DocumentFile::write_locked() {
  if (read_only_) return {};
  std::string bytes = doc_.save();
  if (auto written = vexa::sys::write_atomic(write_target(path_), bytes, kFileMode); !written) {
    return std::unexpected(written.error());
  }
  known_ = stamp_of(path_);
  saved_heads_ = doc_.heads();
  return {};
}

// The lock is held: merges the file when it changed since this process last saw it, then
// writes when the file lacks anything we hold (or is missing).
std::expected<void, std::string> DocumentFile::save_locked() {
  if (stamp_of(path_) != known_) {
    auto look = look_settled(path_, kSettle, kSettleLimit);
    if (!look) return std::unexpected(look.error());
    if (auto merged = merge_disk(*look); !merged) return merged;
  }
  if (read_only_ || (doc_.heads() == saved_heads_ && known_.exists)) return {};
  return write_locked();
}

std::expected<void, std::string> DocumentFile::commit_and_save() {
  doc_.commit();
  if (read_only_ || doc_.heads() == saved_heads_) return {};
  auto lock = FileLock::acquire(lock_path(), kSavePatience);
  if (!lock) return std::unexpected(lock.error());
  return save_locked();
}

bool DocumentFile::poll_external() {
  bool changed = std::exchange(changed_outside_, false);
  FileStamp now = stamp_of(path_);
  absent_looks_ = now.exists ? 0 : absent_looks_ + 1;
  bool moved = now != known_;
  if (!moved && !copies_due()) return changed;
  auto lock = FileLock::acquire(lock_path(), kPollPatience);
  if (!lock) return changed;
  if (moved) {
    auto look = look_at(path_);
    if (!look) return changed;  // unreadable for now (permissions, I/O): try again next time
    // A sync tool may be writing the file in place: judge it on the next poll, once it has
    // had time to finish.
    if (look->broken() && unsettled_ != look->read.stamp) {
      unsettled_ = look->read.stamp;
      return changed;
    }
    if (!merge_disk(*look)) return changed;
  }
  merge_copies();
  // Edits of ours the file lacks (or a file that was kept aside) are written back now.
  if (doc_.heads() != saved_heads_) (void)write_locked();
  return std::exchange(changed_outside_, false) || changed;
}

}  // namespace vexa_ui::persist
