#include "platform/ui/deferred_fills.hpp"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <optional>

namespace vexa_ui::detail {

namespace {

// Rows painted ahead of the drawing: at HiDPI widths a few hundred KiB, well within a core's cache.
constexpr int kBand = 32;
// Antialiased edges and rounding reach this far past a shape's bottom, in device rows.
constexpr int kSlack = 2;

// Cairo keeps coordinates in 1/256 of a device pixel; an edge that lands on a whole pixel
// leaves every pixel fully in or fully out. Edges beyond the frame are clamped to it.
std::optional<int> edge(double device, int limit) {
  if (device <= 0) return 0;
  if (device >= limit) return limit;
  double fixed = std::round(device * 256);
  if (std::fmod(fixed, 256) != 0) return std::nullopt;
  return static_cast<int>(fixed / 256);
}

}  // namespace

DeferredFills::DeferredFills(cairo_surface_t* surface, std::uint8_t* pixels, int stride, int width, int height,
                             double scale)
    : surface_(surface), pixels_(pixels), stride_(stride), width_(width), height_(height), scale_(scale) {}

void DeferredFills::background(Color c) { add({0, 0, width_, height_, value_of(c)}); }

bool DeferredFills::fill(Rect r, Color c) {
  // Once every row is painted (after an opacity group began, too) there is nothing to gain.
  if (!(c.a >= 1) || frontier_ >= height_ || !(r.width > 0) || !(r.height > 0)) return false;
  auto x0 = edge(r.x * scale_, width_), x1 = edge(r.right() * scale_, width_);
  auto y0 = edge(r.y * scale_, height_), y1 = edge(r.bottom() * scale_, height_);
  if (!x0 || !x1 || !y0 || !y1) return false;
  add({*x0, *y0, *x1, *y1, value_of(c)});
  return true;
}

void DeferredFills::reach(double bottom) {
  double row = std::ceil(bottom * scale_);
  reach_row(row < height_ ? static_cast<int>(std::max(0.0, row)) + kSlack : height_);
}

void DeferredFills::add(Box box) {
  if (box.x0 >= box.x1 || box.y0 >= box.y1) return;
  // What the new fill covers, it replaces.
  std::erase_if(pending_, [&](const Box& b) {
    return b.x0 >= box.x0 && b.x1 <= box.x1 && b.y0 >= box.y0 && b.y1 <= box.y1;
  });
  if (box.y0 < frontier_) {
    cairo_surface_flush(surface_);
    paint(box, box.y0, frontier_);
  }
  if (box.y1 > frontier_) pending_.push_back(box);
}

void DeferredFills::reach_row(int row) {
  if (row <= frontier_) return;
  int to = std::min(height_, std::max(row, frontier_ + kBand));
  cairo_surface_flush(surface_);
  for (const auto& box : pending_) paint(box, frontier_, to);
  frontier_ = to;
  std::erase_if(pending_, [&](const Box& b) { return b.y1 <= frontier_; });
}

void DeferredFills::paint(const Box& box, int from, int to) {
  // The C library's wmemset uses the widest stores this CPU has; the build targets plain x86-64.
  static_assert(sizeof(wchar_t) == sizeof(std::uint32_t), "a pixel is filled as one wide character");
  from = std::max(from, box.y0);
  to = std::min(to, box.y1);
  for (int y = from; y < to; ++y) {
    auto* row = reinterpret_cast<wchar_t*>(pixels_ + static_cast<std::size_t>(y) * stride_);
    std::wmemset(row + box.x0, static_cast<wchar_t>(box.value), static_cast<std::size_t>(box.x1 - box.x0));
  }
  if (from < to) cairo_surface_mark_dirty_rectangle(surface_, box.x0, from, box.x1 - box.x0, to - from);
}

// The pixel Cairo itself stores for a solid colour: painted once into a one-pixel surface.
std::uint32_t DeferredFills::value_of(Color c) {
  for (const auto& [color, value] : values_) {
    if (color == c) return value;
  }
  std::uint32_t value = 0;
  cairo_surface_t* one = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(&value),
                                                             CAIRO_FORMAT_ARGB32, 1, 1, 4);
  cairo_t* cr = cairo_create(one);
  cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  cairo_paint(cr);
  cairo_destroy(cr);
  cairo_surface_finish(one);
  cairo_surface_destroy(one);
  values_.emplace_back(c, value);
  return value;
}

}  // namespace vexa_ui::detail
