#pragma once
// The shared document's life on disk. One DocumentFile per process owns the document and its
// file; any number of processes may have the same file open at once:
//   - every save takes an exclusive lock, and when the file was replaced since this process last
//     read or wrote it, merges the file's document in before writing, so no process overwrites
//     another's edits;
//   - saves replace the file atomically with mode 0600, so a crash leaves the previous version;
//   - poll_external() notices a file replaced by another process and merges it in;
//   - a file that does not load is never overwritten: it is renamed aside and a notice says so;
//     a file from a newer format is not damage: it is left alone, the document stays
//     read-only (nothing is written) until the file becomes readable, and a notice says so;
//   - a path that is a symbolic link stays one: saves replace the file it points to;
//   - waiting for another process's lock is bounded, so a stuck process cannot freeze the UI;
//   - the file may live in a folder a file-sync tool shares between machines: a file the tool
//     replaces is merged like another process's, a file that is briefly missing or half written
//     is not taken for damage (a file that does not load counts as damaged only once it has
//     stayed the same for a settle time), and the conflict copies the tool writes beside it are
//     merged in and removed once the merged document is safely written.
// Used on the UI thread only.
#include "platform/doc/document.hpp"
#include "platform/persist/file_look.hpp"
#include "platform/persist/file_state.hpp"

#include <expected>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vexa_ui::persist {

// Where the document lives unless the environment says otherwise.
struct Location {
  std::string app_folder = "io.vexa.remote";   // under the XDG data directory
  std::string file_name = "profiles.vexadoc";
  std::string override_variable = "VEXA_REMOTE_DOCUMENT";  // names another file when set
};

// The file named by the override variable, else <data home>/<app folder>/<file name>.
std::expected<std::filesystem::path, std::string> document_path(const Location& where = {});

class DocumentFile {
 public:
  vexa::doc::Document& document() { return doc_; }
  const std::filesystem::path& path() const { return path_; }

  // Commits the open transaction and, when anything is unsaved, writes the file (merging in
  // what another process wrote first). Errors are the OS's text; the document keeps the edits.
  std::expected<void, std::string> commit_and_save();

  // For a timer on the UI thread (every 250-500 ms): a few stat() calls (the file, the folder
  // for new conflict copies) when nothing changed. True when the document changed through another process's file or a
  // conflict copy (here or during a save since the last poll), so the application should re-read
  // it.
  bool poll_external();

  // True while the file is in a newer format than this version reads.
  bool read_only() const { return read_only_; }

  // Sentences for the user after a file that did not load was kept aside or left read-only, or a
  // conflict copy that did not load was left in place; empty otherwise.
  const std::optional<std::string>& notice() const { return notice_; }
  std::optional<std::string> take_notice();

 private:
  friend std::expected<DocumentFile, std::string> open_file(const std::filesystem::path&);
  DocumentFile(std::filesystem::path path, vexa::doc::Document doc)
      : path_(std::move(path)), doc_(std::move(doc)) {}
  std::expected<void, std::string> merge_disk(FileLook& look);
  std::expected<void, std::string> save_locked();
  std::expected<void, std::string> write_locked();
  std::expected<void, std::string> refuse_file(const vexa::doc::LoadError& error);
  bool copies_due() const;
  void merge_copies();
  bool merge_copy(const std::filesystem::path& copy, bool& look_again);
  void add_notice(std::string text);
  std::filesystem::path lock_path() const;

  std::filesystem::path path_;
  vexa::doc::Document doc_;
  FileStamp known_;                              // the file as this process last read or wrote it
  std::vector<vexa::doc::ChangeHash> saved_heads_;  // heads at the last write or clean read
  bool changed_outside_ = false;                 // a merge brought changes the app has not seen
  bool read_only_ = false;                       // the file is in a newer format
  std::optional<FileStamp> unsettled_;           // a broken file one poll saw, judged on the next
  int absent_looks_ = 0;                         // looks in a row that found no file
  FileStamp folder_seen_;                        // the folder when copies were last looked for
  bool copies_again_ = true;                     // look for copies on the next poll regardless
  std::map<std::filesystem::path, FileStamp> unsettled_copies_;  // did not load once
  std::map<std::filesystem::path, FileStamp> bad_copies_;        // left in place and named
  std::optional<std::string> notice_;
};

// Opens the document the command line names, when it names one, else the one at
// document_path(); the opener the framework is given. A relative path is taken from the
// working directory.
std::expected<DocumentFile, std::string> open(const std::optional<std::filesystem::path>& named = std::nullopt);
std::expected<DocumentFile, std::string> open_file(const std::filesystem::path& file);

}  // namespace vexa_ui::persist
