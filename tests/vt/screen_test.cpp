// The grid model: scrollback, resizing and the copy a view draws.
#include <gtest/gtest.h>

#include <string>

#include "vt_test_support.hpp"

namespace vt {
namespace {

using testing::bytes_of;
using testing::feed;
using testing::row_trimmed;

// Joins the cells' characters as UTF-8 and cuts trailing spaces; for an all-blank line
// find_last_not_of gives npos, and npos + 1 wraps to 0, which erases everything.
std::string line_text(const ScreenLine& line) {
  std::string out;
  for (const TerminalCell& c : line.cells) out += testing::utf8(c.character);
  out.erase(out.find_last_not_of(' ') + 1);
  return out;
}

// Joins the numbers with CRLF and no newline after the last, so the cursor ends on the last line
// written.
std::string numbered(int from, int to) {
  std::string out;
  for (int i = from; i <= to; ++i) out += std::to_string(i) + (i < to ? "\r\n" : "");
  return out;
}

TEST(Scrollback, KeepsLinesLeavingTheTopUpToTheLimit) {
  TerminalScreen s(10, 3, 4);
  feed(s, numbered(1, 10));
  ASSERT_EQ(s.scrollback().size(), 4u);
  EXPECT_EQ(line_text(s.scrollback().line(0)), "4");
  EXPECT_EQ(line_text(s.scrollback().line(3)), "7");
  EXPECT_EQ(row_trimmed(s, 0), "8");
  ASSERT_EQ(s.history_size(), 7u);
  EXPECT_EQ(line_text(s.history_line(4)), "8");
  // Lowering the limit drops the oldest lines and keeps 6 and 7; one more line then pushes 6 out.
  s.set_scrollback_limit(2);
  ASSERT_EQ(s.scrollback().size(), 2u);
  EXPECT_EQ(line_text(s.scrollback().line(0)), "6");
  feed(s, "\r\n11");
  EXPECT_EQ(line_text(s.scrollback().line(0)), "7");
  EXPECT_EQ(line_text(s.scrollback().line(1)), "8");
}

TEST(Scrollback, NothingFromRegionsTheAlternateScreenOrDeletedLines) {
  struct Case {
    const char* name;
    std::string input;
  };
  const Case cases[] = {
      {"region", "\x1b[1;2r" + numbered(1, 10)},
      {"alternate screen", "\x1b[?1049h" + numbered(1, 10)},
      {"delete line at the top", "a\x1b[H\x1b[M\x1b[M"},
      {"limit 0", ""},
  };
  for (const Case& c : cases) {
    // The "limit 0" case picks a limit of 0 by its name and, having empty input, falls back to ten
    // numbered lines.
    TerminalScreen s(10, 3, std::string(c.name) == "limit 0" ? 0 : 100);
    feed(s, c.input.empty() ? numbered(1, 10) : c.input);
    EXPECT_EQ(s.scrollback().size(), 0u) << c.name;
  }
}

TEST(Scrollback, GrowsWithWhatWasWrittenAndEraseThreeClearsIt) {
  TerminalScreen s(80, 24);
  EXPECT_EQ(s.scrollback().size(), 0u);
  feed(s, numbered(1, 30));
  // Thirty lines on 24 rows scroll six off the top; ESC [3J then empties scrollback but leaves the
  // screen as it was.
  EXPECT_EQ(s.scrollback().size(), 6u);
  feed(s, "\x1b[3J");
  EXPECT_EQ(s.scrollback().size(), 0u);
  EXPECT_EQ(row_trimmed(s, 0), "7");
}

TEST(ScreenCopy, ScrolledBackViewShowsHistoryAndHidesTheCursor) {
  TerminalScreen s(10, 3);
  feed(s, numbered(1, 6));  // history 1 2 3, screen 4 5 6
  ScreenCopy copy;
  s.copy_to(copy);
  EXPECT_EQ(copy.cursor_row, 2u);
  EXPECT_TRUE(copy.cursor_shown);
  EXPECT_EQ(copy.row(0)[0].character, U'4');
  // An offset of 2 shifts the view up two lines: row 0 shows history line "2" and row 2 shows
  // screen row "4", and the cursor is hidden while scrolled back.
  s.copy_to(copy, 2);
  EXPECT_EQ(copy.scrollback_offset, 2u);
  EXPECT_EQ(copy.row(0)[0].character, U'2');
  EXPECT_EQ(copy.row(2)[0].character, U'4');
  EXPECT_FALSE(copy.cursor_shown);
  s.copy_to(copy, 99);  // clamped to the history there is
  EXPECT_EQ(copy.scrollback_offset, 3u);
  EXPECT_EQ(copy.row(0)[0].character, U'1');
  // Lines written at another width are cut or padded to the current one.
  s.resize(4, 3);
  s.copy_to(copy, 3);
  // Four columns by three rows gives 12 cells, with history lines cut to the new width.
  EXPECT_EQ(copy.cells.size(), 12u);
}

TEST(Resize, CutsPadsAndKeepsTheCursorInside) {
  TerminalScreen s(10, 5);
  feed(s, "abcdefghij\x1b[3;9H");
  // Column 8 is clamped to the last column, 3, and the row stays at 2.
  s.resize(4, 5);
  EXPECT_EQ(row_trimmed(s, 0), "abcd");
  EXPECT_EQ(s.cursor_column(), 3u);
  EXPECT_EQ(s.cursor_row(), 2u);
  s.resize(12, 5);
  EXPECT_EQ(s.row(0).size(), 12u);
  EXPECT_EQ(row_trimmed(s, 0), "abcd");
  // From column 3 the first tab stops at 8, and with no stop left the second goes to the last
  // column, 11.
  feed(s, "\t\tx");  // tab stops cover the new columns
  EXPECT_EQ(s.row(2)[11].character, U'x');
  // A zero width or height is raised to 1.
  s.resize(0, 0);
  EXPECT_EQ(s.width(), 1u);
  EXPECT_EQ(s.height(), 1u);
}

TEST(Resize, ShorterScreenKeepsTheCursorLineAndTallerTakesHistoryBack) {
  TerminalScreen s(10, 5);
  feed(s, numbered(1, 5));  // cursor on the last row
  s.resize(10, 3);
  EXPECT_EQ(row_trimmed(s, 0), "3");
  EXPECT_EQ(row_trimmed(s, 2), "5");
  EXPECT_EQ(s.cursor_row(), 2u);
  EXPECT_EQ(s.scrollback().size(), 2u);
  s.resize(10, 6);
  EXPECT_EQ(row_trimmed(s, 0), "1");
  EXPECT_EQ(row_trimmed(s, 4), "5");
  EXPECT_EQ(row_trimmed(s, 5), "");
  EXPECT_EQ(s.cursor_row(), 4u);
  EXPECT_EQ(s.scrollback().size(), 0u);
  // With the cursor high up, blank rows below it go first.
  TerminalScreen t(10, 5);
  feed(t, "top");
  // With the cursor on row 0, blank rows below it are removed first, so nothing goes to
  // scrollback.
  t.resize(10, 2);
  EXPECT_EQ(row_trimmed(t, 0), "top");
  EXPECT_EQ(t.scrollback().size(), 0u);
}

TEST(Resize, ResetsTheRegionAndKeepsBothScreens) {
  TerminalScreen s(10, 5);
  feed(s, "main\x1b[?1049h\x1b[2;4ralt\x1b[5;1H");
  // The resize on the alternate screen resets the region to rows 0 to 3 and clamps cursor row 4 to
  // 2; leaving 1049 afterwards brings back the main text and the cursor saved at (0,4).
  s.resize(8, 3);
  EXPECT_EQ(s.scroll_top(), 0u);
  EXPECT_EQ(s.scroll_bottom(), 3u);
  EXPECT_EQ(s.cursor_row(), 2u);
  feed(s, "\x1b[?1049l");
  EXPECT_EQ(row_trimmed(s, 0), "main");
  EXPECT_EQ(s.cursor_row(), 0u);
  EXPECT_EQ(s.cursor_column(), 4u);
}

TEST(Resize, CuttingAWideCharacterInHalfBlanksIt) {
  TerminalScreen s(4, 1);
  feed(s, "ab\xe4\xb8\xad");
  // The wide character fills columns 2 and 3, and cutting the width to 3 leaves only its first
  // half, which becomes a blank cell.
  s.resize(3, 1);
  EXPECT_EQ(s.row(0)[2], kBlankCell);
}

}  // namespace
}  // namespace vt
