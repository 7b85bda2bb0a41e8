// Selected text and double-click words, over the scrollback and the screen.
#include "vt/selection.hpp"

#include <gtest/gtest.h>

#include "vt_test_support.hpp"

namespace vt {
namespace {

using testing::feed;

TEST(Selection, TextAcrossHistoryAndScreen) {
  TerminalScreen s(10, 3);
  // History: "one", "two"; screen: "three", "0123456789abc" wrapped onto the next row.
  feed(s, "one  \r\ntwo\r\nthree\r\n0123456789abc");
  ASSERT_EQ(s.scrollback().size(), 2u);
  struct Case {
    CellPosition a;
    CellPosition b;
    std::string text;
  };
  const Case cases[] = {
      {{0, 0}, {0, 9}, "one"},
      {{0, 1}, {1, 1}, "ne\ntw"},
      {{1, 5}, {0, 0}, "one\ntwo"},  // either order
      {{2, 0}, {4, 2}, "three\n0123456789abc"},  // the wrapped line joins without a break
      {{3, 8}, {4, 0}, "89a"},
      {{4, 5}, {9, 9}, ""},  // beyond the end: the rest, clamped
  };
  for (const Case& c : cases) {
    EXPECT_EQ(selected_text(s, c.a, c.b), c.text) << c.a.line << "," << c.a.column;
  }
}

TEST(Selection, WideCharactersAndCombiningMarks) {
  TerminalScreen s(10, 1);
  feed(s, "\xe4\xb8\xad\xe6\x96\x87 e\xcc\x81");
  EXPECT_EQ(selected_text(s, {0, 0}, {0, 9}), "\xe4\xb8\xad\xe6\x96\x87 e\xcc\x81");
  EXPECT_EQ(selected_text(s, {0, 1}, {0, 2}), "\xe6\x96\x87");  // starts on a right half
}

TEST(Selection, WordAtPosition) {
  TerminalScreen s(30, 1);
  feed(s, "ls /usr/lib  foo(bar) x");
  struct Case {
    std::size_t column;
    std::size_t first;
    std::size_t last;
  };
  const Case cases[] = {
      {0, 0, 1}, {5, 3, 10}, {11, 11, 11}, {13, 13, 15}, {17, 17, 19}, {22, 22, 22}, {29, 29, 29},
  };
  for (const Case& c : cases) {
    CellRange r = word_at(s, {0, c.column});
    EXPECT_EQ(r.first.column, c.first) << c.column;
    EXPECT_EQ(r.last.column, c.last) << c.column;
  }
}

}  // namespace
}  // namespace vt
