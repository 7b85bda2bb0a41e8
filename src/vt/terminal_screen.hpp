#pragma once
// The emulated display of a shell: the main and alternate grids of cells, the cursor and pen,
// the scroll region, tab stops, character sets, the modes programs set, the scrollback of the
// main grid, and the parser state carried from one chunk of output to the next.
//
// The cursor column is 0..width-1; after the last column is printed a wrap is pending
// (wrap_pending()) and the next printed character wraps first.
//
// Thread: only the UI thread touches a screen; output reaches it as byte chunks (drain.hpp).
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "vt/cell_fill.hpp"
#include "vt/parser.hpp"
#include "vt/screen_grid.hpp"
#include "vt/screen_line.hpp"
#include "vt/scrollback.hpp"
#include "vt/terminal_cell.hpp"
#include "vt/terminal_modes.hpp"

namespace vt {

// A copy of what a view draws, made once per frame. Reusing one copy keeps its buffer.
struct ScreenCopy {
  std::size_t width = 0;
  std::size_t height = 0;
  // How many lines the view is scrolled back (0 shows the live screen).
  std::size_t scrollback_offset = 0;
  // The cursor in copy rows; cursor_shown is false when the program hid it or the view is
  // scrolled back far enough that it is below the copy.
  std::size_t cursor_row = 0;
  std::size_t cursor_column = 0;
  bool cursor_shown = true;
  CursorShape cursor_shape = CursorShape::Block;
  std::vector<TerminalCell> cells;  // row-major, `height` rows of `width` cells

  std::span<const TerminalCell> row(std::size_t r) const {
    return {cells.data() + r * width, width};
  }
};

// Larger dimensions are clamped, so that width * height can neither overflow nor ask for an
// absurd allocation.
inline constexpr std::size_t kMaxScreenDimension = 4096;

// Character sets a G0 or G1 slot may hold.
enum class Charset : std::uint8_t { Ascii, DecGraphics };

class TerminalScreen {
 public:
  // Each dimension below 1 is taken as 1, each above kMaxScreenDimension as that.
  TerminalScreen(std::size_t columns, std::size_t rows,
                 std::size_t scrollback_limit = kDefaultScrollbackLimit);

  // Interprets a chunk of shell output; a chunk may end anywhere.
  void feed(std::span<const std::uint8_t> bytes);

  // Cuts or pads every line; keeps the cursor inside; a shorter main screen pushes its top
  // lines into the scrollback (keeping the cursor's line), a taller one takes them back.
  // Resets the scroll region.
  void resize(std::size_t columns, std::size_t rows);

  // Answers owed to the host (device attributes, status and cursor reports), oldest first;
  // taking them empties the queue. Always fixed texts and numbers, never text from the host.
  std::string take_replies();

  // ---- Reading.
  std::size_t width() const { return width_; }
  std::size_t height() const { return height_; }
  std::size_t cursor_column() const { return cursor_column_; }
  std::size_t cursor_row() const { return cursor_row_; }
  bool wrap_pending() const { return wrap_pending_; }
  const TerminalModes& modes() const { return modes_; }
  bool alternate_screen() const { return alternate_; }
  // The pen printed characters take (character 0).
  const TerminalCell& pen() const { return pen_; }
  std::size_t scroll_top() const { return scroll_top_; }
  std::size_t scroll_bottom() const { return scroll_bottom_; }  // exclusive
  const Parser& parser() const { return parser_; }

  // Row `r` (0 is the top) of the screen shown; valid until the screen next changes.
  std::span<const TerminalCell> row(std::size_t r) const { return lines()[r].cells; }
  bool row_wrapped(std::size_t r) const { return lines()[r].wrapped; }
  std::vector<std::vector<TerminalCell>> rows() const;

  // Scrollback of the main screen, 0 the oldest line. Lines keep the width they had.
  const Scrollback& scrollback() const { return scrollback_; }
  void set_scrollback_limit(std::size_t limit) { scrollback_.set_limit(limit); }
  // History lines: the scrollback then the screen, 0 the oldest scrollback line. Lines of
  // the scrollback may be shorter or longer than `width`.
  std::size_t history_size() const { return scrollback_.size() + height_; }
  const ScreenLine& history_line(std::size_t i) const;

  // The screen as a view scrolled back by `scrollback_offset` lines (clamped to the
  // scrollback's size) would show it.
  void copy_to(ScreenCopy& out, std::size_t scrollback_offset = 0) const;

  // ---- Grid operations (the interpreter's functions are built on these).
  void print(char32_t character);
  void print_ascii(std::span<const std::uint8_t> run);
  void line_feed();  // IND, plus a carriage return in new-line mode
  void index();
  void reverse_index();
  void carriage_return() { set_cursor_column(0); }
  void backspace();
  void tab_forward(std::size_t n);
  void tab_backward(std::size_t n);
  void set_tab_stop();
  void clear_tab_stop(bool all);
  void scroll_up(std::size_t n);
  void scroll_down(std::size_t n);
  void insert_lines(std::size_t n);
  void delete_lines(std::size_t n);
  void insert_characters(std::size_t n);
  void delete_characters(std::size_t n);
  void erase_characters(std::size_t n);
  void repeat_last(std::size_t n);
  // 0: cursor to end, 1: start to cursor, 2: all (3 also clears the scrollback).
  void erase_in_display(unsigned selector);
  void erase_in_line(unsigned selector);
  void fill_with_e();  // DECALN
  // Clamped to the screen; both end a pending wrap.
  void set_cursor_column(std::size_t column);
  void set_cursor_row(std::size_t row);
  // Rows counted from the scroll region's top in origin mode, and kept inside it.
  void move_to(std::size_t row, std::size_t column);
  void cursor_up(std::size_t n);
  void cursor_down(std::size_t n);
  void set_scroll_region(std::size_t top, std::size_t bottom);  // 1-based, 0 = default
  void save_cursor();
  void restore_cursor();
  void designate(int slot, Charset set) { charsets_[slot] = set; refresh_print_path(); }
  void shift_out(int slot) { active_charset_ = slot; refresh_print_path(); }
  void set_mode(std::uint16_t mode, bool dec_private, bool on);
  void set_application_keypad(bool on) { modes_.application_keypad = on; }
  void reset_pen() { pen_ = kDefaultPen; }
  TerminalCell& mutable_pen() { return pen_; }
  void soft_reset();
  void full_reset();
  void reply(std::string_view text) { replies_.append(text); }

  // Interpreter: what the parser calls.
  void execute(std::uint32_t control);
  void dispatch_csi(const CsiSequence& seq);
  void dispatch_esc(std::span<const std::uint8_t> intermediates, std::uint8_t final_byte);
  void select_graphic_rendition(const CsiSequence& seq);

 private:
  struct SavedCursor {
    std::size_t row = 0;
    std::size_t column = 0;
    bool wrap_pending = false;
    bool origin = false;
    TerminalCell pen = kDefaultPen;
    std::array<Charset, 2> charsets{Charset::Ascii, Charset::Ascii};
    int active_charset = 0;
  };

  ScreenGrid& lines() { return alternate_ ? alt_lines_ : main_lines_; }
  const ScreenGrid& lines() const { return alternate_ ? alt_lines_ : main_lines_; }
  TerminalCell* row_cells(std::size_t r) { return lines()[r].cells.data(); }
  TerminalCell blank() const;
  void blank_line(ScreenLine& line);
  void blank_cells(std::size_t row, std::size_t from, std::size_t to);
  void wrap_now();
  void print_slow(char32_t c);
  void combine(char32_t mark);
  void break_wide_at(TerminalCell* cells, std::size_t column);
  void scroll_region_up(std::size_t top, std::size_t n, bool to_history);
  void scroll_region_down(std::size_t top, std::size_t n);
  void enter_alternate(bool clear);
  void leave_alternate();
  void reset_tab_stops(std::size_t from);
  void refresh_print_path();
  void resize_lines(ScreenGrid& grid, std::size_t columns, std::size_t rows,
                    std::size_t& cursor_row, bool keeps_history);

  ScreenGrid main_lines_;
  ScreenGrid alt_lines_;
  Scrollback scrollback_;
  std::size_t width_;
  std::size_t height_;
  std::size_t cursor_column_ = 0;
  std::size_t cursor_row_ = 0;
  bool wrap_pending_ = false;
  bool alternate_ = false;
  // ASCII runs may be written straight into the cells: no insert mode, no graphics set.
  bool plain_print_ = true;
  TerminalCell pen_ = kDefaultPen;
  std::size_t scroll_top_ = 0;
  std::size_t scroll_bottom_;
  TerminalModes modes_;
  std::vector<std::uint8_t> tab_stops_;
  std::array<Charset, 2> charsets_{Charset::Ascii, Charset::Ascii};
  int active_charset_ = 0;
  SavedCursor saved_main_;
  SavedCursor saved_alt_;
  char32_t last_printed_ = 0;
  std::string replies_;
  Parser parser_;
};

// The hot grid operations are inline: the interpreter calls them for every character.

inline void TerminalScreen::set_cursor_column(std::size_t column) {
  cursor_column_ = std::min(column, width_ - 1);
  wrap_pending_ = false;
}

inline void TerminalScreen::set_cursor_row(std::size_t row) {
  cursor_row_ = std::min(row, height_ - 1);
  wrap_pending_ = false;
}

inline void TerminalScreen::index() {
  wrap_pending_ = false;
  if (cursor_row_ + 1 == scroll_bottom_) {
    scroll_region_up(scroll_top_, 1, true);
  } else if (cursor_row_ + 1 < height_) {
    ++cursor_row_;
  }
}

inline void TerminalScreen::line_feed() {
  index();
  wrap_pending_ = false;
  if (modes_.new_line) cursor_column_ = 0;
}

inline void TerminalScreen::wrap_now() {
  lines()[cursor_row_].wrapped = true;
  index();
  cursor_column_ = 0;
  wrap_pending_ = false;
}

inline void TerminalScreen::print(char32_t character) {
  if (character < 0x80 && plain_print_ && modes_.autowrap) {
    const auto byte = static_cast<std::uint8_t>(character);
    print_ascii({&byte, 1});
    return;
  }
  print_slow(character);
}

// Always inline: the parser's ground loop calls it for every run of text, and a call there
// costs as much as writing a short run.
[[gnu::always_inline]] inline void TerminalScreen::print_ascii(
    std::span<const std::uint8_t> run) {
  if (!plain_print_ || !modes_.autowrap) {
    for (std::uint8_t b : run) print_slow(b);
    return;
  }
  const std::uint8_t* p = run.data();
  std::size_t left = run.size();
  if (left == 0) return;
  last_printed_ = p[left - 1];
  while (left != 0) {
    if (wrap_pending_) wrap_now();
    std::size_t n = std::min(left, width_ - cursor_column_);
    TerminalCell* cells = row_cells(cursor_row_);
    // A wide character half overwritten at either end of the run loses its other half. One
    // test for both ends: it almost never holds, where a flag per line holds for every line
    // with a wide character in it.
    if ((cells[cursor_column_].attributes | cells[cursor_column_ + n - 1].attributes) &
        (attr::kWide | attr::kWideContinuation)) [[unlikely]] {
      break_wide_at(cells, cursor_column_);
      break_wide_at(cells, cursor_column_ + n - 1);
    }
    write_ascii_cells(cells + cursor_column_, p, n, pen_);
    cursor_column_ += n;
    if (cursor_column_ == width_) {
      cursor_column_ = width_ - 1;
      wrap_pending_ = true;
    }
    p += n;
    left -= n;
  }
}

// Before `column` is overwritten by a narrow character: the other half of a wide character
// there becomes blank.
inline void TerminalScreen::break_wide_at(TerminalCell* cells, std::size_t column) {
  std::uint16_t a = cells[column].attributes;
  if (!(a & (attr::kWide | attr::kWideContinuation))) [[likely]] return;
  if ((a & attr::kWideContinuation) && column > 0) {
    cells[column - 1] = blank();
  } else if ((a & attr::kWide) && column + 1 < width_) {
    cells[column + 1] = blank();
  }
  cells[column] = blank();
}

inline TerminalCell TerminalScreen::blank() const {
  // Erased cells take the pen's colours (xterm's background colour erase), no attributes.
  TerminalCell cell;
  cell.foreground = pen_.foreground;
  cell.background = pen_.background;
  return cell;
}

}  // namespace vt
