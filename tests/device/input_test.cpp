/*
 * Checks how window input becomes device input records. Physical key names turn into Linux input
 * event codes, a window point inside the drawn image rectangle is scaled to device pixels, and
 * mouse button indices turn into button records. The LiveSessionInput fixture starts a stream,
 * marks its surface ready at 800x600 and draws it at 400x300, so every window coordinate doubles.
 * Its sent() drains the stream's queued requests and unwraps each SendInput. The live tests check
 * that nothing is sent before the surface is ready or with no drawn rectangle, that a release
 * still reaches the device once the pointer has left the image, and that held keys and buttons are
 * let go once.
 */
#include <gtest/gtest.h>

#include <set>

#include "device/input.hpp"
#include "device/support.hpp"

namespace {

using namespace device;

// Window physical key to Linux input event code.
TEST(DeviceInput, PhysicalKeyTable) {
  // Names are matched exactly: the empty name, a lowercase "keyq", "F25", "Fn" and the sideless
  // "Control" all give no code, while left and right modifiers each get a code of their own.
  const std::vector<std::pair<std::string_view, std::optional<std::uint32_t>>> cases{
      {"Digit1", 2},          {"Digit9", 10},         {"Digit0", 11},         {"KeyQ", 16},
      {"KeyP", 25},           {"KeyA", 30},           {"KeyL", 38},           {"KeyZ", 44},
      {"KeyM", 50},           {"Escape", 1},          {"Backspace", 14},      {"Tab", 15},
      {"Enter", 28},          {"ControlLeft", 29},    {"ControlRight", 97},   {"ShiftLeft", 42},
      {"ShiftRight", 54},     {"AltLeft", 56},        {"AltRight", 100},      {"Space", 57},
      {"MetaLeft", 125},      {"MetaRight", 126},     {"CapsLock", 58},       {"ContextMenu", 127},
      {"ArrowUp", 103},       {"ArrowLeft", 105},     {"ArrowRight", 106},    {"ArrowDown", 108},
      {"Home", 102},          {"End", 107},           {"PageUp", 104},        {"PageDown", 109},
      {"Insert", 110},        {"Delete", 111},        {"PrintScreen", 99},    {"Pause", 119},
      {"F1", 59},             {"F10", 68},            {"F11", 87},            {"F12", 88},
      {"F13", 183},           {"F24", 194},           {"Minus", 12},          {"Equal", 13},
      {"BracketLeft", 26},    {"BracketRight", 27},   {"Semicolon", 39},      {"Quote", 40},
      {"Backquote", 41},      {"Backslash", 43},      {"Comma", 51},          {"Period", 52},
      {"Slash", 53},          {"IntlBackslash", 86},  {"NumLock", 69},        {"Numpad7", 71},
      {"Numpad5", 76},        {"Numpad1", 79},        {"Numpad0", 82},        {"NumpadDecimal", 83},
      {"NumpadEnter", 96},    {"NumpadDivide", 98},   {"NumpadMultiply", 55}, {"NumpadSubtract", 74},
      {"NumpadAdd", 78},      {"NumpadEqual", 117},   {"", std::nullopt},     {"keyq", std::nullopt},
      {"F25", std::nullopt},  {"Fn", std::nullopt},   {"Control", std::nullopt},
  };
  // The key name is streamed after a failing check so the report shows which case broke.
  for (const auto& [code, want] : cases) EXPECT_EQ(linux_key_code(code), want) << code;
  // Every letter and digit is mapped, each to its own code.
  std::set<std::uint32_t> seen;
  // value() throws when a name is unmapped, which fails the test; collecting the codes in a set
  // then shows that the 26 letters and 10 digits land on 36 distinct codes.
  for (char c = 'A'; c <= 'Z'; ++c) seen.insert(linux_key_code(std::string("Key") + c).value());
  for (char c = '0'; c <= '9'; ++c) seen.insert(linux_key_code(std::string("Digit") + c).value());
  EXPECT_EQ(seen.size(), 36u);
  // A Key record holds the pressed flag first and the code second, so a release of KeyW is {false,
  // 17}.
  EXPECT_EQ(key_input("KeyW", false), ds::DeviceInput(ds::Key{false, 17}));
  // An unmapped name yields an empty result rather than a record.
  EXPECT_FALSE(key_input("F25", true));
}

TEST(DeviceInput, PointerMapsIntoTheSurfaceClampedAndFractional) {
  // Rect is x, y, width, height; the drawn area is half-open, so x runs over [100, 300) and y over
  // [50, 150).
  const vexa_ui::Rect drawn{100, 50, 200, 100};  // x0 100, x1 300, y0 50, y1 150
  struct Case {
    FrameSize size;
    double px, py;
    std::optional<ds::PointerMove> want;
  };
  // Each point is scaled by frame size over rect size and kept fractional: 150.5 gives (150.5 −
  // 100) / 200 × 1000 = 252.5, and 75 gives (75 − 50) / 100 × 500 = 125. Results are clamped to W
  // − 1 and H − 1, so 299.99 → 999.95 becomes 999, a 1x1 frame always gives 0, and a frame 0 wide
  // gives x 0.
  const std::vector<Case> cases{
      {{1000, 500}, 100, 50, ds::PointerMove{0, 0}},
      {{1000, 500}, 150.5, 75, ds::PointerMove{252.5, 125}},
      {{1000, 500}, 299.99, 149.99, ds::PointerMove{999, 499}},  // last column clamps to W − 1
      {{1000, 500}, 300, 100, std::nullopt},                      // right edge is outside
      {{1000, 500}, 99.9, 100, std::nullopt},
      {{1000, 500}, 200, 150, std::nullopt},
      {{0, 500}, 200, 100, ds::PointerMove{0, 250}},
      {{1, 1}, 299, 149, ds::PointerMove{0, 0}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(map_device_point(drawn, c.size, c.px, c.py), c.want) << c.px << "," << c.py;
  }
  // A drawn rectangle of zero width, or of negative height on the next line, maps no point at all.
  EXPECT_FALSE(map_device_point({10, 10, 0, 50}, {100, 100}, 10, 20));
  EXPECT_FALSE(map_device_point({10, 10, 50, -5}, {100, 100}, 20, 8));
}

TEST(DeviceInput, ButtonRecords) {
  using V = std::vector<ds::DeviceInput>;
  // Only a press of button 0 is preceded by PressMarker{1}; its release and the other buttons
  // carry no marker. Indices 0, 1 and 2 map to codes 272, 273 and 274, while index 3 and negative
  // indices give an empty list.
  EXPECT_EQ(button_inputs(0, true), (V{ds::PressMarker{1}, ds::PointerButton{true, 272}}));
  EXPECT_EQ(button_inputs(0, false), (V{ds::PointerButton{false, 272}}));
  EXPECT_EQ(button_inputs(1, true), (V{ds::PointerButton{true, 273}}));
  EXPECT_EQ(button_inputs(1, false), (V{ds::PointerButton{false, 273}}));
  EXPECT_EQ(button_inputs(2, true), (V{ds::PointerButton{true, 274}}));
  EXPECT_TRUE(button_inputs(3, true).empty());
  EXPECT_TRUE(button_inputs(-1, false).empty());
}

class LiveSessionInput : public ::testing::Test {
 protected:
  // The start callback does nothing, and take_requests throws away what was queued so far, so
  // sent() later returns only input requests.
  void SetUp() override {
    auto s = streams.start(device_test::kEndpoint, [](const std::string&, std::function<void()>) {});
    ASSERT_TRUE(s);
    session = std::move(*s);
    streams.take_requests();
  }
  void connect() {
    // A SurfaceReady event for the session's own stream gives the device size that pointer mapping
    // scales to.
    on_device_event(&session, ds::DeviceEvent{session.stream, ds::SurfaceReady{800, 600}});
  }
  std::vector<ds::DeviceInput> sent() {
    std::vector<ds::DeviceInput> out;
    // std::get throws if a queued request is not a SendInput, which fails the test instead of
    // skipping that request.
    for (auto& r : streams.take_requests()) out.push_back(std::get<ds::SendInput>(r).input);
    return out;
  }
  DeviceStreams streams;
  DeviceStreamSession session;
  // Half the device size in each direction, so window (200, 150) maps to device (400, 300).
  std::optional<vexa_ui::Rect> drawn = vexa_ui::Rect{0, 0, 400, 300};
};

TEST_F(LiveSessionInput, ClicksMovesAndKeysOnlyOnceConnectedAndMapped) {
  // Before connect() the surface has no size, so every send is refused and nothing is queued.
  EXPECT_FALSE(send_pointer_move(streams, session, drawn, 10, 10));
  EXPECT_FALSE(send_pointer_button(streams, session, drawn, 0, true, 10, 10));
  EXPECT_FALSE(send_key(streams, session, "KeyA", true));
  EXPECT_TRUE(sent().empty());

  connect();
  EXPECT_FALSE(send_pointer_move(streams, session, std::nullopt, 10, 10));  // nothing drawn yet
  // (200, 150) doubles to (400, 300), the first record expected below.
  EXPECT_TRUE(send_pointer_move(streams, session, drawn, 200, 150));
  EXPECT_TRUE(send_pointer_button(streams, session, drawn, 0, true, 200, 150));
  EXPECT_TRUE(send_pointer_button(streams, session, drawn, 0, false, 200, 150));
  EXPECT_TRUE(send_pointer_button(streams, session, drawn, 1, true, 200, 150));
  EXPECT_TRUE(send_pointer_button(streams, session, drawn, 1, false, 200, 150));
  // Button index 4 has no code, so nothing is queued.
  EXPECT_FALSE(send_pointer_button(streams, session, drawn, 4, true, 200, 150));
  EXPECT_TRUE(send_key(streams, session, "KeyA", true));
  EXPECT_TRUE(send_key(streams, session, "KeyA", false));
  EXPECT_FALSE(send_key(streams, session, "KeyA", false));  // not held any more
  EXPECT_FALSE(send_key(streams, session, "KeyB", false));  // pressed elsewhere
  EXPECT_FALSE(send_key(streams, session, "F25", true));
  // Button presses inside the image queue no PointerMove of their own; only the explicit move
  // above does.
  EXPECT_EQ(sent(), (std::vector<ds::DeviceInput>{
                        ds::PointerMove{400, 300}, ds::PressMarker{1}, ds::PointerButton{true, 272},
                        ds::PointerButton{false, 272}, ds::PointerButton{true, 273},
                        ds::PointerButton{false, 273}, ds::Key{true, 30}, ds::Key{false, 30}}));
}

TEST_F(LiveSessionInput, AReleaseOutsideTheImageStillReachesTheDevice) {
  connect();
  // A press outside the image is dropped, and the release of a button that was never pressed sends
  // nothing either.
  EXPECT_FALSE(send_pointer_button(streams, session, drawn, 2, true, 500, 150));  // outside
  EXPECT_FALSE(send_pointer_button(streams, session, drawn, 2, false, 500, 150));
  EXPECT_TRUE(sent().empty());
  EXPECT_TRUE(send_pointer_button(streams, session, drawn, 0, true, 10, 10));
  // A move outside the image is dropped even while a button is held.
  EXPECT_FALSE(send_pointer_move(streams, session, drawn, 500, 10));
  // The release still goes out because button 0 is held: (500, 10) is clamped to the image edge, x
  // to 799 (W − 1) and y to 10 × 2 = 20.
  EXPECT_TRUE(send_pointer_button(streams, session, drawn, 0, false, 500, 10));
  // Let go at the nearest edge point of the picture.
  EXPECT_EQ(sent(), (std::vector<ds::DeviceInput>{ds::PressMarker{1}, ds::PointerButton{true, 272},
                                                  ds::PointerMove{799, 20}, ds::PointerButton{false, 272}}));
  EXPECT_TRUE(send_pointer_button(streams, session, drawn, 1, true, 100, 100));
  // Clamping works on both axes and both sides: (−50, 900) becomes (0, 599).
  EXPECT_TRUE(send_pointer_button(streams, session, drawn, 1, false, -50, 900));
  EXPECT_EQ(sent(), (std::vector<ds::DeviceInput>{ds::PointerButton{true, 273},
                                                  ds::PointerMove{0, 599}, ds::PointerButton{false, 273}}));
  // Once released, a stray release outside sends nothing.
  EXPECT_FALSE(send_pointer_button(streams, session, drawn, 0, false, 500, 10));
}

// The window lost the keyboard: what the device still holds is released once, whatever
// order it was pressed in, and nothing is released twice.
TEST_F(LiveSessionInput, HeldKeysAndButtonsAreReleasedWhenTheWindowLosesTheKeyboard) {
  connect();
  EXPECT_TRUE(send_key(streams, session, "ShiftLeft", true));
  EXPECT_TRUE(send_key(streams, session, "KeyA", true));
  // A repeated press of a key already held is accepted but is still one hold, so KeyA is released
  // only once below.
  EXPECT_TRUE(send_key(streams, session, "KeyA", true));  // auto-repeat
  EXPECT_TRUE(send_key(streams, session, "KeyB", true));
  // KeyB is released here, so it is not among what gets released later.
  EXPECT_TRUE(send_key(streams, session, "KeyB", false));
  EXPECT_TRUE(send_pointer_button(streams, session, drawn, 1, true, 20, 20));
  EXPECT_TRUE(key_held(session, "KeyA"));
  EXPECT_FALSE(key_held(session, "KeyB"));
  // An unmapped name is never reported as held.
  EXPECT_FALSE(key_held(session, "Unmapped"));
  // Discards the presses so the next check sees only the releases.
  sent();
  // Returns true when it sent anything; here the keys are released before the button, ShiftLeft
  // before KeyA.
  EXPECT_TRUE(release_held_input(streams, session));
  EXPECT_EQ(sent(), (std::vector<ds::DeviceInput>{ds::Key{false, 42}, ds::Key{false, 30},
                                                  ds::PointerButton{false, 273}}));
  EXPECT_FALSE(key_held(session, "KeyA"));
  // With nothing held any more, a second call returns false and queues nothing.
  EXPECT_FALSE(release_held_input(streams, session));
  EXPECT_TRUE(sent().empty());
}

}  // namespace
