#pragma once
// The frame's background and its large flat fills, painted a band of rows at a time just
// before the first drawing that reaches those rows. A HiDPI frame is larger than the caches:
// painted all at once up front, its rows have left the cache again by the time text is drawn
// over them; painted just ahead, they are still there. Only fills that set whole pixels to one
// value are deferred, so the order of painting changes nothing in the result.
#include <cairo.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "platform/ui/geometry.hpp"

namespace vexa_ui::detail {

class DeferredFills {
 public:
  // `surface` is the frame's Cairo image surface over `pixels`; `scale` maps logical pixels
  // to it.
  DeferredFills(cairo_surface_t* surface, std::uint8_t* pixels, int stride, int width, int height, double scale);

  // The whole frame in `c`, as a paint with the source operator.
  void background(Color c);
  // Takes an opaque fill of `r` (logical pixels) if its edges fall on whole device pixels;
  // false: the caller draws it.
  bool fill(Rect r, Color c);
  // Paints every deferred fill down to `bottom` (logical pixels) and a band beyond.
  void reach(double bottom);
  void finish() { reach_row(height_); }

 private:
  struct Box {
    int x0, y0, x1, y1;
    std::uint32_t value;
  };
  void add(Box box);
  void reach_row(int row);
  void paint(const Box& box, int from, int to);
  std::uint32_t value_of(Color c);

  cairo_surface_t* surface_;
  std::uint8_t* pixels_;
  int stride_, width_, height_;
  double scale_;
  int frontier_ = 0;  // rows above it hold every fill added so far
  std::vector<Box> pending_;
  std::vector<std::pair<Color, std::uint32_t>> values_;
};

}  // namespace vexa_ui::detail
