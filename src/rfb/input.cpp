/*
 * Builds the RFB client messages for key, pointer and update-request events in big-endian wire
 * form, turns UI button numbers into RFB mask bits, and maps logical view coordinates to
 * framebuffer pixels. map_axis handles one dimension; map_image_point combines two, and
 * nearest_image_point first clamps the point into the drawn rectangle so that a point outside the
 * image still lands on a pixel.
 */
#include "rfb/input.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>


namespace rfb {

// Message type 4, the down flag, two padding bytes, then the keysym most significant byte first;
// keysym 0xff0d gives 00 00 ff 0d.
std::array<std::uint8_t, 8> key_event_message(bool down, std::uint32_t keysym) {
  return {4,
          static_cast<std::uint8_t>(down ? 1 : 0),
          0,
          0,
          static_cast<std::uint8_t>(keysym >> 24),
          static_cast<std::uint8_t>(keysym >> 16),
          static_cast<std::uint8_t>(keysym >> 8),
          static_cast<std::uint8_t>(keysym)};
}

std::array<std::uint8_t, 6> pointer_event_message(std::uint8_t mask, std::uint16_t x,
                                                  std::uint16_t y) {
  return {5, mask, static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(x),
          static_cast<std::uint8_t>(y >> 8), static_cast<std::uint8_t>(y)};
}

std::array<std::uint8_t, 10> update_request_message(bool incremental, std::uint16_t width,
                                                    std::uint16_t height) {
  return {3, static_cast<std::uint8_t>(incremental ? 1 : 0), 0, 0, 0, 0,
          static_cast<std::uint8_t>(width >> 8), static_cast<std::uint8_t>(width),
          static_cast<std::uint8_t>(height >> 8), static_cast<std::uint8_t>(height)};
}

// The UI numbers the secondary button 1 and the middle one 2, while RFB uses 0x02 for middle and
// 0x04 for right, so those two cases cross over.
std::optional<std::uint8_t> vnc_button_bit(int button) {
  switch (button) {
    case 0: return 0x01;  // button 1, left
    case 1: return 0x04;  // button 3, right
    case 2: return 0x02;  // button 2, middle
    default: return std::nullopt;
  }
}

std::uint8_t vnc_button_mask(std::uint8_t mask, int button, bool pressed) {
  auto bit = vnc_button_bit(button);
  if (!bit) return mask;
  // Only this button's bit changes; mask 0x05 with button 0 released gives 0x04.
  return static_cast<std::uint8_t>(pressed ? (mask | *bit) : (mask & ~*bit));
}

namespace {

std::optional<std::uint16_t> map_axis(double p, double lo, double hi, std::uint16_t size) {
  // The range is half-open, so p == hi is outside, and the negated tests also reject a NaN p and a
  // zero or inverted span. For lo 100, hi 300, size 1024 and p 299.9: 199.9/200*1024 = 1023.49,
  // which truncates to 1023. The clamp keeps rounding at the far edge from reaching size.
  if (!(p >= lo && p < hi) || !(hi - lo > 0) || size == 0) return std::nullopt;
  double v = (p - lo) / (hi - lo) * size;
  v = std::clamp(v, 0.0, static_cast<double>(size - 1));
  return static_cast<std::uint16_t>(std::min(std::trunc(v), 65535.0));
}

}  // namespace

std::optional<FramePoint> map_image_point(const ImageRect& drawn, std::uint16_t width,
                                          std::uint16_t height, double px, double py) {
  auto x = map_axis(px, drawn.x0, drawn.x1, width);
  auto y = map_axis(py, drawn.y0, drawn.y1, height);
  if (!x || !y) return std::nullopt;
  return FramePoint{*x, *y};
}

std::optional<FramePoint> nearest_image_point(const ImageRect& drawn, std::uint16_t width,
                                              std::uint16_t height, double px, double py) {
  // NaN is rejected here because std::clamp would pass it through, and an empty or inverted
  // rectangle would put the nextafter bound below x0, breaking clamp's requirement that lo not
  // exceed hi.
  if (!(drawn.x1 - drawn.x0 > 0) || !(drawn.y1 - drawn.y0 > 0) || std::isnan(px) || std::isnan(py)) {
    return std::nullopt;
  }
  // Just inside the far edges, which are not part of the image.
  double x = std::clamp(px, drawn.x0, std::nextafter(drawn.x1, drawn.x0));
  double y = std::clamp(py, drawn.y0, std::nextafter(drawn.y1, drawn.y0));
  return map_image_point(drawn, width, height, x, y);
}

}  // namespace rfb
