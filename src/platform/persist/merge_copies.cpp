// The conflict copies file-sync tools leave beside the document: each is merged in, and removed
// only once the merged document is durably written, so a crash in between merely merges the
// copy again on the next run.
#include "platform/persist/conflict_copies.hpp"
#include "platform/persist/persist.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <ctime>

namespace vexa_ui::persist {

namespace fs = std::filesystem;

namespace {

// A folder changed this recently may change again within the same tick of a coarse file-system
// clock without its time moving: such a folder is looked at again on the next poll.
constexpr std::int64_t kRecentNs = 3'000'000'000;

bool recent(const FileStamp& stamp) {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec - stamp.mtime_ns < kRecentNs;
}

fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

std::string bad_copy_notice(const fs::path& copy, const std::string& reason) {
  return fmt::format("A conflict copy of the saved document could not be read ({}). It was left as {} and not merged.",
                     reason, copy.string());
}

void forget_missing(std::map<fs::path, FileStamp>& remembered, const std::vector<fs::path>& present) {
  std::erase_if(remembered, [&](const auto& entry) {
    return std::find(present.begin(), present.end(), entry.first) == present.end();
  });
}

}  // namespace

bool DocumentFile::copies_due() const {
  return !read_only_ && (copies_again_ || stamp_of(folder_of(write_target(path_))) != folder_seen_);
}

// The lock is held.
void DocumentFile::merge_copies() {
  fs::path file = write_target(path_);
  FileStamp folder = stamp_of(folder_of(file));
  // While the file is missing a sync tool may be about to rename its version in; only a file
  // missing on two looks in a row is taken as gone, and the merged copies then start it anew.
  if (read_only_ || (!stamp_of(path_).exists && absent_looks_ < 2)) {
    copies_again_ = true;
    return;
  }
  bool again = recent(folder);
  auto before = doc_.heads();
  auto copies = conflict_copies(file);
  std::vector<fs::path> merged;
  for (const auto& copy : copies) {
    if (merge_copy(copy, again)) merged.push_back(copy);
  }
  forget_missing(unsettled_copies_, copies);
  forget_missing(bad_copies_, copies);
  if (!merged.empty()) {
    if (doc_.heads() != before) changed_outside_ = true;
    auto saved = save_locked();
    if (saved && !read_only_ && known_.exists && doc_.heads() == saved_heads_) {
      std::error_code ignored;  // a copy that stays is merged again, which changes nothing
      for (const auto& copy : merged) fs::remove(copy, ignored);
    } else {
      again = true;
    }
  }
  folder_seen_ = folder;
  copies_again_ = again;
}

// Merges one copy into the document. False when it did not load: it is looked at again on the
// next poll (a tool may still be writing it) and named in a notice once it stayed the same.
bool DocumentFile::merge_copy(const fs::path& copy, bool& look_again) {
  if (auto bad = bad_copies_.find(copy); bad != bad_copies_.end() && bad->second == stamp_of(copy)) return false;
  auto look = look_at(copy);
  if (!look || !look->read.exists) {
    look_again = true;
    return false;
  }
  if (look->doc) {
    unsettled_copies_.erase(copy);
    bad_copies_.erase(copy);
    doc_.merge(*look->doc);
    return true;
  }
  auto seen = unsettled_copies_.find(copy);
  if (seen == unsettled_copies_.end() || seen->second != look->read.stamp) {
    unsettled_copies_[copy] = look->read.stamp;
    look_again = true;
    return false;
  }
  unsettled_copies_.erase(seen);
  bad_copies_[copy] = look->read.stamp;
  add_notice(bad_copy_notice(copy, look->doc.error().message));
  return false;
}

}  // namespace vexa_ui::persist
