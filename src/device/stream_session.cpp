/*
 * Runs device streams for sessions: start queues an OpenStream and spawns a decoder thread, and
 * requests collect in queue_ until take_requests hands them out. on_device_event updates a
 * session's status and frame size and passes encoded frames to the decoder thread through
 * DecoderShared, waking it with a one-slot channel. The decoder thread decodes what is pending and
 * keeps only the newest picture, which take_picture collects for drawing. The shared alive flag
 * tells the drawing side that the decoder has stopped.
 */
#include "device/stream_session.hpp"

#include <fmt/format.h>

#include <limits>
#include <system_error>

#include "platform/endpoint/endpoint_key.hpp"
#include "platform/sys/thread.hpp"

namespace device {

// Ids count up and stop at the type's maximum, so once there every later stream gets that same id
// instead of wrapping.
ds::StreamId DeviceStreams::take_stream_id() {
  ds::StreamId id = next_id_;
  if (next_id_ != std::numeric_limits<ds::StreamId>::max()) ++next_id_;
  return id;
}

std::expected<DeviceStreamSession, std::string> DeviceStreams::start(std::string_view host) {
  return start(host, [](const std::string& name, std::function<void()> body) {
    vexa::sys::spawn_detached(name, std::move(body));
  });
}

std::expected<DeviceStreamSession, std::string> DeviceStreams::start(std::string_view host,
                                                                     const Spawner& spawn) {
  // An unparsable host fails before any id is taken or request queued.
  auto key = vexa::endpoint::parse_public_key(host);
  if (!key) return std::unexpected(std::string(kBadEndpoint));
  const ds::StreamId stream = take_stream_id();
  queue_.push_back(ds::OpenStream{*key, stream});

  // Capacity one: several frames arriving before the decoder wakes share one pending wake-up and
  // one take_all.
  auto wake = vexa::sys::bounded<Wake>(1);
  auto shared = std::make_shared<DecoderShared>();
  try {
    // The receiver is held through a shared_ptr so the lambda stays copyable, as std::function
    // requires.
    spawn("remote-vexa-decode",
          [receiver = std::make_shared<vexa::sys::Receiver<Wake>>(std::move(wake.receiver)),
           shared]() mutable { run_decode_loop(std::move(*receiver), std::move(shared)); });
  } catch (const std::system_error& e) {
    // OpenStream is already queued, so both failure paths also queue its close.
    return decoder_not_started(stream, e.code().message());
  } catch (const std::exception& e) {
    return decoder_not_started(stream, e.what());
  }
  DeviceStreamSession session;
  session.wake = std::move(wake.sender);
  session.shared = std::move(shared);
  session.stream = stream;
  return session;
}

std::unexpected<std::string> DeviceStreams::decoder_not_started(ds::StreamId stream,
                                                                std::string_view why) {
  // Nobody will ever read this stream: close it rather than leave the device sharing.
  queue_.push_back(ds::CloseStream{stream});
  return std::unexpected(fmt::format("could not start Vexa frame decoder: {}", why));
}

void DeviceStreams::end(const DeviceStreamSession& session) {
  queue_.push_back(ds::CloseStream{session.stream});
}

// Input for a session that is not Connected is dropped and reported false; the input helpers rely
// on this to keep their held state honest.
bool DeviceStreams::send_input(const DeviceStreamSession& session, ds::DeviceInput input) {
  if (session.status.kind != SessionStatus::Kind::Connected) return false;
  queue_.push_back(ds::SendInput{input, session.stream});
  return true;
}

// The swap hands over every request and leaves queue_ empty for the next frame.
std::vector<ds::DeviceRequest> DeviceStreams::take_requests() {
  std::vector<ds::DeviceRequest> out;
  out.swap(queue_);
  return out;
}

std::string close_reason_text(const ds::CloseReason& reason) {
  using Kind = ds::CloseReason::Kind;
  switch (reason.kind) {
    case Kind::Other: return reason.text;
    case Kind::TargetRevoked: return "Target revoked workspace control";
    case Kind::TargetDisconnected: return "Target disconnected";
    case Kind::RelayDisconnected: return "Encrypted relay disconnected";
    case Kind::ControlClosed: return "Workspace control closed";
  }
  // Reached only for a kind value outside the listed enumerators.
  return reason.text;
}

namespace {

void hand_over_frame(DeviceStreamSession& session, std::vector<std::uint8_t> data) {
  // A decoder that has already stopped gets no frame; the session fails instead.
  if (!session.shared->alive.load(std::memory_order_acquire)) {
    session.status = SessionStatus::failed(kDecoderUnavailable);
    return;
  }
  session.shared->encoded.put(std::move(data));
  // A full queue means a wake-up is already pending.
  if (session.wake.try_send(Wake{}) == vexa::sys::SendError::Closed) {
    session.shared->alive.store(false, std::memory_order_release);
    session.status = SessionStatus::failed(kDecoderStopped);
  }
}

}  // namespace

bool on_device_event(DeviceStreamSession* session, ds::DeviceEvent event) {
  // A null session or an event for another stream is ignored and reported false; any event kind
  // not matched below ends the session with its close reason.
  if (!session || event.stream != session->stream) return false;
  std::visit(
      [&](auto& kind) {
        using T = std::decay_t<decltype(kind)>;
        if constexpr (std::is_same_v<T, ds::Waiting>) {
          session->status = SessionStatus::connecting();
        } else if constexpr (std::is_same_v<T, ds::SurfaceReady>) {
          // The size is set before the status becomes Connected, so pointer mapping can work from
          // the first Connected frame.
          session->frame_size = FrameSize{kind.width, kind.height};
          session->status = SessionStatus::connected();
        } else if constexpr (std::is_same_v<T, ds::Frame>) {
          hand_over_frame(*session, std::move(kind.data));
        } else {
          session->status = SessionStatus::failed(close_reason_text(kind.reason));
        }
      },
      event.kind);
  return true;
}

std::optional<vexa_ui::ImagePixels> take_picture(DeviceStreamSession& session) {
  // One counter across all sessions, so every picture handed out gets a distinct generation,
  // starting at 1.
  static std::atomic<std::uint64_t> generation{0};
  auto picture = session.shared->decoded.take();
  if (!picture) return std::nullopt;
  // The size follows the decoded picture, so pointer mapping tracks resolution changes.
  session.frame_size = FrameSize{picture->width, picture->height};
  // Aliasing shared_ptr: it points at the pixel bytes but shares ownership of picture->pixels,
  // keeping the buffer alive without a copy.
  return vexa_ui::ImagePixels{static_cast<int>(picture->width), static_cast<int>(picture->height),
                              generation.fetch_add(1, std::memory_order_relaxed) + 1,
                              std::shared_ptr<const std::uint8_t>(picture->pixels, picture->pixels->data())};
}

void decode_pending(vexa_callstream::decoder::H264Decoder& decoder, DecoderShared& shared) {
  auto frames = shared.encoded.take_all();
  if (frames.empty()) return;
  // Earlier frames only keep the reference pictures right; the last one is shown.
  for (std::size_t i = 0; i + 1 < frames.size(); ++i) decoder.decode_unshown(frames[i]);
  // A last frame that yields no picture leaves the previously decoded picture in place.
  if (auto picture = decoder.decode(frames.back())) shared.decoded.put(std::move(*picture));
}

// If the decoder cannot be created the loop never runs; the loop also ends once recv reports the
// channel closed. Either way alive goes false, and the next frame fails the session.
void run_decode_loop(vexa::sys::Receiver<Wake> wake, std::shared_ptr<DecoderShared> shared) {
  auto decoder = vexa_callstream::decoder::H264Decoder::create();
  if (decoder) {
    while (wake.recv()) decode_pending(*decoder, *shared);
  }
  shared->alive.store(false, std::memory_order_release);
}

}  // namespace device
