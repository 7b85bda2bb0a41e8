/*
 * Adapts the persistence layer's DocumentFile, and a document held only in memory, to the
 * DocumentStore interface the launcher uses. open_store opens the file and wraps it; memory_store
 * makes a document that is never read from or written to disk.
 */
#include "platform/ui/persist_store.hpp"

#include "platform/persist/persist.hpp"

namespace vexa_ui::persist {

namespace {

class FileStore final : public DocumentStore {
 public:
  explicit FileStore(DocumentFile file) : file_(std::move(file)) {}
  vexa::doc::Document& document() override { return file_.document(); }
  // Inverts the result: the error text on failure, nullopt after a successful commit and save.
  std::optional<std::string> save_if_changed() override {
    auto saved = file_.commit_and_save();
    if (!saved) return saved.error();
    return std::nullopt;
  }
  bool poll_external() override { return file_.poll_external(); }
  std::optional<std::string> take_notice() override { return file_.take_notice(); }

 private:
  DocumentFile file_;
};

}  // namespace

std::expected<std::unique_ptr<DocumentStore>, std::string> open_store(
    const std::optional<std::filesystem::path>& named) {
  auto file = open(named);
  // open's error text is passed on unchanged.
  if (!file) return std::unexpected(file.error());
  return std::make_unique<FileStore>(std::move(*file));
}

}  // namespace vexa_ui::persist

namespace vexa_ui {

namespace {

class MemoryStore final : public DocumentStore {
 public:
  vexa::doc::Document& document() override { return doc_; }
  std::optional<std::string> save_if_changed() override {
    // Commits as a file save would, but nothing can fail, so no error is ever reported.
    doc_.commit();
    return std::nullopt;
  }
  // Nothing outside the process can change this document.
  bool poll_external() override { return false; }
  std::optional<std::string> take_notice() override { return std::nullopt; }

 private:
  vexa::doc::Document doc_;
};

}  // namespace

std::unique_ptr<DocumentStore> memory_store() { return std::make_unique<MemoryStore>(); }

}  // namespace vexa_ui
