/*
 * Decodes one RRE rectangle. It reads the subrectangle count, the background pixel and every
 * subrectangle record, and checks the size limits along the way. All of this finishes before any
 * pixel is drawn, so a rejected rectangle leaves the framebuffer untouched. Budget is earned for
 * the bytes received and spent for the pixels that land inside the framebuffer. Then the
 * background is filled and each subrectangle is painted over it in wire order. The caller's
 * subrects vector is cleared and refilled on each call.
 */
#include <fmt/format.h>

#include <algorithm>

#include "rfb/clip.hpp"
#include "rfb/update.hpp"

namespace rfb {

namespace {

// Caps one read at 4096 records, which is 49152 bytes when pixels are 4 bytes (4096 × 12).
constexpr std::size_t kRecordsPerRead = 4096;

Result<void> check_work(const char* label, std::uint32_t width, std::uint32_t height) {
  if (std::uint64_t{width} * height > kMaxPixels) {
    return invalid_data(fmt::format("{} exceeds the pixel work limit", label));
  }
  return {};
}

// The pixels a fill at (x, y) of w × h would draw inside the framebuffer.
std::uint64_t visible_area(const Framebuffer& frame, std::uint32_t x, std::uint32_t y,
                           std::uint32_t w, std::uint32_t h) {
  return std::uint64_t{visible(x, w, frame.width()).length} * visible(y, h, frame.height()).length;
}

void fill(Framebuffer& frame, std::uint32_t x, std::uint32_t y, std::uint32_t w, std::uint32_t h,
          std::uint32_t pixel) {
  Span1D cols = visible(x, w, frame.width());
  Span1D rows = visible(y, h, frame.height());
  if (cols.length == 0) return;
  frame.prepare_rows(rows.start, rows.length, cols.start, cols.length);
  for (std::uint32_t i = 0; i < rows.length; ++i) {
    std::fill_n(frame.row(rows.start + i) + cols.start, cols.length, pixel);
  }
}

// Reads the subrectangle records in chunks, checking each as it arrives, so a hostile count
// costs memory only in step with the bytes received. Returns the pixels they will draw inside
// the framebuffer.
Result<std::uint64_t> read_subrects(Wire& wire, const Framebuffer& frame,
                                    const PixelDecoder& pixels, Rect r, std::uint32_t count,
                                    std::vector<SubRect>& out) {
  out.clear();
  std::size_t bpp = pixels.bytes_per_pixel();
  std::size_t record = bpp + 8;
  std::uint64_t total = 0;
  std::uint64_t work = 0;
  const std::uint32_t x0 = r.x;
  const std::uint32_t y0 = r.y;
  while (out.size() < count) {
    std::size_t n = std::min<std::size_t>(count - out.size(), kRecordsPerRead);
    auto bytes = wire.read_view(n * record);
    if (!bytes) return std::unexpected(bytes.error());
    // A view shorter than requested is treated as malformed data rather than read again.
    if (bytes->size() < n * record) return invalid_data("RRE subrectangle buffer too short");
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint8_t* p = bytes->data() + i * record;
      // Big-endian: the bytes 01 02 give 258.
      auto u16 = [&](std::size_t at) { return static_cast<std::uint16_t>(p[at] << 8 | p[at + 1]); };
      // Each record is a pixel followed by x, y, width and height, starting at offset bpp.
      SubRect sub{pixels.decode(p), {u16(bpp), u16(bpp + 2), u16(bpp + 4), u16(bpp + 6)}};
      if (auto c = check_work("RRE subrectangle", sub.rect.width, sub.rect.height); !c) {
        return std::unexpected(c.error());
      }
      // The unclipped areas are summed, so even subrectangles drawn entirely off-screen count
      // against the limit.
      total += std::uint64_t{sub.rect.width} * sub.rect.height;
      if (total > kMaxPixels) return invalid_data("RRE subrectangles exceed the pixel work limit");
      // x0 and y0 are 32-bit, so adding a subrectangle offset cannot wrap at 65535.
      work += visible_area(frame, x0 + sub.rect.x, y0 + sub.rect.y, sub.rect.width,
                           sub.rect.height);
      out.push_back(sub);
    }
  }
  return work;
}

}  // namespace

Result<void> decode_rre(Wire& wire, Framebuffer& frame, const PixelDecoder& pixels, Rect r,
                        std::vector<SubRect>& subrects, WorkBudget& budget) {
  auto count = wire.read_u32();
  if (!count) return std::unexpected(count.error());
  // Rejected before any record is read, so the count alone cannot start a large read.
  if (*count > kMaxRreSubrects) {
    return invalid_data("RFB RRE update has too many subrectangles");
  }
  if (auto c = check_work("RRE background rectangle", r.width, r.height); !c) return c;
  auto background = wire.read_view(pixels.bytes_per_pixel());
  if (!background) return std::unexpected(background.error());
  std::uint32_t bg = pixels.decode(background->data());
  auto work = read_subrects(wire, frame, pixels, r, *count, subrects);
  if (!work) return std::unexpected(work.error());
  // Earns exactly the bytes received: the 4-byte count, the background pixel and the records; with
  // 4-byte pixels and 10 subrectangles that is 4 + 4 + 10 × 12 = 128.
  budget.earn(4 + pixels.bytes_per_pixel() +
              std::uint64_t{*count} * (pixels.bytes_per_pixel() + 8));
  *work += visible_area(frame, r.x, r.y, r.width, r.height);
  // Spent before the first fill, so a rectangle over budget draws nothing.
  if (auto b = budget.spend(*work); !b) return b;
  // The background goes first; subrectangles then paint over it, and where two overlap the later
  // record wins.
  fill(frame, r.x, r.y, r.width, r.height, bg);
  // Subrectangles are not clipped to their enclosing rectangle, only to the framebuffer.
  for (const SubRect& s : subrects) {
    fill(frame, std::uint32_t{r.x} + s.rect.x, std::uint32_t{r.y} + s.rect.y, s.rect.width,
         s.rect.height, s.pixel);
  }
  return {};
}

}  // namespace rfb
