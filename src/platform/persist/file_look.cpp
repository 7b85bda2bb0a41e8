#include "platform/persist/file_look.hpp"

#include <thread>

namespace vexa_ui::persist {

std::expected<FileLook, std::string> look_at(const std::filesystem::path& path) {
  auto read = read_with_stamp(path);
  if (!read) return std::unexpected(read.error());
  FileLook out{std::move(*read)};
  if (out.read.exists) out.doc = vexa::doc::Document::load(out.read.bytes);
  return out;
}

std::expected<FileLook, std::string> look_settled(const std::filesystem::path& path,
                                                  std::chrono::milliseconds settle,
                                                  std::chrono::milliseconds limit) {
  auto look = look_at(path);
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (look && look->broken() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(settle);
    auto again = look_at(path);
    if (again && again->read.stamp == look->read.stamp) break;
    look = std::move(again);
  }
  return look;
}

}  // namespace vexa_ui::persist
