// Control functions, each a row of input and the screen it must leave, fed whole and split at
// every byte position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vt_test_support.hpp"

namespace vt {
namespace {

using testing::bytes_of;
using testing::row_trimmed;
using testing::same_screen;

// One table row gives a screen size, the input bytes, the trimmed text of every row, the
// zero-based final cursor position and the replies the screen should queue; rows must hold exactly
// height entries, which is checked before the case runs.
struct Case {
  const char* name;
  std::size_t width;
  std::size_t height;
  std::string input;
  std::vector<std::string> rows;  // every row, trailing blanks dropped
  std::size_t cursor_row;
  std::size_t cursor_column;
  std::string replies = "";
};

const std::string kFive = "1\r\n2\r\n3\r\n4\r\n5";
// Fills five rows with five 'a' each, then CUP 3;3 leaves the cursor at zero-based row 2, column
// 2.
const std::string kFull = "aaaaa\r\naaaaa\r\naaaaa\r\naaaaa\r\naaaaa\x1b[3;3H";

// Escape sequences use one-based positions and the table uses zero-based ones. For example, in the
// clamp case CUP 3;3 goes to (2,2), 2A goes to row 0 and writes a at column 2, 5B clamps to row 4
// and writes b at column 3, 20C clamps to column 9 and writes c, then 99D clamps to column 0, d
// overwrites it there and the cursor ends at column 1.
const Case kCases[] = {
    {"CUP", 10, 5, "\x1b[3;4Hx\x1b[0;0Hy", {"y", "", "   x", "", ""}, 0, 1},
    {"CUU CUD CUF CUB clamp",
     10, 5, "\x1b[3;3H\x1b[2Aa\x1b[5Bb\x1b[20Cc\x1b[99Dd",
     {"  a", "", "", "", "d  b     c"}, 4, 1},
    {"CNL CPL CHA VPA HPA HPR VPR",
     10, 5, "\x1b[2;5H\x1b[Ea\x1b[2Fb\x1b[7Gc\x1b[4dd\x1b[2`e\x1b[3af\x1b[eg",
     {"b     c", "", "a", " e   f d", "      g"}, 4, 7},
    {"origin mode addresses the region and reports from it",
     10, 5, "\x1b[2;4r\x1b[?6h\x1b[1;1Ha\x1b[9;1Hb\x1b[6n",
     {"", "a", "", "b", ""}, 3, 1, "\x1b[3;2R"},
    {"IND at the region's bottom scrolls only the region",
     10, 5, kFive + "\x1b[2;4r\x1b[4;1H\n", {"1", "3", "4", "", "5"}, 3, 0},
    {"RI at the region's top scrolls it down",
     10, 5, kFive + "\x1b[2;4r\x1b[2;1H\x1bM", {"1", "", "2", "3", "5"}, 1, 0},
    {"RI at the screen's top", 10, 3, "a\x1bMb", {" b", "a", ""}, 0, 2},
    {"NEL and IND", 10, 5, "ab\x1b" "Ec\x1b" "Dd", {"ab", "c", " d", "", ""}, 2, 2},
    {"C1 NEL in UTF-8", 10, 5, "ab\xc2\x85" "c", {"ab", "c", "", "", ""}, 1, 1},
    {"SU and SD", 10, 5, kFive + "\x1b[2S\x1b[T", {"", "3", "4", "5", ""}, 4, 1},
    {"IL", 10, 5, kFive + "\x1b[2;3H\x1b[L", {"1", "", "2", "3", "4"}, 1, 0},
    {"DL", 10, 5, kFive + "\x1b[2;3H\x1b[2M", {"1", "4", "5", "", ""}, 1, 0},
    {"IL inside a region", 10, 5, kFive + "\x1b[1;3r\x1b[2;1H\x1b[L", {"1", "", "2", "4", "5"}, 1, 0},
    {"IL below the region does nothing",
     10, 5, kFive + "\x1b[2;3r\x1b[5;2H\x1b[L", {"1", "2", "3", "4", "5"}, 4, 1},
    {"ICH", 10, 1, "abcdef\x1b[1;2H\x1b[2@", {"a  bcdef"}, 0, 1},
    {"ICH pushes cells off the end", 10, 1, "0123456789\x1b[1;1H\x1b[3@", {"   0123456"}, 0, 0},
    {"DCH", 10, 1, "abcdef\x1b[1;2H\x1b[2P", {"adef"}, 0, 1},
    {"ECH", 10, 1, "abcdef\x1b[1;2H\x1b[2X", {"a  def"}, 0, 1},
    {"REP", 10, 1, "ab\x1b[3b", {"abbbb"}, 0, 5},
    {"ED 0", 10, 5, kFull + "\x1b[J", {"aaaaa", "aaaaa", "aa", "", ""}, 2, 2},
    {"ED 1", 10, 5, kFull + "\x1b[1J", {"", "", "   aa", "aaaaa", "aaaaa"}, 2, 2},
    {"ED 2 keeps the cursor", 10, 5, kFull + "\x1b[2J", {"", "", "", "", ""}, 2, 2},
    {"EL 0 1 2", 10, 3, "abcdef\x1b[1;3H\x1b[K\r\nabcdef\x1b[2;3H\x1b[1K\r\nabcdef\x1b[2K",
     {"ab", "   def", ""}, 2, 6},
    {"HT to default stops and the last column", 20, 1, "\tA\tB\tC", {"        A       B  C"}, 0, 19},
    {"TBC 3 then HT goes to the last column", 20, 1, "\x1b[3g\tX", {"                   X"}, 0, 19},
    {"HTS sets a stop", 20, 1, "\x1b[3g\x1b[1;5H\x1bH\r\tX", {"    X"}, 0, 5},
    {"TBC 0 clears one stop", 20, 1, "\x1b[1;9H\x1b[g\r\tX", {"                X"}, 0, 17},
    {"CBT and CHT", 20, 2, "\x1b[1;18H\x1b[2ZX\r\n\x1b[2IY", {"        X", "                Y"}, 1, 17},
    {"DECSC DECRC", 10, 5, "\x1b[2;3H\x1b" "7\x1b[5;5H\x1b" "8x", {"", "  x", "", "", ""}, 1, 3},
    {"CSI s and u", 10, 5, "\x1b[2;3H\x1b[s\x1b[5;5H\x1b[ux", {"", "  x", "", "", ""}, 1, 3},
    {"1049 restores screen and cursor", 10, 2, "main\x1b[?1049halt\x1b[?1049l", {"main", ""}, 0, 4},
    {"1049 shows a clear screen", 10, 2, "main\x1b[?1049h", {"", ""}, 0, 4},
    {"47 keeps the alternate screen's text", 10, 2, "main\x1b[?47hx\x1b[?47l\x1b[?47h",
     {"    x", ""}, 0, 5},
    {"1047 clears it on leaving", 10, 2, "\x1b[?1047hx\x1b[?1047l\x1b[?1047h", {"", ""}, 0, 1},
    {"pending wrap holds the cursor on the last column", 10, 2, "0123456789", {"0123456789", ""}, 0, 9},
    {"the next character wraps", 10, 2, "0123456789X", {"0123456789", "X"}, 1, 1},
    {"CR cancels the wrap", 10, 2, "0123456789\rX", {"X123456789", ""}, 0, 1},
    {"BS from the pending wrap", 10, 2, "0123456789\bX", {"01234567X9", ""}, 0, 9},
    {"autowrap off overwrites the last column", 10, 2, "\x1b[?7l0123456789AB", {"012345678B", ""}, 0, 9},
    {"IRM inserts", 10, 1, "abc\x1b[1;1H\x1b[4hX", {"Xabc"}, 0, 1},
    {"DEC graphics", 10, 1, "\x1b(0lqk\x1b(Bq", {"\u250c\u2500\u2510q"}, 0, 4},
    {"SO and SI switch G1", 10, 1, "\x1b)0a\x0eq\x0fq", {"a\u2500q"}, 0, 3},
    {"RIS", 10, 2, "abc\x1b[2;4r\x1b" "cx", {"x", ""}, 0, 1},
    {"DECALN", 4, 2, "\x1b#8", {"EEEE", "EEEE"}, 0, 0},
    {"wide characters take two cells", 10, 1, "\xe4\xb8\xad" "a", {"\xe4\xb8\xad" "a"}, 0, 3},
    {"a wide character wraps from the last column", 10, 2, "\x1b[1;10H\xe4\xb8\xad", {"", "\xe4\xb8\xad"}, 1, 2},
    {"overwriting half a wide character blanks the rest", 10, 1, "\xe4\xb8\xad\x1b[1;2Hx", {" x"}, 0, 2},
    {"a run ending on half a wide character blanks the rest", 10, 1,
     "a\xe4\xb8\xad" "b\x1b[1;1Hxy", {"xy b"}, 0, 2},
    {"a run over halves of two wide characters blanks both others", 10, 1,
     "\xe4\xb8\xad\xe4\xb8\xad\x1b[1;2Hab", {" ab"}, 0, 3},
    {"combining marks join the cell before", 10, 1, "e\xcc\x81x", {"e\xcc\x81x"}, 0, 2},
    {"DA1 DA2 DSR", 10, 1, "\x1b[c\x1b[>c\x1b[5n\x1b[6n", {""}, 0, 0,
     "\x1b[?62;22c\x1b[>1;10;0c\x1b[0n\x1b[1;1R"},
    {"title and colour queries are never answered", 10, 1, "\x1b]2;x\x07\x1b[21t\x1b]10;?\x07\x1bP$qm\x1b\\",
     {""}, 0, 0, ""},
};

// Checks every expected row by its trimmed text, then the cursor and the queued replies; `where`
// tags each failure message with the run it came from.
void expect_case(const Case& c, TerminalScreen& s, const std::string& where) {
  for (std::size_t r = 0; r < c.rows.size(); ++r) {
    EXPECT_EQ(row_trimmed(s, r), c.rows[r]) << c.name << where << " row " << r;
  }
  EXPECT_EQ(s.cursor_row(), c.cursor_row) << c.name << where;
  EXPECT_EQ(s.cursor_column(), c.cursor_column) << c.name << where;
  EXPECT_EQ(s.take_replies(), c.replies) << c.name << where;
}

// Each input is first fed whole, then fed in two parts split at every byte position; every split
// screen must match the whole-fed one, so state inside a sequence or a UTF-8 character has to
// survive a feed boundary.
TEST(Emulation, EachFunctionWholeAndSplitAtEveryByte) {
  for (const Case& c : kCases) {
    ASSERT_EQ(c.rows.size(), c.height) << c.name;
    TerminalScreen whole(c.width, c.height);
    whole.feed(bytes_of(c.input));
    // The copy is taken straight after feeding and before expect_case reads the replies, and the
    // split runs are compared against it.
    TerminalScreen reference = whole;
    expect_case(c, whole, "");
    // The cut runs from 1 to size minus 1, so neither feed is empty; an input of one byte gets no
    // split runs.
    for (std::size_t cut = 1; cut < c.input.size(); ++cut) {
      TerminalScreen s(c.width, c.height);
      s.feed(bytes_of(std::string_view(c.input).substr(0, cut)));
      s.feed(bytes_of(std::string_view(c.input).substr(cut)));
      ASSERT_TRUE(same_screen(s, reference)) << c.name << " cut at " << cut;
      ASSERT_EQ(s.take_replies(), c.replies) << c.name << " cut at " << cut;
    }
  }
}

// Feeds the input to a fresh screen, 10 by 5 unless given other sizes.
TerminalScreen fed(std::string_view input, std::size_t w = 10, std::size_t h = 5) {
  TerminalScreen s(w, h);
  s.feed(bytes_of(input));
  return s;
}

TEST(Emulation, GraphicRendition) {
  // The colours and attribute bits expected on a cell written after the input; {} stands for the
  // default colour.
  struct Sgr {
    std::string input;
    Color fg;
    Color bg;
    std::uint16_t attributes;
  };
  using namespace attr;
  // The cases show that 22 to 29 clear each attribute, that m and 0m reset everything, that bright
  // colours map past the first eight (102 gives index 10), and that colon forms parse with or
  // without an empty colour-space slot. An incomplete 38;5 is dropped whole, and 4:3 still sets
  // the plain underline bit.
  const Sgr cases[] = {
      {"\x1b[1;2;3;4;5;7;8;9m", {}, {}, kBold | kFaint | kItalic | kUnderline | kBlink | kReverse | kInvisible | kStrikethrough},
      {"\x1b[1;2;3;4;5;7;8;9;22;23;24;25;27;28;29m", {}, {}, 0},
      {"\x1b[1;31;42m\x1b[m", {}, {}, 0},
      {"\x1b[31;42;1m\x1b[0m", {}, {}, 0},
      {"\x1b[31;102m", Color::indexed(1), Color::indexed(10), 0},
      {"\x1b[95;44m\x1b[39m", {}, Color::indexed(4), 0},
      {"\x1b[38;5;196;48;5;21m", Color::indexed(196), Color::indexed(21), 0},
      {"\x1b[38:5:196m", Color::indexed(196), {}, 0},
      {"\x1b[38;2;1;2;3;48;2;4;5;6;1m", Color::rgb(1, 2, 3), Color::rgb(4, 5, 6), kBold},
      {"\x1b[38:2::10:20:30m", Color::rgb(10, 20, 30), {}, 0},
      {"\x1b[38:2:10:20:30m", Color::rgb(10, 20, 30), {}, 0},
      {"\x1b[4:0m", {}, {}, 0},
      {"\x1b[4:3m", {}, {}, kUnderline},
      {"\x1b[38;5m", {}, {}, 0},  // incomplete: nothing, and 5 is not read as blink
      {"\x1b[31m\x1b[49;7m", Color::indexed(1), {}, kReverse},
  };
  for (const Sgr& c : cases) {
    // Appending "x" writes one cell at row 0, column 0 with the pen that the input left.
    TerminalScreen s = fed(c.input + "x");
    const TerminalCell& cell = s.row(0)[0];
    EXPECT_EQ(cell.character, U'x') << c.input;
    EXPECT_EQ(cell.foreground, c.fg) << c.input;
    EXPECT_EQ(cell.background, c.bg) << c.input;
    EXPECT_EQ(cell.attributes, c.attributes) << c.input;
  }
}

TEST(Emulation, ErasingUsesThePenBackgroundOnly) {
  // Bold, underline and background 44 are set before EL; the erased cell takes only the
  // background, index 4, and no attribute bits.
  TerminalScreen s = fed("abc\x1b[1;4;44m\x1b[1;1H\x1b[K");
  const TerminalCell& cell = s.row(0)[0];
  EXPECT_EQ(cell.character, U' ');
  EXPECT_EQ(cell.background, Color::indexed(4));
  EXPECT_EQ(cell.attributes, 0);
}

TEST(Emulation, ModesTheAppReads) {
  // Mouse mode 1002 follows 1000 and wins, which gives Drags; 1006 separately turns on SGR mouse
  // reports.
  TerminalScreen s =
      fed("\x1b[?1h\x1b=\x1b[?25l\x1b[?2004h\x1b[?1004h\x1b[?1000h\x1b[?1002h\x1b[?1006h");
  TerminalModes m = s.modes();
  EXPECT_TRUE(m.application_cursor);
  EXPECT_TRUE(m.application_keypad);
  EXPECT_FALSE(m.cursor_visible);
  EXPECT_TRUE(m.bracketed_paste);
  EXPECT_TRUE(m.focus_events);
  EXPECT_EQ(m.mouse, MouseTracking::Drags);
  EXPECT_TRUE(m.mouse_sgr);
  // After each mode is reset, the modes equal a default TerminalModes; mode 1000 is never reset on
  // its own, yet tracking still compares equal to the default after 1002l.
  s.feed(bytes_of("\x1b[?1l\x1b>\x1b[?25h\x1b[?2004l\x1b[?1004l\x1b[?1002l\x1b[?1006l"));
  EXPECT_EQ(s.modes(), TerminalModes{});
}

TEST(Emulation, CursorShapeFollowsDecscusr) {
  // DECSCUSR 2 or an empty parameter gives a block, 3 or 4 an underline, and 5 or 6 a bar; an
  // unknown value leaves the shape unchanged, the form without the space intermediate is not
  // DECSCUSR, and RIS brings back the block.
  const struct {
    const char* bytes;
    CursorShape shape;
  } cases[] = {
      {"\x1b[5 q", CursorShape::Bar},        {"\x1b[6 q", CursorShape::Bar},
      {"\x1b[3 q", CursorShape::Underline},  {"\x1b[4 q", CursorShape::Underline},
      {"\x1b[5 q\x1b[2 q", CursorShape::Block}, {"\x1b[5 q\x1b[ q", CursorShape::Block},
      {"\x1b[5 q\x1b[9 q", CursorShape::Bar},  // unknown: unchanged
      {"\x1b[5q", CursorShape::Block},        // DECLL, not a shape
      {"\x1b[5 q\x1b" "c", CursorShape::Block},
  };
  for (const auto& c : cases) {
    TerminalScreen s = fed(c.bytes);
    EXPECT_EQ(s.modes().cursor_shape, c.shape) << c.bytes;
    // The shape must reach the ScreenCopy that a view draws as well as the live modes.
    ScreenCopy copy;
    s.copy_to(copy);
    EXPECT_EQ(copy.cursor_shape, c.shape) << c.bytes;
  }
}

TEST(Emulation, SoftResetKeepsTheTextAndResetsModesAndPen) {
  // Before DECSTR the input turns autowrap off, turns on insert and origin, hides the cursor, sets
  // a red pen, selects line drawing for G0 and sets a region of rows 2 to 3.
  TerminalScreen s = fed("ab\x1b[?7l\x1b[4h\x1b[?6h\x1b[?25l\x1b[31m\x1b(0\x1b[2;3r\x1b[!p");
  EXPECT_EQ(row_trimmed(s, 0), "ab");
  EXPECT_TRUE(s.modes().autowrap);
  EXPECT_FALSE(s.modes().insert);
  EXPECT_FALSE(s.modes().origin);
  EXPECT_TRUE(s.modes().cursor_visible);
  EXPECT_EQ(s.pen(), kDefaultPen);
  EXPECT_EQ(s.scroll_top(), 0u);
  // scroll_bottom is one past the last row, so a full-screen region on five rows ends at 5.
  EXPECT_EQ(s.scroll_bottom(), 5u);
  s.feed(bytes_of("\x1b[Hq"));
  // With origin off, home is row 0 again, and with G0 back to ASCII 'q' prints as itself rather
  // than as a line-drawing character.
  EXPECT_EQ(row_trimmed(s, 0), "qb");  // home is the screen's top again, and ASCII
}

TEST(Emulation, FullResetClearsModesButKeepsScrollback) {
  // On a 10 by 2 screen the third line pushes "1" into scrollback; RIS then blanks the screen and
  // resets modes and pen, but that one scrollback line stays.
  TerminalScreen s = fed("1\r\n2\r\n3\x1b[?1h\x1b[?2004h\x1b[44m\x1b" "c", 10, 2);
  EXPECT_EQ(s.modes(), TerminalModes{});
  EXPECT_EQ(s.pen(), kDefaultPen);
  EXPECT_EQ(row_trimmed(s, 0), "");
  EXPECT_EQ(s.scrollback().size(), 1u);
}

}  // namespace
}  // namespace vt
