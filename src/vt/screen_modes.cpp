// Modes, the alternate screen and the resets.
#include <algorithm>

#include "vt/terminal_screen.hpp"

namespace vt {

// Modes without the DEC private marker handle only 4 (insert) and 20 (new line). The print path is
// refreshed because insert mode forces printing off the fast ASCII path. Unknown modes of either
// kind are ignored.
void TerminalScreen::set_mode(std::uint16_t mode, bool dec_private, bool on) {
  if (!dec_private) {
    if (mode == 4) modes_.insert = on;
    if (mode == 20) modes_.new_line = on;
    refresh_print_path();
    return;
  }
  switch (mode) {
    case 1: modes_.application_cursor = on; break;
    case 6:
      modes_.origin = on;
      // Switching origin mode either way homes the cursor; with it on, move_to puts that home at
      // the scroll region's top row.
      move_to(0, 0);
      break;
    case 7:
      modes_.autowrap = on;
      // A wrap pending when autowrap turns off is dropped, so the cursor simply stays on the last
      // column.
      if (!on) wrap_pending_ = false;
      break;
    case 25: modes_.cursor_visible = on; break;
    case 47: on ? enter_alternate(false) : leave_alternate(); break;
    case 1047:
      if (on) {
        enter_alternate(false);
      } else {
        // Mode 1047 off clears the alternate screen before leaving it, but only when the alternate
        // screen is the one shown.
        if (alternate_) erase_in_display(2);
        leave_alternate();
      }
      break;
    case 1048: on ? save_cursor() : restore_cursor(); break;
    case 1049:
      // Order matters: save_cursor runs while alternate_ is still false, so it writes saved_main_.
      // On the way back, leave_alternate runs first so that restore_cursor reads saved_main_ and
      // not saved_alt_.
      if (on && !alternate_) {
        save_cursor();
        enter_alternate(true);
      } else if (!on && alternate_) {
        leave_alternate();
        restore_cursor();
      }
      break;
    case 1000: modes_.mouse = on ? MouseTracking::Clicks : MouseTracking::Off; break;
    case 1002: modes_.mouse = on ? MouseTracking::Drags : MouseTracking::Off; break;
    case 1003: modes_.mouse = on ? MouseTracking::Motion : MouseTracking::Off; break;
    case 1004: modes_.focus_events = on; break;
    case 1006: modes_.mouse_sgr = on; break;
    case 2004: modes_.bracketed_paste = on; break;
    default: break;
  }
}

// Only mode 1049 asks for a clear; modes 47 and 1047 show whatever the alternate grid last held.
void TerminalScreen::enter_alternate(bool clear) {
  if (alternate_) return;
  alternate_ = true;
  if (clear) {
    for (ScreenLine& line : alt_lines_.all()) blank_line(line);
  }
}

void TerminalScreen::leave_alternate() { alternate_ = false; }

void TerminalScreen::soft_reset() {
  modes_.cursor_visible = true;
  modes_.insert = false;
  modes_.origin = false;
  modes_.autowrap = true;
  modes_.application_cursor = false;
  modes_.application_keypad = false;
  scroll_top_ = 0;
  scroll_bottom_ = height_;
  charsets_ = {Charset::Ascii, Charset::Ascii};
  active_charset_ = 0;
  reset_pen();
  refresh_print_path();
  saved_main_ = SavedCursor{};
  saved_alt_ = SavedCursor{};
  wrap_pending_ = false;
}

// Everything back to a new screen except the size and the scrollback, which holds the
// user's history rather than program state.
void TerminalScreen::full_reset() {
  leave_alternate();
  soft_reset();
  modes_ = TerminalModes{};
  for (ScreenLine& line : main_lines_.all()) blank_line(line);
  for (ScreenLine& line : alt_lines_.all()) blank_line(line);
  // From column 0, every column gets the default stop at each multiple of 8 except column 0,
  // dropping stops the program set.
  reset_tab_stops(0);
  last_printed_ = 0;
  cursor_row_ = 0;
  cursor_column_ = 0;
  // modes_ was replaced after soft_reset computed the print path, so the path is computed again
  // from the final state.
  refresh_print_path();
}

}  // namespace vt
