/*
 * Turns positions in a screen's history lines into text and word ranges. selected_text walks each
 * line from a to b, appends each cell as UTF-8, and joins rows that wrapped. word_at widens from
 * one cell for as long as the neighbouring cells count as word cells.
 */
#include "vt/selection.hpp"

#include <algorithm>
#include <cwctype>
#include <utility>

#include "platform/sys/text.hpp"

namespace vt {
namespace {

void append_cell(std::string& out, const TerminalCell& cell) {
  if (cell.has(attr::kWideContinuation)) return;
  // Character 0, as in a cell printed by the pen without a character, comes out as a space.
  vexa::sys::append_utf8(out, cell.character == 0 ? U' ' : cell.character);
  if (cell.combining != 0) vexa::sys::append_utf8(out, cell.combining);
}

bool is_word_cell(const TerminalCell& cell) {
  char32_t c = cell.character;
  if (cell.has(attr::kWideContinuation)) return true;
  if (c == U' ' || c == 0) return false;
  // Every non-ASCII character counts as part of a word; only ASCII is tested against iswalnum and
  // kWordCharacters.
  if (c >= 0x80) return true;  // letters of other scripts, wide characters
  return std::iswalnum(static_cast<wint_t>(c)) || kWordCharacters.find(c) != std::u32string_view::npos;
}

}  // namespace

std::string selected_text(const TerminalScreen& screen, CellPosition a, CellPosition b) {
  if (b < a) std::swap(a, b);
  std::string out;
  // history_size is at least the screen height of 1 or more, so subtracting 1 cannot underflow; a
  // b beyond the end is clamped.
  std::size_t last_line = std::min(b.line, screen.history_size() - 1);
  for (std::size_t l = a.line; l <= last_line && l < screen.history_size(); ++l) {
    const ScreenLine& line = screen.history_line(l);
    std::size_t from = l == a.line ? a.column : 0;
    std::size_t to = l == b.line ? std::min(b.column + 1, line.cells.size()) : line.cells.size();
    std::string text;
    for (std::size_t c = from; c < to; ++c) append_cell(text, line.cells[c]);
    // A row that wrapped and is taken to its end keeps its trailing blanks and gets no newline.
    // For example, "ab  " wrapped into "cd" gives "ab  cd".
    bool joins_next = line.wrapped && l != b.line && to == line.cells.size();
    if (!joins_next) text.erase(text.find_last_not_of(' ') + 1);
    out += text;
    if (l != last_line && !joins_next) out += '\n';
  }
  return out;
}

CellRange word_at(const TerminalScreen& screen, CellPosition at) {
  if (at.line >= screen.history_size()) return {at, at};
  const auto& cells = screen.history_line(at.line).cells;
  if (at.column >= cells.size() || !is_word_cell(cells[at.column])) return {at, at};
  std::size_t first = at.column;
  std::size_t last = at.column;
  while (first > 0 && is_word_cell(cells[first - 1])) --first;
  while (last + 1 < cells.size() && is_word_cell(cells[last + 1])) ++last;
  return {{at.line, first}, {at.line, last}};
}

}  // namespace vt
