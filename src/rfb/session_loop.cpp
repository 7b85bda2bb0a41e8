/*
 * Runs one VNC session's worker loop. It sends every queued key or pointer input to the server,
 * then waits a bounded time for the socket and dispatches each server message by its type byte. A
 * framebuffer update is decoded into the frame, published as a snapshot and counted, and a new
 * update request follows at once. When the socket stays quiet past the idle interval, a request is
 * sent anyway. The loop ends normally when the input channel closes, and otherwise returns the
 * first read, write or decode error.
 */
#include "rfb/session_loop.hpp"

#include <fmt/format.h>

namespace rfb {

namespace {

using Clock = std::chrono::steady_clock;

// Key inputs become key event messages; every other kind is sent as a pointer event carrying the
// button mask and position.
Result<void> write_input(Wire& wire, const VncInput& input) {
  if (input.kind == VncInput::Kind::Key) {
    return wire.write_all(key_event_message(input.down, input.keysym));
  }
  return wire.write_all(pointer_event_message(input.button_mask, input.x, input.y));
}

// The time is stamped before the write, so the idle timer restarts even if the write fails; the
// request covers the frame's full width and height.
Result<void> request_update(LoopContext& c, Clock::time_point& last_request) {
  last_request = Clock::now();
  return c.wire.write_all(update_request_message(true, c.frame.width(), c.frame.height()));
}

}  // namespace

// Reads the body of one server message whose type byte the caller already consumed. `updated` is
// cleared first and set only after an update was applied and published.
Result<void> handle_server_message(std::uint8_t type, LoopContext& c, UpdateDecoder& decoder,
                                   bool& updated) {
  updated = false;
  switch (type) {
    case 0: {
      // The cancel check lets the decoder stop between rectangles once the input side has closed.
      auto summary = decoder.apply(c.wire, c.frame, [&c] { return c.input.is_closed(); });
      if (!summary) return std::unexpected(summary.error());
      // Reached only after the whole update decoded; a failed update publishes nothing.
      c.slot.publish(c.frame.snapshot());
      if (c.counters) {
        c.counters->updates.fetch_add(1, std::memory_order_relaxed);
        c.counters->pixels.fetch_add(summary->pixels, std::memory_order_relaxed);
      }
      updated = true;
      return {};
    }
    case 1: {  // SetColourMapEntries: unused with a true-colour format
      std::uint8_t head[5];
      if (auto r = c.wire.read_exact(head); !r) return r;
      // Bytes 3 and 4 after the type hold the big-endian colour count. Each entry is three 16-bit
      // values, so 256 colours discard 1536 bytes.
      std::uint32_t colours = std::uint32_t{head[3]} << 8 | head[4];
      return c.wire.discard(std::uint64_t{colours} * 6);
    }
    case 2:  // Bell: no sound is played
      return {};
    case 3: {  // ServerCutText: the remote clipboard is not used
      std::uint8_t head[7];
      if (auto r = c.wire.read_exact(head); !r) return r;
      // The 32-bit big-endian length follows three padding bytes; the text is skipped unread, so a
      // length of 0x10000 discards 65536 bytes.
      std::uint32_t length = std::uint32_t{head[3]} << 24 | std::uint32_t{head[4]} << 16 |
                             std::uint32_t{head[5]} << 8 | head[6];
      return c.wire.discard(length);
    }
    default:
      // A message of unknown type has no known length, so the stream cannot be followed past it.
      return invalid_data(fmt::format("unknown server message {}", type));
  }
}

Result<void> run_session_loop(LoopContext c) {
  UpdateDecoder decoder(kClientFormat);
  Clock::time_point last_request = Clock::now();
  for (;;) {
    vexa::sys::RecvError recv_error{};
    // try_recv does not block; when it returns nothing, recv_error tells an empty queue from a
    // closed one.
    if (auto input = c.input.try_recv(&recv_error)) {
      // All queued input goes out before the socket is read again.
      if (auto r = write_input(c.wire, *input); !r) return r;
      continue;
    }
    // A closed input channel ends the session without an error.
    if (recv_error == vexa::sys::RecvError::Closed) return {};
    // The bounded wait keeps newly queued input from sitting behind a quiet socket.
    auto ready = c.wire.wait_readable(kReadTimeout);
    if (!ready) return std::unexpected(ready.error());
    if (!*ready) {
      if (Clock::now() - last_request >= kIdleRequestInterval) {
        if (auto r = request_update(c, last_request); !r) return r;
      }
      continue;
    }
    auto type = c.wire.read_u8();
    if (!type) return std::unexpected(type.error());
    bool updated = false;
    if (auto r = handle_server_message(*type, c, decoder, updated); !r) return r;
    // Asking again right after each applied update keeps one request outstanding at a time.
    if (updated) {
      if (auto r = request_update(c, last_request); !r) return r;
    }
  }
}

}  // namespace rfb
