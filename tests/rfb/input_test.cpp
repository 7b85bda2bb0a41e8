#include <gtest/gtest.h>

#include <cmath>

#include "rfb/input.hpp"
#include "rfb/keyboard.hpp"

namespace rfb {
namespace {

// Window key to X11 keysym. Non-printing keys go by their physical key (left and right
// modifiers differ) or name; printable keys by their text, or by the key's own character while
// Control or Alt is held.
TEST(RfbKeys, WindowKeyToKeysym) {
  struct Case {
    KeyStroke stroke;
    std::optional<std::uint32_t> keysym;
  } cases[] = {
      {{"ShiftLeft", "Shift", ""}, 0xffe1},       {{"ShiftRight", "Shift", ""}, 0xffe2},
      {{"ControlLeft", "Control", ""}, 0xffe3},   {{"ControlRight", "Control", ""}, 0xffe4},
      {{"AltLeft", "Alt", ""}, 0xffe9},           {{"AltRight", "Alt", ""}, 0xffea},
      {{"MetaLeft", "Meta", ""}, 0xffeb},         {{"MetaRight", "Meta", ""}, 0xffec},
      {{"", "Control", ""}, 0xffe3},              {{"CapsLock", "CapsLock", ""}, 0xffe5},
      {{"F1", "F1", ""}, 0xffbe},                 {{"F4", "F4", ""}, 0xffc1},
      {{"F12", "F12", ""}, 0xffc9},               {{"F24", "F24", ""}, 0xffd5},
      {{"", "F13", ""}, 0xffca},                  {{"", "F25", ""}, std::nullopt},
      {{"", "F0", ""}, std::nullopt},             {{"", "F01", ""}, std::nullopt},
      {{"PageUp", "PageUp", ""}, 0xff55},         {{"PageDown", "PageDown", ""}, 0xff56},
      {{"Insert", "Insert", ""}, 0xff63},         {{"Delete", "Delete", ""}, 0xffff},
      {{"Home", "Home", ""}, 0xff50},             {{"End", "End", ""}, 0xff57},
      {{"ArrowLeft", "ArrowLeft", ""}, 0xff51},   {{"ArrowUp", "ArrowUp", ""}, 0xff52},
      {{"ArrowRight", "ArrowRight", ""}, 0xff53}, {{"ArrowDown", "ArrowDown", ""}, 0xff54},
      {{"Enter", "Enter", "\r"}, 0xff0d},         {{"Tab", "Tab", "\t"}, 0xff09},
      {{"Backspace", "Backspace", ""}, 0xff08},   {{"Escape", "Escape", ""}, 0xff1b},
      {{"Space", "Space", " "}, 0x20},            {{"", " ", " "}, 0x20},
      {{"Numpad0", "0", "0"}, 0xffb0},            {{"Numpad9", "9", "9"}, 0xffb9},
      {{"NumpadEnter", "Enter", ""}, 0xff8d},     {{"NumpadAdd", "+", "+"}, 0xffab},
      {{"NumpadDivide", "/", "/"}, 0xffaf},       {{"NumpadDecimal", ".", "."}, 0xffae},
      {{"KeyA", "a", "a"}, 0x61},                 {{"KeyA", "A", "A", false, true}, 0x41},
      {{"Digit1", "!", "!", false, true}, 0x21},  {{"Comma", ",", ","}, 0x2c},
      {{"Slash", "?", "?"}, 0x3f},                {{"Backquote", "`", "`"}, 0x60},
      {{"KeyE", "é", "é"}, 0xe9},                 {{"KeyQ", "й", "й"}, 0x01000439},
      {{"", "中", "中"}, 0x01004e2d},              {{"", "😀", "😀"}, 0x0101f600},
      // Control+C: the key's own character, whatever control code the text holds.
      {{"KeyC", "c", "c", true}, 0x63},           {{"KeyC", "c", "\x03", true}, 0x63},
      {{"KeyC", "c", "", true}, 0x63},            {{"KeyC", "c", "c", true, true}, 0x43},
      {{"Digit2", "2", "", true}, 0x32},
      {{"", "Unidentified", "xy"}, 0x78},         {{"KeyX", "", ""}, std::nullopt},
      {{"", "bad", "\xff"}, std::nullopt},        {{"", "", "\x01"}, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(vnc_keysym(c.stroke), c.keysym) << c.stroke.code << " " << c.stroke.key;
  }
}

TEST(RfbKeys, EachPressAndReleaseAsItHappens) {
  using I = VncInput;
  using V = std::vector<VncInput>;
  VncKeyboard k;
  // Control+C as typed: Control down, c down, c up, Control up.
  EXPECT_EQ(k.change({"ControlLeft", "Control", ""}, true), V{I::key(true, 0xffe3)});
  EXPECT_EQ(k.change({"KeyC", "c", "c", true}, true), V{I::key(true, 0x63)});
  EXPECT_EQ(k.change({"KeyC", "c", "", true}, false), V{I::key(false, 0x63)});
  EXPECT_EQ(k.change({"ControlLeft", "Control", ""}, false), V{I::key(false, 0xffe3)});
  EXPECT_FALSE(k.holding());
  // Shift let go before the letter: the letter's release is still the capital it pressed.
  EXPECT_EQ(k.change({"ShiftLeft", "Shift", ""}, true), V{I::key(true, 0xffe1)});
  EXPECT_EQ(k.change({"KeyA", "A", "A", false, true}, true), V{I::key(true, 0x41)});
  EXPECT_EQ(k.change({"KeyA", "A", "A", false, true}, true), V{I::key(true, 0x41)});  // repeat
  EXPECT_EQ(k.change({"ShiftLeft", "Shift", ""}, false), V{I::key(false, 0xffe1)});
  EXPECT_EQ(k.change({"KeyA", "a", ""}, false), V{I::key(false, 0x41)});
  // A release without its press (pressed on another screen) and keys without a keysym: nothing.
  EXPECT_EQ(k.change({"KeyB", "b", ""}, false), V{});
  EXPECT_EQ(k.change({"KeyX", "", ""}, true), V{});
  EXPECT_EQ(k.change({"KeyX", "", ""}, false), V{});
  // Everything still held is let go once, the last pressed first.
  k.change({"AltLeft", "Alt", ""}, true);
  k.change({"F4", "F4", ""}, true);
  k.change({"", "Shift", ""}, true);
  EXPECT_TRUE(k.holding());
  EXPECT_EQ(k.release_all(), (V{I::key(false, 0xffe1), I::key(false, 0xffc1), I::key(false, 0xffe9)}));
  EXPECT_EQ(k.release_all(), V{});
  EXPECT_EQ(k.change({"F4", "F4", ""}, false), V{});
}

TEST(RfbButtons, MaskBits) {
  EXPECT_EQ(vnc_button_mask(0, 0, true), 0x01);
  EXPECT_EQ(vnc_button_mask(0, 1, true), 0x04);
  EXPECT_EQ(vnc_button_mask(0, 2, true), 0x02);
  EXPECT_EQ(vnc_button_mask(0x07, 1, false), 0x03);
  EXPECT_EQ(vnc_button_mask(0x05, 3, true), 0x05);
  EXPECT_EQ(vnc_button_mask(0x05, -1, false), 0x05);
}

TEST(RfbMessages, InputAndRequestFraming) {
  EXPECT_EQ(key_event_message(true, 0xff0d),
            (std::array<std::uint8_t, 8>{4, 1, 0, 0, 0, 0, 0xff, 0x0d}));
  EXPECT_EQ(key_event_message(false, 0x01020304),
            (std::array<std::uint8_t, 8>{4, 0, 0, 0, 1, 2, 3, 4}));
  EXPECT_EQ(pointer_event_message(0x04, 0x0102, 0xfffe),
            (std::array<std::uint8_t, 6>{5, 4, 1, 2, 0xff, 0xfe}));
  EXPECT_EQ(update_request_message(true, 1920, 1080),
            (std::array<std::uint8_t, 10>{3, 1, 0, 0, 0, 0, 0x07, 0x80, 0x04, 0x38}));
}

TEST(RfbPointMapping, FitAndOneToOne) {
  // 800x600 on a 400x400 surface at (0, 48). Fit: 400x300 drawn with 50 above and below.
  ImageRect fit{0, 98, 400, 398};
  EXPECT_EQ(map_image_point(fit, 800, 600, 0, 98), (FramePoint{0, 0}));
  EXPECT_EQ(map_image_point(fit, 800, 600, 200, 248), (FramePoint{400, 300}));
  EXPECT_EQ(map_image_point(fit, 800, 600, 399.999, 397.999), (FramePoint{799, 599}));
  EXPECT_EQ(map_image_point(fit, 800, 600, 200, 97.5), std::nullopt);  // letterbox
  EXPECT_EQ(map_image_point(fit, 800, 600, 400, 200), std::nullopt);   // right edge excluded
  // One to one, compressed to the surface on both axes: 400x400 for 800x600.
  ImageRect one{0, 48, 400, 448};
  EXPECT_EQ(map_image_point(one, 800, 600, 100, 148), (FramePoint{200, 150}));
  // One to one, smaller image centred: 300x200 on 400x400.
  ImageRect small{50, 148, 350, 348};
  EXPECT_EQ(map_image_point(small, 300, 200, 50, 148), (FramePoint{0, 0}));
  EXPECT_EQ(map_image_point(small, 300, 200, 349.5, 347.5), (FramePoint{299, 199}));
}

TEST(RfbPointMapping, NearestPointForReleasesOutside) {
  ImageRect small{50, 148, 350, 348};  // 300x200 drawn one to one
  struct Case {
    double px, py;
    FramePoint want;
  } cases[] = {
      {100, 200, {50, 52}},   // inside: the same as the mapping
      {-40, 200, {0, 52}},    {500, 200, {299, 52}},  {100, 0, {50, 0}},
      {100, 900, {50, 199}},  {0, 0, {0, 0}},         {1e9, 1e9, {299, 199}},
      {350, 348, {299, 199}},  // the far edges, which are outside the image
  };
  for (const auto& c : cases) {
    EXPECT_EQ(nearest_image_point(small, 300, 200, c.px, c.py), c.want) << c.px << "," << c.py;
  }
  EXPECT_EQ(nearest_image_point({0, 0, 0, 10}, 10, 10, 5, 5), std::nullopt);
  EXPECT_EQ(nearest_image_point(small, 300, 200, std::nan(""), 5), std::nullopt);
}

TEST(RfbPointMapping, DegenerateCasesMapNothing) {
  EXPECT_EQ(map_image_point({0, 0, 0, 10}, 10, 10, 0, 5), std::nullopt);
  EXPECT_EQ(map_image_point({0, 0, 10, 10}, 0, 10, 5, 5), std::nullopt);
  EXPECT_EQ(map_image_point({0, 0, 10, 10}, 10, 0, 5, 5), std::nullopt);
  EXPECT_EQ(map_image_point({0, 0, 10, 10}, 10, 10, std::nan(""), 5), std::nullopt);
  EXPECT_EQ(map_image_point({10, 0, 0, 10}, 10, 10, 5, 5), std::nullopt);
  // The largest image: the cap keeps every coordinate in 16 bits.
  EXPECT_EQ(map_image_point({0, 0, 1, 1}, 65535, 256, 0.9999999, 0.5), (FramePoint{65534, 128}));
}

}  // namespace
}  // namespace rfb
