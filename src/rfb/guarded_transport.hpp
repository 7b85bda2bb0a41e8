#pragma once
// A transport whose reads give up instead of waiting without end: at once when the session's
// handle is gone, and, while a deadline is set, when it passes. A peer that stops sending then
// holds the worker at most until one of the two, never for ever.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "rfb/transport.hpp"

namespace rfb {

inline constexpr const char* kHandshakeTimedOut = "RFB server did not finish the handshake in time";

class GuardedTransport final : public Transport {
 public:
  using Clock = std::chrono::steady_clock;
  // How often a waiting read looks at `closed`.
  static constexpr std::chrono::milliseconds kCheckInterval{100};

  GuardedTransport(Transport& inner, std::function<bool()> closed)
      : inner_(inner), closed_(std::move(closed)) {}

  // Reads fail with `text` once `deadline` has passed; nullopt lifts the deadline.
  void set_deadline(std::optional<Clock::time_point> deadline, std::string text = {});

  Result<std::size_t> read_some(std::span<std::uint8_t> out) override;
  Result<std::size_t> write_some(std::span<const std::uint8_t> bytes) override {
    return inner_.write_some(bytes);
  }
  Result<bool> wait_readable(std::chrono::milliseconds timeout) override {
    return inner_.wait_readable(timeout);
  }
  void close() override { inner_.close(); }

 private:
  Transport& inner_;
  std::function<bool()> closed_;
  std::optional<Clock::time_point> deadline_;
  std::string deadline_text_;
};

}  // namespace rfb
