// Against a real TigerVNC Xvnc on loopback: what the server shows reaches our framebuffer, and
// what we send reaches the server (observed through its own X display).
#include <gtest/gtest.h>

#include <thread>

#include "rfb/session.hpp"
#include "support/prompt_answerer.hpp"
#include "support/vnc_x11_observer.hpp"
#include "support/vnc_xvnc_fixture.hpp"

namespace rfb {
namespace {

using namespace std::chrono_literals;
using test::X11Observer;
using test::XvncServer;
using vexa::sys::SessionStatus;
using Clock = std::chrono::steady_clock;

// Same polling as elsewhere, with a 15 s limit for a real Xvnc server.
SessionStatus wait_status_change(const VncSession& s, SessionStatus::Kind from) {
  auto deadline = Clock::now() + 15s;
  while (s.status->get().kind == from && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
  return s.status->get();
}

// Waits until the latest snapshot shows `colour` at (x, y).
bool wait_pixel(const VncSession& s, std::uint32_t x, std::uint32_t y, std::uint32_t colour) {
  auto deadline = Clock::now() + 10s;
  while (Clock::now() < deadline) {
    auto snap = s.frames->current();
    if (snap && x < snap->width && y < snap->height &&
        snap->pixels[std::size_t{y} * snap->width + x] == colour) {
      return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

TEST(RfbXvnc, NoneSecurityShowsTheScreenTakesInputAndEnds) {
  // An empty password starts the server without VNC Authentication.
  auto server = XvncServer::start({.width = 320, .height = 240, .password = {}});
  ASSERT_TRUE(server) << server.error();
  auto s = start_vnc_session("127.0.0.1", (*server)->port(), std::nullopt);
  ASSERT_TRUE(s);
  ASSERT_EQ(wait_status_change(*s, SessionStatus::Kind::Connecting), SessionStatus::connected());
  EXPECT_FALSE(s->prompts->waiting()) << "no password is asked for without VNC Authentication";
  auto first = s->frames->current();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->width, 320);
  EXPECT_EQ(first->height, 240);

  // run returns the command's exit status. xsetroot paints the root window, and the colour must
  // then reach both corners of the framebuffer.
  ASSERT_EQ((*server)->run("xsetroot -solid '#ff8000'"), 0);
  EXPECT_TRUE(wait_pixel(*s, 5, 5, rgba(0xff, 0x80, 0x00)));
  EXPECT_TRUE(wait_pixel(*s, 319, 239, rgba(0xff, 0x80, 0x00)));
  ASSERT_EQ((*server)->run("xsetroot -solid '#1040c0'"), 0);
  EXPECT_TRUE(wait_pixel(*s, 160, 120, rgba(0x10, 0x40, 0xc0)));

  {
  // Closed before the server goes away: Xlib ends the process when its display dies.
  X11Observer observer((*server)->display());
  ASSERT_TRUE(observer.ok());
  // Raw pointer events at framebuffer coordinates; the observer sees the server's own pointer
  // position and button mask.
  ASSERT_TRUE(send_vnc_input(*s, VncInput::pointer(0, 123, 45)));
  EXPECT_TRUE(observer.wait_pointer(123, 45, 0));
  ASSERT_TRUE(send_vnc_input(*s, VncInput::pointer(0x04, 124, 46)));
  EXPECT_TRUE(observer.wait_pointer(124, 46, 0x04));
  ASSERT_TRUE(send_vnc_input(*s, VncInput::pointer(0, 124, 46)));
  EXPECT_TRUE(observer.wait_pointer(124, 46, 0));
  // Pressed in the picture and released outside it: the server lets go at the nearest edge.
  VncPointer pointer;
  const ImageRect drawn{0, 0, 320, 240};
  pointer.move(*s, drawn, 100, 50, false);
  pointer.button(*s, drawn, 0, true, false);
  EXPECT_TRUE(observer.wait_pointer(100, 50, 0x01));
  // (-30, 400) lies outside the 320 × 240 picture, so the release lands clamped at (0, 239).
  pointer.move(*s, drawn, -30, 400, false);
  pointer.button(*s, drawn, 0, false, false);
  EXPECT_TRUE(observer.wait_pointer(0, 239, 0));

  // Control+C, Alt+F4 and a held Shift arrive as pressed, with the modifiers held on the server.
  VncKeyboard k;
  auto key = [&](KeyStroke stroke, bool pressed) { send_vnc_key(*s, k, stroke, pressed); };
  key({"ControlLeft", "Control", ""}, true);
  key({"KeyC", "c", "c", true}, true);
  key({"KeyC", "c", ""}, false);
  key({"ControlLeft", "Control", ""}, false);
  key({"AltLeft", "Alt", ""}, true);
  key({"F4", "F4", "", true}, true);
  key({"F4", "F4", ""}, false);
  key({"AltLeft", "Alt", ""}, false);
  key({"ShiftLeft", "Shift", ""}, true);
  key({"KeyA", "A", "A", false, true}, true);
  key({"KeyA", "A", ""}, false);
  key({"Enter", "Enter", "\r"}, true);
  key({"Enter", "Enter", ""}, false);
  key({"ShiftLeft", "Shift", ""}, false);
  key({"PageDown", "PageDown", ""}, true);
  // release_all yields the releases for keys still held, here PageDown.
  for (const auto& input : k.release_all()) ASSERT_TRUE(send_vnc_input(*s, input));
  constexpr auto C = X11Observer::kControl, A = X11Observer::kAlt, S = X11Observer::kShift;
  // Each entry is pressed, X keysym and modifier state at that event. "A" typed with Shift arrives
  // as keysym 0x61 with Shift in the state.
  std::vector<X11Observer::Key> expected = {
      {true, 0xffe3, 0},  {true, 0x63, C},     {false, 0x63, C},    {false, 0xffe3, C},
      {true, 0xffe9, 0},  {true, 0xffc1, A},   {false, 0xffc1, A},  {false, 0xffe9, A},
      {true, 0xffe1, 0},  {true, 0x61, S},     {false, 0x61, S},    {true, 0xff0d, S},
      {false, 0xff0d, S}, {false, 0xffe1, S},  {true, 0xff56, 0},   {false, 0xff56, 0}};
  EXPECT_EQ(observer.keys(expected.size()), expected);
  }

  (*server)->stop();
  // Stopping the server ends the still-open session as Ended.
  EXPECT_EQ(wait_status_change(*s, SessionStatus::Kind::Connected), SessionStatus::ended());
}

TEST(RfbXvnc, VncAuthenticationWithRightAndWrongPassword) {
  auto server = XvncServer::start({.width = 200, .height = 100, .password = "s3cret!x"});
  ASSERT_TRUE(server) << server.error();
  ASSERT_EQ((*server)->run("xsetroot -solid '#00ff00'"), 0);

  // With the right password the session connects and shows the green root at the far corner.
  auto right = start_vnc_session("127.0.0.1", (*server)->port(), "s3cret!x");
  ASSERT_TRUE(right);
  ASSERT_EQ(wait_status_change(*right, SessionStatus::Kind::Connecting),
            SessionStatus::connected());
  EXPECT_TRUE(wait_pixel(*right, 199, 99, rgba(0, 0xff, 0)));

  // With the wrong password the session fails and publishes no frame, while the first session's
  // status is left alone.
  auto wrong = start_vnc_session("127.0.0.1", (*server)->port(), "s3cret!y");
  ASSERT_TRUE(wrong);
  auto status = wait_status_change(*wrong, SessionStatus::Kind::Connecting);
  EXPECT_EQ(status.kind, SessionStatus::Kind::Failed);
  EXPECT_FALSE(status.text.empty());
  EXPECT_FALSE(wrong->frames->current());
  // The good session is unaffected by the failed one.
  EXPECT_EQ(right->status->get(), SessionStatus::connected());
}

// Without a password from the environment the person is asked; a refusal (the server closes the
// connection after it) leads to a new connection and the question again, with the server's reason.
TEST(RfbXvnc, VncAuthenticationAsksThePerson) {
  using prompt_test::says;
  using vexa::sys::SecretPrompt;
  auto server = XvncServer::start({.width = 200, .height = 100, .password = "s3cret!x"});
  ASSERT_TRUE(server) << server.error();
  // The expected first question: attempt 1 with no refusal text.
  const SecretPrompt first{SecretPrompt::Kind::VncPassword,
                           "VNC password for 127.0.0.1:" + std::to_string((*server)->port()), "",
                           {{"Password", false}}, "", 1, false};

  auto s = start_vnc_session("127.0.0.1", (*server)->port(), std::nullopt);
  ASSERT_TRUE(s);
  prompt_test::PromptAnswerer person(s->prompts.shared(), {says("guess"), says("s3cret!x")});
  ASSERT_EQ(wait_status_change(*s, SessionStatus::Kind::Connecting), SessionStatus::connected())
      << s->status->get().text;
  const auto seen = person.seen();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[0], first);
  // The retry carries attempt 2 and the server's refusal text, under the same title.
  EXPECT_EQ(seen[1].attempt, 2);
  EXPECT_EQ(seen[1].refusal, "Authentication failure");
  EXPECT_EQ(seen[1].title, first.title);

  // Cancelling the only question fails the session with "Sign-in cancelled" after exactly one
  // prompt.
  auto cancelled = start_vnc_session("127.0.0.1", (*server)->port(), std::nullopt);
  ASSERT_TRUE(cancelled);
  prompt_test::PromptAnswerer nobody(cancelled->prompts.shared(), {prompt_test::cancels()});
  EXPECT_EQ(wait_status_change(*cancelled, SessionStatus::Kind::Connecting),
            SessionStatus::failed("Sign-in cancelled"));
  EXPECT_EQ(nobody.seen().size(), 1u);
}

}  // namespace
}  // namespace rfb
