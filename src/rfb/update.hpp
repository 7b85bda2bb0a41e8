#pragma once
// Applying FramebufferUpdate messages to the framebuffer.
#include <cstdint>
#include <functional>
#include <vector>

#include "rfb/framebuffer.hpp"
#include "rfb/pixel_format.hpp"
#include "rfb/wire.hpp"

namespace rfb {

inline constexpr std::uint16_t kMaxRectangles = 4096;
inline constexpr std::uint64_t kMaxRawBytes = 64ull * 1024 * 1024;
inline constexpr std::uint32_t kMaxRreSubrects = 1'000'000;

// The pixel work one update may cause: four framebuffers' worth, plus 16 pixels for every byte
// it carries. A real server paints each pixel about once per update (a scroll, RRE backgrounds
// under their subrectangles), while a few bytes of CopyRect or RRE header can ask for millions
// of pixels: without this, 64 KiB of full-screen CopyRects cost minutes of CPU. Only pixels
// inside the framebuffer count; clipped ones cost nothing.
inline constexpr std::uint64_t kWorkFramesPerUpdate = 4;
inline constexpr std::uint64_t kWorkPerByte = 16;
inline constexpr const char* kWorkBudgetExceeded = "RFB update exceeds its pixel work budget";

class WorkBudget {
 public:
  explicit WorkBudget(const Framebuffer& frame)
      : left_(kWorkFramesPerUpdate * frame.width() * frame.height()) {}
  void earn(std::uint64_t bytes) { left_ += bytes * kWorkPerByte; }
  // Checked before the pixels are drawn.
  Result<void> spend(std::uint64_t pixels) {
    if (pixels > left_) return invalid_data(kWorkBudgetExceeded);
    left_ -= pixels;
    return {};
  }

 private:
  std::uint64_t left_;
};

// True once the session's handle is gone; checked between rectangles.
using CancelCheck = std::function<bool()>;

struct UpdateSummary {
  std::uint32_t rectangles = 0;
  std::uint64_t pixels = 0;  // the area of every rectangle, drawn or clipped
};

struct Rect {
  std::uint16_t x = 0, y = 0, width = 0, height = 0;
};

struct SubRect {
  std::uint32_t pixel;
  Rect rect;
};

// Decodes updates in one wire pixel format, keeping its scratch memory between updates.
class UpdateDecoder {
 public:
  explicit UpdateDecoder(const PixelFormat& format = kClientFormat);

  // Reads the rest of a FramebufferUpdate (its type byte already read) and applies it; on
  // success the generation has grown by one. On failure nothing is published and the caller
  // ends the session.
  // A cancelled update fails with ErrorKind::Cancelled before its next rectangle.
  Result<UpdateSummary> apply(Wire& wire, Framebuffer& frame, const CancelCheck& cancelled = {});

 private:
  Result<void> rectangle(Wire& wire, Framebuffer& frame, UpdateSummary& summary,
                         WorkBudget& budget);

  PixelFormat format_;
  std::vector<SubRect> subrects_;
};

// Decoders of one rectangle each; they read the whole rectangle before drawing, earn the
// budget for the bytes they read and spend it for the pixels they are about to draw.
Result<void> decode_raw(Wire& wire, Framebuffer& frame, const PixelDecoder& pixels, Rect r,
                        WorkBudget& budget);
Result<void> decode_copy_rect(Wire& wire, Framebuffer& frame, Rect r, WorkBudget& budget);
Result<void> decode_rre(Wire& wire, Framebuffer& frame, const PixelDecoder& pixels, Rect r,
                        std::vector<SubRect>& subrects, WorkBudget& budget);

}  // namespace rfb
