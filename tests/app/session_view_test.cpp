#include <gtest/gtest.h>

#include "app/views/views.hpp"
#include "platform/ui/theme.hpp"
#include "app_fixture.hpp"
#include "fake_ssh.hpp"

using namespace app;
using app_test::FakeSsh;
using app_test::Harness;
using vexa_ui::Rect;

TEST(SessionView, ImageRectFitsOrShowsOneToOneCentred) {
  struct Case {
    double w, h;
    bool fit;
    Rect expected;
  };
  const Case cases[] = {
      {800, 600, true, {0, 50, 400, 300}},
      {800, 600, false, {0, 0, 400, 400}},   // each axis capped at the surface
      {300, 200, false, {50, 100, 300, 200}},
      {0, 0, false, {199.5, 199.5, 1, 1}},   // a zero dimension draws as one pixel
  };
  for (const auto& c : cases) {
    EXPECT_EQ(views::fitted_image_rect({0, 0, 400, 400}, c.w, c.h, c.fit), c.expected) << c.w << "x" << c.h << " fit " << c.fit;
  }
}

TEST(SessionView, TerminalDrawsRunsByColourAndTakesKeys) {
  auto h = Harness::sample();
  FakeSsh ssh(h, h.named("Build Box").id);
  std::string shell = "ab\x1b[31mcd";
  ASSERT_FALSE(ssh.output.try_send(ssh::OutputChunk(shell.begin(), shell.end())));
  h.frame();
  std::vector<const vexa_ui::TextRun*> mono;
  for (auto* t : h.scene.texts()) {
    if (t->family == vexa_ui::FontFamily::Mono) mono.push_back(t);
  }
  ASSERT_GE(mono.size(), 2u);
  EXPECT_EQ(mono[0]->text, "ab");
  EXPECT_EQ(mono[1]->text, "cd");
  EXPECT_NEAR(mono[1]->origin.x - mono[0]->origin.x, 2 * h.app->live.cell_width, 1e-9);
  EXPECT_EQ(mono[1]->color, vexa_ui::TerminalPalette::dark().indexed[1]);
  EXPECT_EQ(h.tree().find("remote.session.surface")->value.substr(0, 4), "abcd");

  h.type("ls");
  h.key("Enter");
  h.key("ctrl+c");
  h.key("ArrowUp");
  h.key("Escape");
  EXPECT_EQ(ssh.sent(), "ls\r\x03\x1b[A\x1b");
  h.key("ctrl+w");  // closes instead of sending 0x17
  EXPECT_EQ(ssh.sent(), "");
  EXPECT_EQ(h.app->window.screen, Screen::List);
}

TEST(SessionView, FullscreenEscapeIsNotSent) {
  auto h = Harness::sample();
  FakeSsh ssh(h, h.named("Build Box").id);
  h.app->execute(cmd::ToggleFullscreen{});
  h.key("Escape");
  EXPECT_FALSE(h.app->window.fullscreen);
  EXPECT_EQ(ssh.sent(), "");
  h.app->dialogs.confirmation = PendingConfirmation{PendingConfirmation::Kind::Connect, h.named("Build Box").id, "", std::nullopt};
  h.type("x");  // nothing reaches the shell while a dialog is open
  EXPECT_EQ(ssh.sent(), "");
}

namespace {

std::vector<vexa_ui::device_stream::DeviceInput> device_inputs(RemoteApp& a) {
  std::vector<vexa_ui::device_stream::DeviceInput> out;
  for (auto& r : a.take_device_requests()) {
    if (auto* send = std::get_if<vexa_ui::device_stream::SendInput>(&r)) out.push_back(send->input);
  }
  return out;
}

vexa_ui::Key physical(std::string code, bool pressed) {
  vexa_ui::Key k;
  k.key = code;
  k.code = std::move(code);
  k.pressed = pressed;
  return k;
}

}  // namespace

// A device keeps a key down until it hears the release; releases that the window will never
// see (focus moved away) or that arrive under a dialog must still reach it.
TEST(SessionView, DeviceKeysHeldWhenFocusGoesOrADialogOpensAreReleased) {
  namespace ds = vexa_ui::device_stream;
  auto h = Harness::sample();
  RemoteApp& a = *h.app;
  const auto& node = h.named("Studio Node");
  a.execute(cmd::Connect{node.id});
  ds::StreamId stream = 0;
  for (auto& r : a.take_device_requests()) {
    if (auto* open = std::get_if<ds::OpenStream>(&r)) stream = open->stream;
  }
  ASSERT_NE(stream, 0u);
  a.on_device_event({stream, ds::SurfaceReady{640, 480}});

  a.handle_event(physical("KeyA", true));
  a.handle_event(vexa_ui::FocusLost{});
  EXPECT_EQ(device_inputs(a), (std::vector<ds::DeviceInput>{ds::Key{true, 30}, ds::Key{false, 30}}));

  a.handle_event(physical("KeyS", true));
  a.execute(cmd::AskDelete{node.id});
  ASSERT_TRUE(a.dialogs.confirmation);
  a.handle_event(physical("KeyD", false));  // never pressed on the device: stays with the dialog
  a.handle_event(physical("KeyS", false));
  EXPECT_EQ(device_inputs(a), (std::vector<ds::DeviceInput>{ds::Key{true, 31}, ds::Key{false, 31}}));
  a.execute(cmd::CancelConfirmation{});

  // Control+N leaves for the form: Control is let go at once and N never reaches the device.
  h.frame();
  h.key("ctrl+n");
  EXPECT_EQ(a.window.screen, Screen::FormNew);
  EXPECT_EQ(device_inputs(a), (std::vector<ds::DeviceInput>{ds::Key{true, 29}, ds::Key{false, 29}}));
}

namespace {

// A connected VNC session with a 320x240 desktop whose input queue the test reads.
struct FakeVnc {
  vexa::sys::Receiver<rfb::VncInput> queue;

  FakeVnc(Harness& h, const Uuid& id) {
    auto channel = vexa::sys::bounded<rfb::VncInput>(256);
    rfb::VncSession s{std::move(channel.sender), vexa::sys::make_status_cell(),
                      std::make_shared<rfb::FrameSlot>(), std::make_shared<rfb::SessionCounters>(), {}};
    s.status->set(vexa::sys::SessionStatus::connected());
    s.frames->publish(rfb::Framebuffer(320, 240).snapshot());
    queue = std::move(channel.receiver);
    h.app->execute(cmd::Connect{id});
    h.app->live.sessions.set_slot_for_test(session::VncLive{std::move(s)});
    h.frame();
  }
  std::vector<rfb::VncInput> sent() {
    std::vector<rfb::VncInput> out;
    while (auto m = queue.try_recv()) out.push_back(*m);
    return out;
  }
};

vexa_ui::Key key(std::string name, std::string code, std::string text, vexa_ui::Modifiers m, bool pressed) {
  return {std::move(name), std::move(text), std::move(code), m, pressed};
}

}  // namespace

TEST(SessionView, VncKeysArriveAsPressedAndWhatIsHeldIsLetGoOnLeaving) {
  using I = rfb::VncInput;
  using V = std::vector<rfb::VncInput>;
  auto h = Harness::sample();
  RemoteApp& a = *h.app;
  FakeVnc vnc(h, h.named("Office NAS").id);
  h.key("ctrl+c");
  h.key("alt+F4");
  h.key("PageUp");
  EXPECT_EQ(vnc.sent(), (V{I::key(true, 0xffe3), I::key(true, 'c'), I::key(false, 'c'), I::key(false, 0xffe3),
                           I::key(true, 0xffe9), I::key(true, 0xffc1), I::key(false, 0xffc1), I::key(false, 0xffe9),
                           I::key(true, 0xff55), I::key(false, 0xff55)}));

  // Shift and a capital held, then Control+N opens the form: the desktop is let go of all three
  // once, and the releases that follow on the form reach nothing.
  a.handle_event(key("Shift", "ShiftLeft", "", {.shift = true}, true));
  a.handle_event(key("A", "KeyA", "A", {.shift = true}, true));
  h.key("ctrl+n");
  EXPECT_EQ(a.window.screen, Screen::FormNew);
  a.handle_event(key("A", "KeyA", "", {.shift = true}, false));
  a.handle_event(key("Shift", "ShiftLeft", "", {}, false));
  EXPECT_EQ(vnc.sent(), (V{I::key(true, 0xffe1), I::key(true, 'A'), I::key(true, 0xffe3), I::key(false, 0xffe3),
                           I::key(false, 'A'), I::key(false, 0xffe1)}));

  // Losing the keyboard lets go too.
  a.window.screen = Screen::Session;
  h.frame();
  a.handle_event(key("Control", "ControlRight", "", {.ctrl = true}, true));
  a.handle_event(vexa_ui::FocusLost{});
  a.handle_event(key("Control", "ControlRight", "", {}, false));
  EXPECT_EQ(vnc.sent(), (V{I::key(true, 0xffe4), I::key(false, 0xffe4)}));
}

TEST(SessionView, VncButtonReleasedOutsideThePictureAndPointerOnOtherScreens) {
  using I = rfb::VncInput;
  using V = std::vector<rfb::VncInput>;
  auto h = Harness::sample();
  RemoteApp& a = *h.app;
  FakeVnc vnc(h, h.named("Office NAS").id);
  ASSERT_TRUE(a.live.sessions.surface.drawn);
  auto r = *a.live.sessions.surface.drawn;
  vexa_ui::Point centre{(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
  a.handle_event(vexa_ui::PointerMove{centre});
  a.handle_event(vexa_ui::PointerButton{centre, 0, true});
  // Dragged up and out of the picture: released at its top edge above where the pointer is.
  vexa_ui::Point above{centre.x, r.y0 - 30};
  a.handle_event(vexa_ui::PointerMove{above});
  a.handle_event(vexa_ui::PointerButton{above, 0, false});
  // (A press goes to where it happened first, then the button.)
  EXPECT_EQ(vnc.sent(), (V{I::pointer(0, 160, 120), I::pointer(0, 160, 120), I::pointer(1, 160, 120), I::pointer(0, 160, 0)}));

  // A button still down when a dialog opens is let go once.
  a.handle_event(vexa_ui::PointerMove{centre});
  a.handle_event(vexa_ui::PointerButton{centre, 2, true});
  a.execute(cmd::AskDelete{h.named("Office NAS").id});
  a.handle_event(vexa_ui::PointerButton{centre, 2, false});
  EXPECT_EQ(vnc.sent(), (V{I::pointer(0, 160, 120), I::pointer(0, 160, 120), I::pointer(2, 160, 120), I::pointer(0, 160, 120)}));
  a.execute(cmd::CancelConfirmation{});

  // On the list the pointer and keys stay in the app, though the session is still live.
  a.execute(cmd::OpenList{});
  h.frame();
  a.handle_event(vexa_ui::PointerMove{centre});
  a.handle_event(vexa_ui::PointerMove{{centre.x + 5, centre.y + 5}});
  h.type("x");
  EXPECT_EQ(vnc.sent(), V{});
}
