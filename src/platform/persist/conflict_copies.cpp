#include "platform/persist/conflict_copies.hpp"

#include <algorithm>
#include <cctype>
#include <string>

namespace vexa_ui::persist {

namespace {

bool all_of_class(std::string_view s, int (*test)(int)) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [&](char c) { return test(static_cast<unsigned char>(c)) != 0; });
}

// ".sync-conflict-20240131-235959-ABCDEF7": a date, a time and the short id of a device.
bool sync_conflict_marker(std::string_view marker) {
  constexpr std::string_view tag = ".sync-conflict-";
  if (!marker.starts_with(tag)) return false;
  marker.remove_prefix(tag.size());
  return marker.size() > 16 && all_of_class(marker.substr(0, 8), ::isdigit) && marker[8] == '-' &&
         all_of_class(marker.substr(9, 6), ::isdigit) && marker[15] == '-' &&
         all_of_class(marker.substr(16), ::isalnum);
}

// " (conflicted copy 2024-01-31 235959)", " (Ann's conflicted copy 2024-01-31 (1))": nothing
// before the words may open or close a bracket, so "NAME (work) (conflicted copy …)" belongs to
// another document, "NAME (work).EXT".
bool conflicted_copy_marker(std::string_view marker) {
  constexpr std::string_view words = "conflicted copy";
  if (!marker.starts_with(" (") || !marker.ends_with(")")) return false;
  auto at = marker.find(words, 2);
  if (at == std::string_view::npos) return false;
  return marker.substr(2, at - 2).find_first_of("()") == std::string_view::npos;
}

}  // namespace

bool is_conflict_copy(std::string_view document, std::string_view name) {
  // The tools put their marker before the extension; a leading dot does not start one.
  auto dot = document.rfind('.');
  if (dot == 0 || dot == std::string_view::npos) dot = document.size();
  std::string_view stem = document.substr(0, dot), extension = document.substr(dot);
  if (name.size() <= document.size() || !name.starts_with(stem) || !name.ends_with(extension)) return false;
  std::string_view marker = name.substr(stem.size(), name.size() - stem.size() - extension.size());
  return sync_conflict_marker(marker) || conflicted_copy_marker(marker);
}

std::vector<std::filesystem::path> conflict_copies(const std::filesystem::path& file) {
  std::vector<std::filesystem::path> out;
  std::string document = file.filename().string();
  std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : std::filesystem::path(".");
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
    if (is_conflict_copy(document, entry.path().filename().string()) && entry.is_regular_file(error)) {
      out.push_back(entry.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace vexa_ui::persist
