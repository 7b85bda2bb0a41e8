/*
 * Decodes one FramebufferUpdate into the framebuffer. apply reads and checks the rectangle count
 * and pixel size, opens a copy-on-write update on the frame, then hands each rectangle to
 * rectangle. rectangle reads its 12-byte header and picks the Raw, CopyRect or RRE decoder. One
 * WorkBudget, sized from the frame and fed by every byte read, is shared by all rectangles, so the
 * whole update's pixel work is bounded. Only when every rectangle succeeds is the update finished
 * and the generation advanced.
 */
#include "rfb/update.hpp"

#include <fmt/format.h>

#include <limits>

namespace rfb {

UpdateDecoder::UpdateDecoder(const PixelFormat& format) : format_(format) {}

Result<UpdateSummary> UpdateDecoder::apply(Wire& wire, Framebuffer& frame,
                                           const CancelCheck& cancelled) {
  // Refusing at the maximum keeps the increment at the end from wrapping to zero.
  if (frame.generation() == std::numeric_limits<std::uint64_t>::max()) {
    return invalid_data("RFB framebuffer generation exhausted");
  }
  std::uint8_t head[3];
  if (auto r = wire.read_exact(head); !r) return std::unexpected(r.error());
  // Byte 0 is padding; bytes 1 and 2 are the big-endian count, so 0x01 0x00 gives 256.
  std::uint16_t count = static_cast<std::uint16_t>(head[1] << 8 | head[2]);
  if (count > kMaxRectangles) return invalid_data("RFB update has too many rectangles");
  std::size_t bpp = format_.bytes_per_pixel();
  // Only 1 to 4 bytes per pixel can be decoded into a 32-bit pixel.
  if (bpp < 1 || bpp > 4) return invalid_data("invalid RFB pixel format");
  // Copy on write: a published snapshot may share the image. Rows are brought over only as
  // rectangles need them (see Framebuffer), so full-width repaints copy nothing.
  frame.begin_update();
  UpdateSummary summary;
  WorkBudget budget(frame);
  for (std::uint16_t i = 0; i < count; ++i) {
    // Between rectangles, so a closed session stops within one rectangle's bounded work.
    if (cancelled && cancelled()) return fail(ErrorKind::Cancelled, "RFB session closed");
    // Any error returns before finish_update, so the generation stays where it was.
    if (auto r = rectangle(wire, frame, summary, budget); !r) return std::unexpected(r.error());
  }
  frame.finish_update();
  frame.set_generation(frame.generation() + 1);
  return summary;
}

Result<void> UpdateDecoder::rectangle(Wire& wire, Framebuffer& frame, UpdateSummary& summary,
                                      WorkBudget& budget) {
  std::uint8_t h[12];
  if (auto r = wire.read_exact(h); !r) return r;
  budget.earn(sizeof h);
  // x, y, width and height are big-endian 16-bit pairs at offsets 0, 2, 4 and 6; the signed 32-bit
  // encoding follows at offset 8.
  auto u16 = [&](int i) { return static_cast<std::uint16_t>(h[i] << 8 | h[i + 1]); };
  Rect rect{u16(0), u16(2), u16(4), u16(6)};
  auto encoding = static_cast<std::int32_t>(std::uint32_t{h[8]} << 24 | std::uint32_t{h[9]} << 16 |
                                            std::uint32_t{h[10]} << 8 | h[11]);
  summary.rectangles += 1;
  // Counted before decoding, so clipped pixels are included: a 1920 by 1080 rectangle adds
  // 2073600.
  summary.pixels += std::uint64_t{rect.width} * rect.height;
  PixelDecoder pixels(format_);
  switch (encoding) {
    case 0: return decode_raw(wire, frame, pixels, rect, budget);
    case 1: return decode_copy_rect(wire, frame, rect, budget);
    // subrects_ is scratch storage the decoder keeps between updates.
    case 2: return decode_rre(wire, frame, pixels, rect, subrects_, budget);
    default: return invalid_data(fmt::format("unsupported RFB encoding {}", encoding));
  }
}

}  // namespace rfb
