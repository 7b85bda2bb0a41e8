#pragma once
// Reading back what the persistence tests leave on disk.
#include "doc/profiles.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace vexa_ui::persist::testing_support {

inline std::vector<std::string> names(const vexa::doc::Document& d) {
  std::vector<std::string> out;
  for (const auto& p : vexa::doc::fixture::load_all(d)) out.push_back(p.name);
  std::sort(out.begin(), out.end());
  return out;
}

// Files a damaged document was kept as.
inline std::vector<std::filesystem::path> unreadable_files(const std::filesystem::path& dir) {
  std::vector<std::filesystem::path> out;
  for (const auto& e : std::filesystem::directory_iterator(dir)) {
    if (e.path().filename().string().find(".unreadable-") != std::string::npos) out.push_back(e.path());
  }
  return out;
}

inline void write_bytes(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

}  // namespace vexa_ui::persist::testing_support
