// Resizing: lines are cut or padded, never reflowed.
#include <algorithm>

#include "vt/terminal_screen.hpp"

namespace vt {
namespace {

bool is_blank(const ScreenLine& line) {
  return std::all_of(line.cells.begin(), line.cells.end(),
                     [](const TerminalCell& c) { return c == kBlankCell; });
}

void set_width(ScreenLine& line, std::size_t columns) {
  // A wide character cut in half by the new right edge goes.
  if (columns < line.cells.size() && line.cells[columns - 1].has(attr::kWide)) {
    line.cells[columns - 1] = kBlankCell;
  }
  line.cells.resize(columns, kBlankCell);
}

}  // namespace

// `cursor_row` is the row to keep on screen: the live cursor for the screen shown, the saved
// one for the other.
void TerminalScreen::resize_lines(ScreenGrid& grid, std::size_t columns, std::size_t rows,
                                  std::size_t& cursor_row, bool keeps_history) {
  std::vector<ScreenLine>& ls = grid.straightened();
  for (ScreenLine& line : ls) set_width(line, columns);
  if (rows < ls.size()) {
    // Blank lines below the cursor go first, then lines from the top (into the history).
    while (ls.size() > rows && ls.size() - 1 > cursor_row && is_blank(ls.back())) ls.pop_back();
    std::size_t drop = ls.size() - std::min(ls.size(), rows);
    for (std::size_t i = 0; i < drop && keeps_history; ++i) scrollback_.push(ls[i]);
    ls.erase(ls.begin(), ls.begin() + static_cast<std::ptrdiff_t>(drop));
    cursor_row -= std::min(cursor_row, drop);
  }
  ScreenLine line;
  while (keeps_history && ls.size() < rows && scrollback_.pop_newest(line)) {
    set_width(line, columns);
    ls.insert(ls.begin(), std::move(line));
    line = ScreenLine{};
    ++cursor_row;
  }
  while (ls.size() < rows) ls.push_back(ScreenLine{std::vector<TerminalCell>(columns, kBlankCell)});
  cursor_row = std::min(cursor_row, rows - 1);
}

void TerminalScreen::resize(std::size_t columns, std::size_t rows) {
  columns = std::clamp<std::size_t>(columns, 1, kMaxScreenDimension);
  rows = std::clamp<std::size_t>(rows, 1, kMaxScreenDimension);
  if (columns == width_ && rows == height_) return;
  std::size_t old_width = width_;
  std::size_t& main_row = alternate_ ? saved_main_.row : cursor_row_;
  std::size_t& alt_row = alternate_ ? cursor_row_ : saved_alt_.row;
  resize_lines(main_lines_, columns, rows, main_row, true);
  resize_lines(alt_lines_, columns, rows, alt_row, false);
  width_ = columns;
  height_ = rows;
  if (columns != old_width) wrap_pending_ = false;
  cursor_column_ = std::min(cursor_column_, columns - 1);
  for (SavedCursor* s : {&saved_main_, &saved_alt_}) {
    s->row = std::min(s->row, rows - 1);
    s->column = std::min(s->column, columns - 1);
  }
  scroll_top_ = 0;
  scroll_bottom_ = rows;
  reset_tab_stops(std::min(old_width, columns));
}

}  // namespace vt
