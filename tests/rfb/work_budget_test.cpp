// The pixel work one update may cause is bounded by the framebuffer's size and the bytes the
// update carries: hostile repetitions of cheap-to-send, costly-to-draw rectangles fail before
// they are drawn, while everything a real server sends passes.
#include <gtest/gtest.h>

#include "rfb/memory_transport.hpp"
#include "rfb/update.hpp"
#include "support/rfb_fake_server.hpp"

namespace rfb {
namespace {

using test::Bytes;

Bytes update(std::uint16_t rects) { return std::move(Bytes().u8(0).u16(rects)); }

// From one pixel down and right: a real move, not a copy onto itself.
Bytes& copy_rect(Bytes& b, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
  return b.rect(x, y, w, h, 1).u16(1).u16(1);
}

Bytes& rre(Bytes& b, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h,
           std::uint32_t subrects) {
  b.rect(x, y, w, h, 2).u32(subrects).pixel(1, 2, 3);
  for (std::uint32_t i = 0; i < subrects; ++i) b.pixel(4, 5, 6).u16(0).u16(0).u16(w).u16(h);
  return b;
}

Bytes& raw(Bytes& b, std::uint16_t x, std::uint16_t y, std::uint16_t w, std::uint16_t h) {
  b.rect(x, y, w, h, 0);
  return b.fill(std::size_t{w} * h * 4, 0x40);
}

struct Case {
  const char* name;
  std::uint16_t width, height;
  std::function<Bytes()> message;
  bool within_budget;
};

TEST(RfbWorkBudget, HostileRepetitionsFailAndRealUpdatesPass) {
  const Case cases[] = {
      // The reported attack: 64 KiB of full-screen CopyRects on a 4096 × 4096 desktop asked
      // for 68 billion pixel copies.
      {"4096 full-screen copies", 4096, 4096,
       [] {
         Bytes b = update(4096);
         for (int i = 0; i < 4096; ++i) copy_rect(b, 0, 0, 4096, 4096);
         return b;
       },
       false},
      {"full-screen RRE backgrounds", 2048, 2048,
       [] {
         Bytes b = update(16);
         for (int i = 0; i < 16; ++i) rre(b, 0, 0, 2048, 2048, 0);
         return b;
       },
       false},
      {"RRE subrectangles stacked on one area", 2048, 2048,
       [] {
         Bytes b = update(4);
         for (int i = 0; i < 4; ++i) rre(b, 0, 0, 2048, 2048, 1);
         return b;
       },
       false},
      // What real servers send: a scroll plus fresh content, RRE under its subrectangles.
      {"scroll, raw strip and RRE", 640, 480,
       [] {
         Bytes b = update(4);
         copy_rect(b, 0, 0, 640, 460);
         raw(b, 0, 460, 640, 20);
         rre(b, 0, 0, 320, 480, 2);
         return rre(b, 320, 0, 320, 480, 1);
       },
       true},
      {"four full-screen copies", 1024, 768,
       [] {
         Bytes b = update(4);
         for (int i = 0; i < 4; ++i) copy_rect(b, 0, 0, 1024, 768);
         return b;
       },
       true},
      // Raw rectangles pay for their pixels with their own bytes, however many there are.
      {"many full-screen raw rectangles", 64, 48,
       [] {
         Bytes b = update(64);
         for (int i = 0; i < 64; ++i) raw(b, 0, 0, 64, 48);
         return b;
       },
       true},
      // Only drawn pixels cost: huge rectangles wholly outside the framebuffer are free.
      {"copies and RRE outside the framebuffer", 64, 48,
       [] {
         Bytes b = update(4096);
         for (int i = 0; i < 2048; ++i) copy_rect(b, 100, 100, 4096, 4096);
         for (int i = 0; i < 2048; ++i) rre(b, 100, 100, 4096, 4096, 0);
         return b;
       },
       true},
  };
  for (const Case& c : cases) {
    Framebuffer frame(c.width, c.height);
    Bytes message = c.message();
    MemoryTransport transport(message.bytes());
    Wire wire(transport);
    UpdateDecoder decoder;
    auto result = decoder.apply(wire, frame);
    if (c.within_budget) {
      EXPECT_TRUE(result) << c.name << ": " << result.error().message;
      EXPECT_EQ(frame.generation(), 1u) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), (Error{ErrorKind::InvalidData, kWorkBudgetExceeded})) << c.name;
      EXPECT_EQ(frame.generation(), 0u) << c.name;
    }
  }
}

// The check comes before the drawing: a rectangle over budget leaves no pixel behind.
TEST(RfbWorkBudget, RectangleOverBudgetDrawsNothing) {
  Framebuffer frame(256, 256);
  Bytes b = update(5);
  for (int i = 0; i < 4; ++i) copy_rect(b, 0, 0, 256, 256);
  rre(b, 0, 0, 256, 256, 0);  // a fifth full-screen area: over budget
  MemoryTransport transport(b.bytes());
  Wire wire(transport);
  UpdateDecoder decoder;
  auto result = decoder.apply(wire, frame);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, kWorkBudgetExceeded);
  EXPECT_EQ(frame.pixel(0, 0), 0u);
  EXPECT_EQ(frame.pixel(255, 255), 0u);
}

TEST(RfbWorkBudget, CancelledUpdateStopsBeforeItsNextRectangle) {
  Framebuffer frame(16, 16);
  Bytes b = update(3);
  raw(b, 0, 0, 16, 16);
  raw(b, 0, 0, 16, 16);
  raw(b, 0, 0, 16, 16);
  MemoryTransport transport(b.bytes());
  Wire wire(transport);
  UpdateDecoder decoder;
  int checks = 0;
  auto result = decoder.apply(wire, frame, [&] { return ++checks == 2; });
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().kind, ErrorKind::Cancelled);
  EXPECT_EQ(checks, 2);
  EXPECT_EQ(frame.generation(), 0u);
}

}  // namespace
}  // namespace rfb
