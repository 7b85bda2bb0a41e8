#pragma once
// Two Syncthing instances on loopback sharing one folder, as two machines would: each has its own
// home and folder, knows the other at a static tcp://127.0.0.1 address, and has global and local
// discovery, relays, NAT traversal, usage and crash reporting and upgrades off. Each serves its
// REST API on 127.0.0.1 with an API key the fixture sets. Both are stopped on destruction (and
// die with the test process).
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

namespace test_support {

class SyncthingPair {
 public:
  // True when the syncthing binary is installed.
  static bool available();

  SyncthingPair() = default;
  SyncthingPair(const SyncthingPair&) = delete;
  SyncthingPair& operator=(const SyncthingPair&) = delete;
  ~SyncthingPair();

  // Creates both homes under `root`, starts both instances and waits until they are connected.
  std::expected<void, std::string> start(const std::filesystem::path& root);

  // The shared folder as each side has it (side 0 or 1).
  const std::filesystem::path& folder(int side) const { return sides_[side].folder; }

  // Pauses or resumes the shared folder on both sides.
  std::expected<void, std::string> set_paused(bool paused);

  // Both logs, for a failure message.
  std::string logs() const;

 private:
  struct Side {
    std::filesystem::path home, folder;
    std::string device_id;
    std::uint16_t listen_port = 0, api_port = 0;
    pid_t pid = -1;
  };
  std::expected<std::string, std::string> api(const Side& side, const std::string& method,
                                              const std::string& target, const std::string& body = "") const;
  void write_config(int side) const;
  std::expected<void, std::string> wait_until_connected();

  std::array<Side, 2> sides_;
  std::string api_key_ = "vexa-test-api-key";
};

}  // namespace test_support
