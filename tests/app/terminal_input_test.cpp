// Keys, scrolling back, selection and the clipboard on the terminal surface.
#include <gtest/gtest.h>

#include "app/views/terminal_view.hpp"
#include "app/views/views.hpp"
#include "platform/ui/widgets/clipboard.hpp"
#include "app_fixture.hpp"
#include "fake_ssh.hpp"

using namespace app;
using app_test::FakeSsh;
using app_test::Harness;

namespace {

// The centre of a cell of the grid, in logical pixels.
vexa_ui::Point cell_point(Harness& h, std::size_t row, std::size_t column) {
  const auto& area = *h.app->live.sessions.surface.terminal.area;
  return {area.x + area.cell_width * (static_cast<double>(column) + 0.5),
          area.y + area.cell_height * (static_cast<double>(row) + 0.5)};
}

void press(Harness& h, vexa_ui::Point p, int button, bool pressed) {
  h.app->handle_event(vexa_ui::PointerMove{p});
  h.app->handle_event(vexa_ui::PointerButton{p, button, pressed});
}

std::string surface_text(Harness& h) { return h.tree().find("remote.session.surface")->value; }

}  // namespace

TEST(TerminalInput, KeysFollowTheCursorAndKeypadModes) {
  auto h = Harness::sample();
  FakeSsh ssh(h, h.named("Build Box").id);
  ssh.sent();
  struct Case {
    const char* key;
    const char* normal;
    const char* application;
  };
  const Case cases[] = {
      {"ArrowUp", "\x1b[A", "\x1bOA"},        {"Home", "\x1b[H", "\x1bOH"},
      {"ctrl+ArrowRight", "\x1b[1;5C", "\x1b[1;5C"}, {"F5", "\x1b[15~", "\x1b[15~"},
      {"shift+F1", "\x1b[1;2P", "\x1b[1;2P"},  {"PageDown", "\x1b[6~", "\x1b[6~"},
      {"alt+x", "\x1bx", "\x1bx"},            {"Numpad7", "7", "\x1bOw"},
      {"Delete", "\x1b[3~", "\x1b[3~"},
  };
  for (const auto& c : cases) {
    h.key(c.key);
    EXPECT_EQ(ssh.sent(), c.normal) << c.key;
  }
  ssh.write("\x1b[?1h\x1b=");  // application cursor keys and keypad
  h.frame();
  for (const auto& c : cases) {
    h.key(c.key);
    EXPECT_EQ(ssh.sent(), c.application) << c.key << " in application mode";
  }
}

TEST(TerminalInput, FocusReportsOnlyWhenAsked) {
  auto h = Harness::sample();
  FakeSsh ssh(h, h.named("Build Box").id);
  ssh.sent();
  h.app->handle_event(vexa_ui::FocusLost{});
  h.type("a");
  EXPECT_EQ(ssh.sent(), "a");
  ssh.write("\x1b[?1004h");
  h.frame();
  h.app->handle_event(vexa_ui::FocusLost{});
  h.app->handle_event(vexa_ui::FocusLost{});  // told once
  h.type("a");
  EXPECT_EQ(ssh.sent(), "\x1b[O\x1b[Ia");
  // The window's own word that the focus came back, before any key.
  h.app->handle_event(vexa_ui::FocusLost{});
  h.app->handle_event(vexa_ui::FocusGained{});
  h.app->handle_event(vexa_ui::FocusGained{});
  EXPECT_EQ(ssh.sent(), "\x1b[O\x1b[I");
}

TEST(TerminalInput, ShiftPageUpAndTheWheelScrollBackUntilOutputOrAKey) {
  auto h = Harness::sample();
  FakeSsh ssh(h, h.named("Build Box").id);
  std::string out;
  for (int i = 0; i < 200; ++i) out += "line " + std::to_string(i) + "\r\n";
  ssh.write(out);
  h.frame();
  const std::size_t rows = ssh.screen(h).height();
  EXPECT_EQ(surface_text(h).substr(0, 8), "line " + std::to_string(200 - rows + 1).substr(0, 3));
  ssh.sent();

  h.key("shift+PageUp");
  EXPECT_EQ(ssh.sent(), "");  // the view's key, not the program's
  EXPECT_EQ(h.app->live.sessions.surface.terminal.scrollback_offset, rows - 1);
  EXPECT_EQ(surface_text(h).substr(0, 8), "line " + std::to_string(200 - rows + 1 - (rows - 1)).substr(0, 3));
  bool badge = false;
  for (auto* t : h.scene.texts()) badge = badge || t->text == std::to_string(rows - 1) + " lines up";
  EXPECT_TRUE(badge);

  h.key("shift+PageDown");
  EXPECT_EQ(h.app->live.sessions.surface.terminal.scrollback_offset, 0u);

  h.app->handle_event(vexa_ui::Wheel{cell_point(h, 2, 2), 0, 2, true});
  EXPECT_EQ(h.app->live.sessions.surface.terminal.scrollback_offset, 6u);
  h.frame();
  h.type("a");  // a key returns to the output
  EXPECT_EQ(h.app->live.sessions.surface.terminal.scrollback_offset, 0u);
  h.app->handle_event(vexa_ui::Wheel{cell_point(h, 2, 2), 0, 1, true});
  EXPECT_EQ(h.app->live.sessions.surface.terminal.scrollback_offset, 3u);
  ssh.write("more\r\n");  // and so does new output
  h.frame();
  EXPECT_EQ(h.app->live.sessions.surface.terminal.scrollback_offset, 0u);

  // On the alternate screen, which has no history, the wheel is cursor keys for the program.
  ssh.write("\x1b[?1049h");
  h.frame();
  ssh.sent();
  h.app->handle_event(vexa_ui::Wheel{cell_point(h, 2, 2), 0, 1, true});
  EXPECT_EQ(ssh.sent(), "\x1b[A\x1b[A\x1b[A");
  ssh.write("\x1b[?1h");
  h.frame();
  h.app->handle_event(vexa_ui::Wheel{cell_point(h, 2, 2), 0, -1, true});
  EXPECT_EQ(ssh.sent(), "\x1bOB\x1bOB\x1bOB");
  EXPECT_EQ(h.app->live.sessions.surface.terminal.scrollback_offset, 0u);
  ssh.write("\x1b[?1l\x1b[?1049l");

  // A program that asked for the mouse gets the wheel as button reports.
  ssh.write("\x1b[?1000h\x1b[?1006h");
  h.frame();
  ssh.sent();
  h.app->handle_event(vexa_ui::Wheel{cell_point(h, 2, 4), 0, 1, true});
  EXPECT_EQ(ssh.sent(), "\x1b[<64;5;3M");
  EXPECT_EQ(h.app->live.sessions.surface.terminal.scrollback_offset, 0u);
}

TEST(TerminalInput, DragDoubleAndTripleClickSelectAndTheClipboardRoundTrips) {
  auto h = Harness::sample();
  FakeSsh ssh(h, h.named("Build Box").id);
  ssh.write("hello brave world\r\nsecond line here");
  h.frame();
  ssh.sent();
  auto& view = h.app->live.sessions.surface.terminal;

  // Drag from "brave" to "wor".
  press(h, cell_point(h, 0, 6), 0, true);
  h.app->handle_event(vexa_ui::PointerMove{cell_point(h, 0, 14)});
  press(h, cell_point(h, 0, 14), 0, false);
  h.frame();
  h.key("ctrl+shift+c");
  EXPECT_EQ(vexa_ui::Clipboard::current().get(), "brave wor");
  EXPECT_EQ(vexa_ui::Clipboard::current().get_primary(), "brave wor") << "a selection is the primary selection";
  bool highlighted = false;
  for (const auto& item : h.scene.items()) {
    if (auto* f = std::get_if<vexa_ui::FillRect>(&item)) highlighted = highlighted || f->color == views::kSelectionColor;
  }
  EXPECT_TRUE(highlighted);

  // Double click: the word; triple click: the line.
  press(h, cell_point(h, 1, 8), 0, true);
  press(h, cell_point(h, 1, 8), 0, false);
  press(h, cell_point(h, 1, 8), 0, true);
  press(h, cell_point(h, 1, 8), 0, false);
  h.key("ctrl+shift+c");
  EXPECT_EQ(vexa_ui::Clipboard::current().get(), "line");
  press(h, cell_point(h, 1, 8), 0, true);
  press(h, cell_point(h, 1, 8), 0, false);
  h.key("ctrl+shift+c");
  EXPECT_EQ(vexa_ui::Clipboard::current().get(), "second line here");
  EXPECT_EQ(vexa_ui::Clipboard::current().get_primary(), "second line here");
  EXPECT_EQ(ssh.sent(), "");  // selecting and copying send nothing

  // Control+Shift+V pastes the clipboard, the middle button the primary selection, bracketed once
  // the program asks.
  vexa_ui::Clipboard::current().set("echo hi\nls");
  h.key("ctrl+shift+v");
  EXPECT_EQ(ssh.sent(), "echo hi\rls");
  ssh.write("\x1b[?2004h");
  h.frame();
  vexa_ui::Clipboard::current().set_primary("x\x1b[201~y");
  press(h, cell_point(h, 0, 0), 2, true);
  press(h, cell_point(h, 0, 0), 2, false);
  EXPECT_EQ(ssh.sent(), "\x1b[200~xy\x1b[201~");

  // A program that asked for the mouse gets clicks, unless Shift is held to select.
  ssh.write("\x1b[?1000h\x1b[?1006h");
  h.frame();
  press(h, cell_point(h, 1, 3), 0, true);
  press(h, cell_point(h, 1, 3), 0, false);
  EXPECT_EQ(ssh.sent(), "\x1b[<0;4;2M\x1b[<0;4;2m");
  const vexa_ui::Modifiers shift{.shift = true};
  h.app->handle_event(vexa_ui::PointerButton{cell_point(h, 0, 0), 0, true, shift});
  h.app->handle_event(vexa_ui::PointerMove{cell_point(h, 0, 4), shift});
  h.app->handle_event(vexa_ui::PointerButton{cell_point(h, 0, 4), 0, false, shift});
  h.key("ctrl+shift+c");
  EXPECT_EQ(vexa_ui::Clipboard::current().get(), "hello");
  EXPECT_EQ(ssh.sent(), "");
  EXPECT_FALSE(view.selecting);
}

// Once the scrollback is full every new line drops its oldest, and the selection's history
// positions move up with them: it keeps selecting its own text, and goes once that text is gone.
TEST(TerminalInput, ASelectionStaysOnItsTextWhileTheScrollbackDropsLines) {
  auto h = Harness::sample();
  FakeSsh ssh(h, h.named("Build Box").id);
  h.frame();
  auto& screen = *h.app->live.sessions.ssh_session()->terminal;
  screen.set_scrollback_limit(3);
  std::string lines = "a0";
  for (std::size_t i = 1; i < screen.height() + 2; ++i) lines += "\r\na" + std::to_string(i);
  ssh.write(lines);  // a0 and a1 scrolled off; a2 is the top row
  h.frame();
  for (int i = 0; i < 3; ++i) {
    press(h, cell_point(h, 0, 0), 0, true);
    press(h, cell_point(h, 0, 0), 0, false);
  }
  auto& view = h.app->live.sessions.surface.terminal;
  ssh.write("\r\nb1\r\nb2");  // a0 is dropped
  h.frame();
  h.key("ctrl+shift+c");
  EXPECT_EQ(vexa_ui::Clipboard::current().get(), "a2");

  ssh.write("\r\nc1\r\nc2\r\nc3");  // a2 is dropped too
  h.frame();
  EXPECT_FALSE(view.anchor);
  vexa_ui::Clipboard::current().set("unchanged");
  h.key("ctrl+shift+c");
  EXPECT_EQ(vexa_ui::Clipboard::current().get(), "unchanged");
}
