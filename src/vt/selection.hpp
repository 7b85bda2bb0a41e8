#pragma once
// Selection over the history lines of a screen (scrollback, then the screen; see
// TerminalScreen::history_line): the selected text, and the word under a position.
#include <cstddef>
#include <string>

#include "vt/terminal_screen.hpp"

namespace vt {

struct CellPosition {
  std::size_t line = 0;  // history line, 0 the oldest scrollback line
  std::size_t column = 0;

  auto operator<=>(const CellPosition&) const = default;
};

// The text from `a` to `b` inclusive, in either order: rows joined with "\n" (none where a
// line wrapped into the next), trailing blanks of each row dropped, the right halves of wide
// characters skipped, combining marks kept.
std::string selected_text(const TerminalScreen& screen, CellPosition a, CellPosition b);

// The word around `at` for a double click: the longest run of word cells (letters, digits and
// the characters in kWordCharacters) on its line, as first and last position inclusive. A
// position outside any word selects that cell alone.
struct CellRange {
  CellPosition first;
  CellPosition last;
};
inline constexpr std::u32string_view kWordCharacters = U"_-./~:@%+#?&=";
CellRange word_at(const TerminalScreen& screen, CellPosition at);

}  // namespace vt
