#pragma once
// One look at the document file: the bytes read, with their stamp, and what loading them gave.
#include "platform/doc/document.hpp"
#include "platform/persist/file_state.hpp"

#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace vexa_ui::persist {

struct FileLook {
  FileRead read;
  std::expected<vexa::doc::Document, vexa::doc::LoadError> doc =
      std::unexpected(vexa::doc::LoadError{"no file"});
  // There is a file, and it is neither loadable nor from a newer version: damage, or a file
  // that a sync tool is still writing in place.
  bool broken() const { return read.exists && !doc && !doc.error().newer_format; }
};

// Errors are the OS's text for a file that exists but cannot be read.
std::expected<FileLook, std::string> look_at(const std::filesystem::path& path);

// Like look_at, but a broken file is looked at again after `settle`, and again while it keeps
// changing, for at most `limit`: only a file that stays the same is taken for damage.
std::expected<FileLook, std::string> look_settled(const std::filesystem::path& path,
                                                  std::chrono::milliseconds settle,
                                                  std::chrono::milliseconds limit);

}  // namespace vexa_ui::persist
