// What the peer fabric hands a device stream, as a script of events: surface sizes, encoded
// frames (through the frame queue and the H.264 decoder, as the decode thread takes them),
// closes, and events of other streams. Input: records of [tag][length, 2 bytes LE][payload].
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

#include "device/stream_session.hpp"

namespace {

using namespace device;

// Decodes what is queued, as the decode thread would on a wake-up, and shows the picture.
void decode_and_show(vexa_callstream::decoder::H264Decoder& decoder, DeviceStreamSession& session) {
  decode_pending(decoder, *session.shared);
  auto image = take_picture(session);
  if (!image) return;
  if (image->width <= 0 || image->height <= 0 || !session.frame_size ||
      std::uint64_t(image->width) * image->height > vexa_callstream::decoder::kMaxPixels) {
    std::abort();
  }
}

ds::DeviceEvent event_for(std::uint8_t tag, std::span<const std::uint8_t> p, ds::StreamId stream) {
  auto byte = [&](std::size_t i) -> std::uint32_t { return i < p.size() ? p[i] : 0; };
  if (tag & 0x80) stream += 1;  // an event of a stream this session is not
  switch (tag % 4) {
    case 0: return {stream, ds::Waiting{}};
    case 1: return {stream, ds::SurfaceReady{byte(0) | byte(1) << 8 | byte(2) << 16, byte(3) | byte(4) << 8}};
    case 2: return {stream, ds::Frame{{p.begin(), p.end()}}};
    default: {
      auto kind = static_cast<ds::CloseReason::Kind>(byte(0) % 5);
      std::string text(p.begin() + (p.empty() ? 0 : 1), p.end());
      return {stream, ds::Closed{{kind, std::move(text)}}};
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto decoder = vexa_callstream::decoder::H264Decoder::create();
  if (!decoder) std::abort();  // a libavcodec without H.264 is a broken build, not a finding
  auto wake = vexa::sys::bounded<Wake>(1);
  DeviceStreamSession session;
  session.wake = std::move(wake.sender);
  session.shared = std::make_shared<DecoderShared>();
  session.stream = 7;
  std::span<const std::uint8_t> in(data, size);
  while (in.size() >= 3) {
    const std::uint8_t tag = in[0];
    const std::size_t length = std::min<std::size_t>(in[1] | in[2] << 8, in.size() - 3);
    auto payload = in.subspan(3, length);
    in = in.subspan(3 + length);
    // An event is the session's exactly when it names the session's stream.
    const bool ours = !(tag & 0x80);
    if (on_device_event(&session, event_for(tag, payload, session.stream)) != ours) std::abort();
    (void)wake.receiver.try_recv();
    if (tag & 0x40) decode_and_show(*decoder, session);
  }
  decode_and_show(*decoder, session);
  return 0;
}
