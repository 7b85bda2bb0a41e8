/*
 * Implements the screen's grid operations: printing with wide characters and combining marks,
 * scrolling inside the scroll region, erasing, cursor motion and tab stops, plus read access for
 * views and selection. Every edit goes through lines(), which picks the main or alternate grid, so
 * the same code serves both. Overwriting either half of a wide character blanks the other half,
 * and erased cells take the pen's colours through blank(). Only lines scrolled off the whole main
 * screen reach the scrollback.
 */
#include "vt/terminal_screen.hpp"

#include <algorithm>

#include "vt/cell_fill.hpp"
#include "vt/char_width.hpp"
#include "vt/dec_graphics.hpp"

namespace vt {

// scroll_bottom_ can be initialised from height_ because height_ is declared before it; the
// alternate grid starts as a copy of the blank main grid.
TerminalScreen::TerminalScreen(std::size_t columns, std::size_t rows, std::size_t scrollback_limit)
    : scrollback_(scrollback_limit),
      width_(std::clamp<std::size_t>(columns, 1, kMaxScreenDimension)),
      height_(std::clamp<std::size_t>(rows, 1, kMaxScreenDimension)),
      scroll_bottom_(height_) {
  main_lines_.all().resize(height_);
  for (ScreenLine& line : main_lines_.all()) line.cells.assign(width_, kBlankCell);
  alt_lines_ = main_lines_;
  reset_tab_stops(0);
}

std::string TerminalScreen::take_replies() {
  std::string out;
  out.swap(replies_);
  return out;
}

const ScreenLine& TerminalScreen::history_line(std::size_t i) const {
  std::size_t saved = scrollback_.size();
  // Requires i < history_size(). For example, with 3 scrollback lines, i = 5 is screen row 2.
  return i < saved ? scrollback_.line(i) : lines()[i - saved];
}

std::vector<std::vector<TerminalCell>> TerminalScreen::rows() const {
  std::vector<std::vector<TerminalCell>> out;
  out.reserve(height_);
  for (std::size_t r = 0; r < height_; ++r) out.push_back(lines()[r].cells);
  return out;
}

void TerminalScreen::copy_to(ScreenCopy& out, std::size_t scrollback_offset) const {
  // The alternate screen has no history of its own: a view over it always shows it live.
  std::size_t offset = alternate_ ? 0 : std::min(scrollback_offset, scrollback_.size());
  out.width = width_;
  out.height = height_;
  out.scrollback_offset = offset;
  out.cursor_row = cursor_row_ + offset;
  out.cursor_column = cursor_column_;
  out.cursor_shown = modes_.cursor_visible && out.cursor_row < height_;
  out.cursor_shape = modes_.cursor_shape;
  out.cells.resize(width_ * height_);
  // offset is at most the scrollback size, so the first copied line is an index in the history,
  // and the last one, at first + height - 1, is at most the bottom screen row.
  std::size_t first = scrollback_.size() - offset;
  for (std::size_t r = 0; r < height_; ++r) {
    const auto& cells = history_line(first + r).cells;
    TerminalCell* dst = out.cells.data() + r * width_;
    std::size_t n = std::min(cells.size(), width_);
    std::copy_n(cells.begin(), n, dst);
    // Scrollback lines keep their old width: narrower ones are padded with blanks here and wider
    // ones are cut.
    fill_cells(dst + n, width_ - n, kBlankCell);
  }
}

void TerminalScreen::blank_line(ScreenLine& line) {
  line.cells.resize(width_);
  fill_cells(line.cells.data(), width_, blank());
  line.wrapped = false;
}

void TerminalScreen::blank_cells(std::size_t row, std::size_t from, std::size_t to) {
  if (from >= to) return;
  TerminalCell* cells = row_cells(row);
  // Half of a wide character left outside the range loses its other half too.
  if (cells[from].has(attr::kWideContinuation) && from > 0) --from;
  if (cells[to - 1].has(attr::kWide) && to < width_) ++to;
  fill_cells(cells + from, to - from, blank());
}

// ---- Printing.

void TerminalScreen::refresh_print_path() {
  // The fast ASCII path in print_ascii also needs autowrap, which is checked at each call rather
  // than stored here.
  plain_print_ = !modes_.insert && charsets_[active_charset_] == Charset::Ascii;
}

void TerminalScreen::print_slow(char32_t c) {
  // DEC graphics substitution applies only to 7-bit characters.
  if (c < 0x80 && charsets_[active_charset_] == Charset::DecGraphics) c = dec_graphics(c);
  int w = char_width(c);
  if (w == 0) {
    combine(c);
    return;
  }
  auto width = static_cast<std::size_t>(w);
  if (wrap_pending_ && modes_.autowrap) wrap_now();
  if (cursor_column_ + width > width_) {
    // A wide character does not fit in the last column: it goes to the next line, or, with
    // autowrap off, as far right as it fits.
    if (width > width_) return;
    if (modes_.autowrap) {
      // The leftover cell is blanked and the character moves on. For example, at column 79 of 80,
      // column 79 is blanked and the character lands in columns 0 and 1 of the next row.
      blank_cells(cursor_row_, cursor_column_, width_);
      wrap_now();
    } else {
      cursor_column_ = width_ - width;
    }
  }
  TerminalCell* cells = row_cells(cursor_row_);
  if (modes_.insert) {
    TerminalCell* at = cells + cursor_column_;
    // Insert mode shifts the row right by the character's width, and a wide character cut in half
    // at the right edge is blanked.
    std::copy_backward(at, cells + width_ - width, cells + width_);
    if (cells[width_ - 1].has(attr::kWide)) cells[width_ - 1] = blank();
  }
  // Both cells the new character covers may hold halves of older wide characters, whose other
  // halves must go.
  break_wide_at(cells, cursor_column_);
  if (width == 2) break_wide_at(cells, cursor_column_ + 1);
  TerminalCell cell = pen_;
  cell.character = c;
  if (width == 2) {
    cell.attributes |= attr::kWide;
    TerminalCell rest = pen_;
    rest.character = 0;
    rest.attributes |= attr::kWideContinuation;
    cells[cursor_column_ + 1] = rest;
  }
  cells[cursor_column_] = cell;
  last_printed_ = c;
  cursor_column_ += width;
  // The cursor never passes the last column. Without autowrap, no wrap is pending, and later
  // characters overwrite the last column.
  if (cursor_column_ >= width_) {
    cursor_column_ = width_ - 1;
    wrap_pending_ = modes_.autowrap;
  }
}

// A combining mark joins the character last printed: the cell left of the cursor, or the
// cursor's own cell while a wrap is pending.
void TerminalScreen::combine(char32_t mark) {
  std::size_t column = cursor_column_;
  if (!wrap_pending_) {
    // At column 0 with no pending wrap there is no earlier character on the row, and the mark is
    // dropped.
    if (column == 0) return;
    --column;
  }
  TerminalCell* cells = row_cells(cursor_row_);
  // A mark aimed at a right half goes to its left half. Only the first mark in the Basic
  // Multilingual Plane is kept.
  if (cells[column].has(attr::kWideContinuation) && column > 0) --column;
  if (cells[column].combining == 0 && mark <= 0xFFFF) {
    cells[column].combining = static_cast<char16_t>(mark);
  }
}

void TerminalScreen::repeat_last(std::size_t n) {
  if (last_printed_ == 0) return;
  // print(last_printed_) rewrites the same character, so anything beyond a screenful only repeats
  // writes already made.
  n = std::min(n, width_ * height_);  // more than a screenful changes nothing further
  for (std::size_t i = 0; i < n; ++i) print(last_printed_);
}

// ---- Scrolling.

void TerminalScreen::scroll_region_up(std::size_t top, std::size_t n, bool to_history) {
  auto& ls = lines();
  std::size_t bottom = scroll_bottom_;
  if (top >= bottom) return;
  n = std::min(n, bottom - top);
  // Only lines leaving the whole main screen are history; a region's lines are just gone.
  bool keep = to_history && !alternate_ && top == 0 && bottom == height_;
  for (std::size_t i = 0; i < n; ++i) {
    ScreenLine& gone = ls[top + i];
    if (keep) scrollback_.push(gone);
    // push leaves in gone a buffer to reuse, possibly empty, and blank_line resizes it back to
    // width_.
    blank_line(gone);
  }
  ls.rotate(top, top + n, bottom);
}

void TerminalScreen::scroll_region_down(std::size_t top, std::size_t n) {
  auto& ls = lines();
  std::size_t bottom = scroll_bottom_;
  if (top >= bottom) return;
  n = std::min(n, bottom - top);
  ls.rotate(top, bottom - n, bottom);
  for (std::size_t i = 0; i < n; ++i) blank_line(ls[top + i]);
}

void TerminalScreen::scroll_up(std::size_t n) { scroll_region_up(scroll_top_, n, true); }
void TerminalScreen::scroll_down(std::size_t n) { scroll_region_down(scroll_top_, n); }

void TerminalScreen::reverse_index() {
  // At the region's top the region scrolls down. Above the region the cursor moves up, stopping at
  // row 0, where nothing happens.
  if (cursor_row_ == scroll_top_) {
    scroll_region_down(scroll_top_, 1);
  } else if (cursor_row_ > 0) {
    --cursor_row_;
  }
  wrap_pending_ = false;
}

// Insert and delete of lines act only with the cursor inside the scroll region, from the
// cursor's row to the region's bottom, and return the carriage.
void TerminalScreen::insert_lines(std::size_t n) {
  // For example, with a region of rows 2..9 and the cursor on row 1, nothing happens.
  if (cursor_row_ < scroll_top_ || cursor_row_ >= scroll_bottom_) return;
  scroll_region_down(cursor_row_, n);
  set_cursor_column(0);
}

void TerminalScreen::delete_lines(std::size_t n) {
  if (cursor_row_ < scroll_top_ || cursor_row_ >= scroll_bottom_) return;
  // Lines deleted inside the screen are not history, even from the top row.
  scroll_region_up(cursor_row_, n, false);
  set_cursor_column(0);
}

// ---- Characters within the cursor's row.

void TerminalScreen::insert_characters(std::size_t n) {
  TerminalCell* cells = row_cells(cursor_row_);
  std::size_t at = cursor_column_;
  // n is clamped to the cells from the cursor to the right edge.
  n = std::min(n, width_ - at);
  break_wide_at(cells, at);
  std::copy_backward(cells + at, cells + width_ - n, cells + width_);
  if (cells[width_ - 1].has(attr::kWide)) cells[width_ - 1] = blank();
  fill_cells(cells + at, n, blank());
  wrap_pending_ = false;
}

void TerminalScreen::delete_characters(std::size_t n) {
  TerminalCell* cells = row_cells(cursor_row_);
  std::size_t at = cursor_column_;
  n = std::min(n, width_ - at);
  break_wide_at(cells, at);
  // The cell at at + n moves to at; if it is half of a wide character, its other half would end up
  // split from it.
  if (at + n < width_) break_wide_at(cells, at + n);
  std::copy(cells + at + n, cells + width_, cells + at);
  fill_cells(cells + width_ - n, n, blank());
  wrap_pending_ = false;
}

void TerminalScreen::erase_characters(std::size_t n) {
  blank_cells(cursor_row_, cursor_column_, cursor_column_ + std::min(n, width_ - cursor_column_));
  wrap_pending_ = false;
}

void TerminalScreen::erase_in_line(unsigned selector) {
  switch (selector) {
    case 0:
      blank_cells(cursor_row_, cursor_column_, width_);
      // Erasing to the end of the line means the text no longer runs into the next line.
      lines()[cursor_row_].wrapped = false;
      break;
    case 1:
      blank_cells(cursor_row_, 0, cursor_column_ + 1);
      break;
    case 2:
      blank_line(lines()[cursor_row_]);
      break;
    default:
      return;
  }
  wrap_pending_ = false;
}

void TerminalScreen::erase_in_display(unsigned selector) {
  auto& ls = lines();
  switch (selector) {
    case 0:
      erase_in_line(0);
      for (std::size_t r = cursor_row_ + 1; r < height_; ++r) blank_line(ls[r]);
      break;
    case 1:
      for (std::size_t r = 0; r < cursor_row_; ++r) blank_line(ls[r]);
      erase_in_line(1);
      break;
    case 2:
      for (ScreenLine& line : ls.all()) blank_line(line);
      break;
    case 3:
      // Mode 3 clears only the scrollback; the screen is untouched.
      scrollback_.clear();
      break;
    default:
      return;
  }
  wrap_pending_ = false;
}

void TerminalScreen::fill_with_e() {
  TerminalCell e;
  e.character = U'E';
  for (ScreenLine& line : lines().all()) {
    fill_cells(line.cells.data(), width_, e);
    line.wrapped = false;
  }
  // DECALN also resets the scroll region and homes the cursor.
  scroll_top_ = 0;
  scroll_bottom_ = height_;
  move_to(0, 0);
}

// ---- Cursor.

void TerminalScreen::backspace() {
  if (wrap_pending_) {
    wrap_pending_ = false;  // the cursor already stands on the last column
  }
  // With a wrap pending at column 79 of 80, backspace lands on column 78.
  if (cursor_column_ > 0) --cursor_column_;
}

void TerminalScreen::move_to(std::size_t row, std::size_t column) {
  if (modes_.origin) {
    // For example, with a region of rows 5..19 and row 30, the cursor goes to row 19.
    row = std::min(scroll_top_ + row, scroll_bottom_ - 1);
  }
  set_cursor_row(row);
  set_cursor_column(column);
}

// Up and down stop at the scroll region's edge when they start inside it.
void TerminalScreen::cursor_up(std::size_t n) {
  // For example, with the region's top at 4 and the cursor on row 6, cursor_up(10) stops at row 4;
  // from row 2, above the region, it can reach row 0.
  std::size_t limit = cursor_row_ >= scroll_top_ ? scroll_top_ : 0;
  set_cursor_row(cursor_row_ - std::min(n, cursor_row_ - limit));
}

void TerminalScreen::cursor_down(std::size_t n) {
  // Below the region the limit is the screen's last row.
  std::size_t limit = cursor_row_ < scroll_bottom_ ? scroll_bottom_ - 1 : height_ - 1;
  set_cursor_row(cursor_row_ + std::min(n, limit - cursor_row_));
}

void TerminalScreen::set_scroll_region(std::size_t top, std::size_t bottom) {
  // Converts 1-based inclusive bounds to a 0-based top and an exclusive bottom. For example, 2;5
  // gives t = 1 and b = 5, rows 1 to 4.
  std::size_t t = top == 0 ? 0 : top - 1;
  std::size_t b = bottom == 0 ? height_ : std::min(bottom, height_);
  if (t + 1 >= b) return;  // a region needs at least two rows
  scroll_top_ = t;
  scroll_bottom_ = b;
  move_to(0, 0);
}

void TerminalScreen::save_cursor() {
  // Each screen has its own saved cursor, chosen by the screen shown when the call is made.
  SavedCursor& s = alternate_ ? saved_alt_ : saved_main_;
  s = {cursor_row_, cursor_column_, wrap_pending_, modes_.origin, pen_, charsets_, active_charset_};
}

void TerminalScreen::restore_cursor() {
  const SavedCursor& s = alternate_ ? saved_alt_ : saved_main_;
  modes_.origin = s.origin;
  pen_ = s.pen;
  charsets_ = s.charsets;
  active_charset_ = s.active_charset;
  refresh_print_path();
  set_cursor_row(s.row);
  set_cursor_column(s.column);
  // A saved pending wrap is restored only if autowrap is on and the cursor is still on the last
  // column after clamping.
  wrap_pending_ = s.wrap_pending && modes_.autowrap && cursor_column_ == width_ - 1;
}

// ---- Tabs.

void TerminalScreen::reset_tab_stops(std::size_t from) {
  tab_stops_.resize(width_);
  // Columns below from keep their stops, so resize preserves stops in the columns both widths
  // share. The defaults are 8, 16, 24 and so on.
  for (std::size_t c = from; c < width_; ++c) tab_stops_[c] = c % 8 == 0 && c != 0;
}

void TerminalScreen::tab_forward(std::size_t n) {
  std::size_t c = cursor_column_;
  // With no stop ahead, the cursor stops at the last column.
  while (n > 0 && c + 1 < width_) {
    ++c;
    if (tab_stops_[c]) --n;
  }
  cursor_column_ = c;
  wrap_pending_ = false;
}

void TerminalScreen::tab_backward(std::size_t n) {
  std::size_t c = cursor_column_;
  while (n > 0 && c > 0) {
    --c;
    if (tab_stops_[c]) --n;
  }
  cursor_column_ = c;
  wrap_pending_ = false;
}

void TerminalScreen::set_tab_stop() { tab_stops_[cursor_column_] = 1; }

void TerminalScreen::clear_tab_stop(bool all) {
  if (all) {
    std::fill(tab_stops_.begin(), tab_stops_.end(), std::uint8_t{0});
  } else {
    tab_stops_[cursor_column_] = 0;
  }
}

}  // namespace vt
