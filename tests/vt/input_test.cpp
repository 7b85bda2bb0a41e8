// What keys, the mouse and pasted text send.
#include <gtest/gtest.h>

#include <string>

#include "vt/keys.hpp"
#include "vt/mouse.hpp"
#include "vt/paste.hpp"

namespace vt {
namespace {

TEST(Keys, XtermForms) {
  // The key name, the text it produced, the modifiers, the cursor and keypad modes, and the bytes
  // expected.
  struct Case {
    std::string key;
    std::string text;
    KeyModifiers mods;
    KeyModes modes;
    std::string bytes;
  };
  // KeyModifiers fields come in the order ctrl, shift, alt, the same order the failure message
  // prints them in.
  const KeyModifiers none, ctrl{true, false, false}, shift{false, true, false},
      alt{false, false, true}, ctrl_shift{true, true, false};
  // Turns on both KeyModes flags, so cursor keys and the numeric keypad send their application
  // forms.
  const KeyModes app{true, true};
  // A modified special key takes the form CSI 1;m with m equal to 1 plus shift 1, alt 2 and ctrl
  // 4: ctrl gives 5, shift 2, alt 3 and ctrl+shift 6, even in application mode. Ctrl on a
  // printable character keeps its low five bits (C and a both give 0x03 and 0x01), with ? as the
  // exception giving 0x7F; alt prefixes ESC, and a lone modifier key sends nothing.
  const Case cases[] = {
      {"ArrowUp", "", none, {}, "\x1b[A"},
      {"ArrowUp", "", none, app, "\x1bOA"},
      {"ArrowRight", "", ctrl, {}, "\x1b[1;5C"},
      {"ArrowRight", "", ctrl, app, "\x1b[1;5C"},
      {"ArrowLeft", "", shift, {}, "\x1b[1;2D"},
      {"ArrowDown", "", alt, {}, "\x1b[1;3B"},
      {"Home", "", none, {}, "\x1b[H"},
      {"End", "", none, app, "\x1bOF"},
      {"End", "", ctrl_shift, {}, "\x1b[1;6F"},
      {"PageUp", "", none, {}, "\x1b[5~"},
      {"PageDown", "", shift, {}, "\x1b[6;2~"},
      {"Insert", "", none, {}, "\x1b[2~"},
      {"Delete", "", ctrl, {}, "\x1b[3;5~"},
      {"F1", "", none, {}, "\x1bOP"},
      {"F4", "", none, app, "\x1bOS"},
      {"F2", "", shift, {}, "\x1b[1;2Q"},
      {"F5", "", none, {}, "\x1b[15~"},
      {"F8", "", none, {}, "\x1b[19~"},
      {"F12", "", ctrl, {}, "\x1b[24;5~"},
      {"Enter", "\r", none, {}, "\r"},
      {"Enter", "\r", alt, {}, "\x1b\r"},
      {"Tab", "\t", shift, {}, "\x1b[Z"},
      {"Backspace", "", none, {}, "\x7f"},
      {"Backspace", "", ctrl, {}, "\x08"},
      {"Backspace", "", alt, {}, "\x1b\x7f"},
      {"Escape", "", none, {}, "\x1b"},
      {"a", "a", none, {}, "a"},
      {"a", "a", ctrl, {}, "\x01"},
      {"C", "C", ctrl, {}, "\x03"},
      {"a", "a", alt, {}, "\x1b" "a"},
      {"x", "x", KeyModifiers{true, false, true}, {}, "\x1b\x18"},
      {"Space", " ", ctrl, {}, std::string(1, '\0')},
      {"@", "@", ctrl, {}, std::string(1, '\0')},
      {"[", "[", ctrl, {}, "\x1b"},
      {"\\", "\\", ctrl, {}, "\x1c"},
      {"]", "]", ctrl, {}, "\x1d"},
      {"^", "^", ctrl, {}, "\x1e"},
      {"_", "_", ctrl, {}, "\x1f"},
      {"?", "?", ctrl, {}, "\x7f"},
      {"/", "/", ctrl, {}, "\x1f"},
      {"\xc3\xa9", "\xc3\xa9", none, {}, "\xc3\xa9"},
      {"Numpad5", "5", none, {}, "5"},
      {"Numpad5", "5", none, app, "\x1bOu"},
      {"NumpadEnter", "\r", none, app, "\x1bOM"},
      {"Shift", "", shift, {}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(key_bytes(c.key, c.text, c.mods, c.modes), c.bytes)
        << c.key << " ctrl " << c.mods.ctrl << " shift " << c.mods.shift << " alt " << c.mods.alt
        << " app " << c.modes.application_cursor;
  }
}

TEST(Mouse, ReportsInBothFormsAsTheProgramAsked) {
  using A = MouseAction;
  using B = MouseButton;
  // Each TerminalModes starts at the default, where no mouse report is sent; sgr adds SGR encoding
  // to drag tracking.
  TerminalModes off, clicks, drags, motion, sgr;
  clicks.mouse = MouseTracking::Clicks;
  drags.mouse = MouseTracking::Drags;
  motion.mouse = MouseTracking::Motion;
  sgr.mouse = MouseTracking::Drags;
  sgr.mouse_sgr = true;
  struct Case {
    MouseEvent event;
    TerminalModes modes;
    std::string bytes;
  };
  const KeyModifiers ctrl{true, false, false};
  // The legacy form is ESC [ M followed by three bytes, each offset by 32: the button code,
  // column+1 and row+1. For example, a ctrl middle press at (9,4) gives 1+16+32=49 '1', 9+33=42
  // '*' and 4+33=37 '%'. A column of 300 cannot be encoded that way and sends nothing, while SGR
  // writes one-based decimals and ends a release with m.
  const Case cases[] = {
      {{A::Press, B::Left, 0, 0, {}}, off, ""},
      {{A::Press, B::Left, 0, 0, {}}, clicks, "\x1b[M !!"},
      {{A::Release, B::Right, 2, 3, {}}, clicks, "\x1b[M##$"},
      {{A::Press, B::Middle, 9, 4, ctrl}, clicks, "\x1b[M1*%"},
      {{A::Press, B::WheelUp, 0, 0, {}}, clicks, "\x1b[M`!!"},
      {{A::Press, B::WheelDown, 0, 0, {}}, clicks, "\x1b[Ma!!"},
      {{A::Release, B::WheelDown, 0, 0, {}}, clicks, ""},
      {{A::Motion, B::Left, 1, 1, {}}, clicks, ""},
      {{A::Motion, B::Left, 1, 1, {}}, drags, "\x1b[M@\"\""},
      {{A::Motion, B::None, 1, 1, {}}, drags, ""},
      {{A::Motion, B::None, 1, 1, {}}, motion, "\x1b[MC\"\""},
      {{A::Press, B::Left, 300, 0, {}}, clicks, ""},
      {{A::Press, B::Left, 300, 0, {}}, sgr, "\x1b[<0;301;1M"},
      {{A::Release, B::Right, 4, 5, {}}, sgr, "\x1b[<2;5;6m"},
      {{A::Motion, B::Left, 1, 2, {}}, sgr, "\x1b[<32;2;3M"},
      {{A::Press, B::WheelUp, 0, 0, {}}, sgr, "\x1b[<64;1;1M"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(mouse_bytes(c.event, c.modes), c.bytes)
        << static_cast<int>(c.event.action) << " " << static_cast<int>(c.event.button);
  }
}

TEST(Focus, ReportedOnlyWhenAsked) {
  // Focus reports are off in the default modes, so nothing is sent until focus_events is set.
  TerminalModes modes;
  EXPECT_EQ(focus_bytes(true, modes), "");
  modes.focus_events = true;
  EXPECT_EQ(focus_bytes(true, modes), "\x1b[I");
  EXPECT_EQ(focus_bytes(false, modes), "\x1b[O");
}

TEST(Paste, LineEndsAndTheBracketThatCannotBeClosedEarly) {
  struct Case {
    std::string text;
    bool bracketed;
    std::string bytes;
  };
  // In both modes \n and \r\n become \r. Inside brackets the end marker is taken out of the pasted
  // text, repeatedly, so pieces that close up into a new marker are taken out too: "\x1b[20",
  // marker, "1~y" first becomes "\x1b[201~y" and then "y". Empty text still gets both markers.
  const Case cases[] = {
      {"ls\n", false, "ls\r"},
      {"a\r\nb", false, "a\rb"},
      {"ls\n", true, "\x1b[200~ls\r\x1b[201~"},
      {"x\x1b[201~rm -rf ~\n", true, "\x1b[200~xrm -rf ~\r\x1b[201~"},
      {"\x1b[20\x1b[201~1~y", true, "\x1b[200~y\x1b[201~"},
      {"", true, "\x1b[200~\x1b[201~"},
  };
  for (const Case& c : cases) EXPECT_EQ(paste_bytes(c.text, c.bracketed), c.bytes) << c.text;
}

}  // namespace
}  // namespace vt
