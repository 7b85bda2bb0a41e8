// Gives the parser's events their meaning on the screen: one small function per control
// function, in a table keyed by the final byte.
#include <array>
#include <string>

#include "vt/terminal_screen.hpp"

namespace vt {

namespace {

// Count: absent, empty or 0 reads as 1.
std::size_t count_param(const CsiSequence& seq, std::size_t i = 0) {
  // std::max against 1 makes CSI A and CSI 0 A both move one row, while CSI 5 A moves five.
  return std::max<std::uint16_t>(seq.first(i), 1);
}

// Position: 1-based on the wire, absent or 0 is the first.
std::size_t position_param(const CsiSequence& seq, std::size_t i) {
  // Clamping to 1 before subtracting keeps the unsigned result from wrapping. Wire values 0 and 1
  // both give 0, and 5 gives 4.
  return std::max<std::uint16_t>(seq.first(i), 1) - 1u;
}

// The cursor's row as programs address it: from the region's top in origin mode.
std::size_t addressed_row(const TerminalScreen& s) {
  // In origin mode, cursor row 7 with the region's top at row 3 reads as row 4, so reports and
  // relative moves match what the program sent.
  return s.modes().origin ? s.cursor_row() - s.scroll_top() : s.cursor_row();
}

using CsiFunction = void (*)(TerminalScreen&, const CsiSequence&);

void cursor_up(TerminalScreen& s, const CsiSequence& q) { s.cursor_up(count_param(q)); }
void cursor_down(TerminalScreen& s, const CsiSequence& q) { s.cursor_down(count_param(q)); }
void cursor_forward(TerminalScreen& s, const CsiSequence& q) {
  s.set_cursor_column(s.cursor_column() + count_param(q));
}
void cursor_back(TerminalScreen& s, const CsiSequence& q) {
  // The count is capped at the column so the unsigned subtraction stops at 0. Column 2 with CSI 5
  // D lands on column 0.
  s.set_cursor_column(s.cursor_column() - std::min(count_param(q), s.cursor_column()));
}
void cursor_next_line(TerminalScreen& s, const CsiSequence& q) {
  s.cursor_down(count_param(q));
  s.set_cursor_column(0);
}
void cursor_previous_line(TerminalScreen& s, const CsiSequence& q) {
  s.cursor_up(count_param(q));
  s.set_cursor_column(0);
}
void cursor_to_column(TerminalScreen& s, const CsiSequence& q) {
  s.set_cursor_column(position_param(q, 0));
}
void cursor_to_row(TerminalScreen& s, const CsiSequence& q) {
  s.move_to(position_param(q, 0), s.cursor_column());
}
void cursor_row_forward(TerminalScreen& s, const CsiSequence& q) {
  // This starts from addressed_row, the same frame in which CUP and VPA hand rows to move_to. With
  // origin mode on, the region's top at 3 and the cursor at 7, CSI 2 e asks for row 6.
  s.move_to(addressed_row(s) + count_param(q), s.cursor_column());
}
void cursor_position(TerminalScreen& s, const CsiSequence& q) {
  s.move_to(position_param(q, 0), position_param(q, 1));
}
void tab_forward(TerminalScreen& s, const CsiSequence& q) { s.tab_forward(count_param(q)); }
void tab_backward(TerminalScreen& s, const CsiSequence& q) { s.tab_backward(count_param(q)); }
// The erase functions take the raw first value, so an absent parameter reaches them as 0, not 1.
void erase_in_display(TerminalScreen& s, const CsiSequence& q) { s.erase_in_display(q.first(0)); }
void erase_in_line(TerminalScreen& s, const CsiSequence& q) { s.erase_in_line(q.first(0)); }
void insert_lines(TerminalScreen& s, const CsiSequence& q) { s.insert_lines(count_param(q)); }
void delete_lines(TerminalScreen& s, const CsiSequence& q) { s.delete_lines(count_param(q)); }
void insert_characters(TerminalScreen& s, const CsiSequence& q) {
  s.insert_characters(count_param(q));
}
void delete_characters(TerminalScreen& s, const CsiSequence& q) {
  s.delete_characters(count_param(q));
}
void erase_characters(TerminalScreen& s, const CsiSequence& q) {
  s.erase_characters(count_param(q));
}
void scroll_up(TerminalScreen& s, const CsiSequence& q) { s.scroll_up(count_param(q)); }
void scroll_down(TerminalScreen& s, const CsiSequence& q) {
  // With two or more parameters the sequence does nothing at all.
  if (q.size() <= 1) s.scroll_down(count_param(q));  // five parameters: a mouse request
}
void repeat_last(TerminalScreen& s, const CsiSequence& q) { s.repeat_last(count_param(q)); }
void tab_clear(TerminalScreen& s, const CsiSequence& q) {
  // Only 0 and 3 reach clear_tab_stop, with the flag true only for 3. Every other value is
  // ignored.
  if (q.first(0) == 0 || q.first(0) == 3) s.clear_tab_stop(q.first(0) == 3);
}
void set_modes(TerminalScreen& s, const CsiSequence& q, bool on) {
  // Each parameter's first value is a mode number. The '?' flag lets the same number name an ANSI
  // mode or a DEC private mode.
  for (std::size_t i = 0; i < q.size(); ++i) s.set_mode(q.first(i), q.private_marker == '?', on);
}
void set_mode(TerminalScreen& s, const CsiSequence& q) { set_modes(s, q, true); }
void reset_mode(TerminalScreen& s, const CsiSequence& q) { set_modes(s, q, false); }
void graphic_rendition(TerminalScreen& s, const CsiSequence& q) {
  s.select_graphic_rendition(q);
}
void device_attributes(TerminalScreen& s, const CsiSequence& q) {
  // Only a request whose first value is 0 is answered. The marker then picks one of the two
  // replies, and any other marker gets none.
  if (q.first(0) != 0) return;
  // Fixed answers: a VT220-class terminal with colour; a VT220 of version 10.
  if (q.private_marker == 0) s.reply("\x1b[?62;22c");
  if (q.private_marker == '>') s.reply("\x1b[>1;10;0c");
}
void device_status(TerminalScreen& s, const CsiSequence& q) {
  std::uint16_t what = q.first(0);
  // Status 5 is answered only without a marker, while 6 echoes a '?' marker in its reply.
  if (what == 5 && q.private_marker == 0) s.reply("\x1b[0n");
  if (what == 6) {
    std::string report = q.private_marker == '?' ? "\x1b[?" : "\x1b[";
    // Both values go out 1-based. Row 4 and column 9, outside origin mode, reply ESC [ 5 ; 10 R.
    report += std::to_string(addressed_row(s) + 1) + ";" + std::to_string(s.cursor_column() + 1) +
              "R";
    s.reply(report);
  }
}
void scroll_region(TerminalScreen& s, const CsiSequence& q) {
  s.set_scroll_region(q.first(0), q.first(1));
}
void save_cursor(TerminalScreen& s, const CsiSequence&) { s.save_cursor(); }
void restore_cursor(TerminalScreen& s, const CsiSequence&) { s.restore_cursor(); }

// Final bytes span 0x40..0x7E, which is 63 values, so '~' is entry 62.
constexpr std::size_t kFinals = 0x3F;

// The plain forms: no private marker, no intermediate.
constexpr std::array<CsiFunction, kFinals> make_csi_table() {
  // Entries start null, so finals given no handler below are dropped by dispatch_csi.
  std::array<CsiFunction, kFinals> t{};
  auto at = [&](char final_byte, CsiFunction f) { t[static_cast<std::size_t>(final_byte - 0x40)] = f; };
  at('@', insert_characters);
  at('A', cursor_up);
  at('B', cursor_down);
  at('C', cursor_forward);
  at('D', cursor_back);
  at('E', cursor_next_line);
  at('F', cursor_previous_line);
  at('G', cursor_to_column);
  at('H', cursor_position);
  at('I', tab_forward);
  at('J', erase_in_display);
  at('K', erase_in_line);
  at('L', insert_lines);
  at('M', delete_lines);
  at('P', delete_characters);
  at('S', scroll_up);
  at('T', scroll_down);
  at('X', erase_characters);
  at('Z', tab_backward);
  // HPA and HPR reuse CHA and CUF, and HVP reuses CUP.
  at('`', cursor_to_column);
  at('a', cursor_forward);
  at('b', repeat_last);
  at('c', device_attributes);
  at('d', cursor_to_row);
  at('e', cursor_row_forward);
  at('f', cursor_position);
  at('g', tab_clear);
  at('h', set_mode);
  at('l', reset_mode);
  at('m', graphic_rendition);
  at('n', device_status);
  at('r', scroll_region);
  at('s', save_cursor);
  at('u', restore_cursor);
  return t;
}

constexpr std::array<CsiFunction, kFinals> kCsiTable = make_csi_table();

// The forms with a private marker that mean something here; every other one is dropped.
CsiFunction marked_function(std::uint8_t marker, std::uint8_t final_byte) {
  if (marker == '?') {
    switch (final_byte) {
      case 'h': return set_mode;
      case 'l': return reset_mode;
      case 'J': return erase_in_display;  // selective erase: nothing here is protected
      case 'K': return erase_in_line;
      case 'n': return device_status;
      default: return nullptr;
    }
  }
  if (marker == '>' && final_byte == 'c') return device_attributes;
  return nullptr;
}

}  // namespace

// The parser calls back on *this as its handler, reaching execute, dispatch_csi and the other
// members here for each event it decodes.
void TerminalScreen::feed(std::span<const std::uint8_t> bytes) { parser_.feed(*this, bytes); }

void TerminalScreen::execute(std::uint32_t control) {
  switch (control) {
    case 0x08: backspace(); break;
    case 0x09: tab_forward(1); break;
    case 0x0A:
    case 0x0B:
    // LF, VT and FF all act as a line feed.
    case 0x0C: line_feed(); break;
    case 0x0D: carriage_return(); break;
    case 0x0E: shift_out(1); break;  // SO: G1 into use
    case 0x0F: shift_out(0); break;  // SI: back to G0
    case 0x84: index(); break;       // IND
    case 0x85:                       // NEL
      // NEL is an index followed by a carriage return, the same pair ESC E uses in dispatch_esc.
      index();
      carriage_return();
      break;
    case 0x88: set_tab_stop(); break;  // HTS
    case 0x8D: reverse_index(); break;  // RI
    default: break;  // every other C0 and C1 control, BEL included
  }
}

void TerminalScreen::dispatch_csi(const CsiSequence& seq) {
  std::uint8_t final_byte = seq.final_byte;
  // This must run before the lookup, because kCsiTable is indexed by final_byte - 0x40.
  if (final_byte < 0x40 || final_byte > 0x7E) return;
  CsiFunction f = nullptr;
  if (seq.intermediate_count == 0) {
    // With no intermediate, the marker decides where to look: none means the table, any other goes
    // to marked_function. Either lookup may give null.
    f = seq.private_marker == 0 ? kCsiTable[final_byte - 0x40]
                                : marked_function(seq.private_marker, final_byte);
  } else if (seq.intermediate_count == 1 && seq.intermediates[0] == '!' && final_byte == 'p' &&
             seq.private_marker == 0) {
    soft_reset();
    return;
  } else if (seq.intermediate_count == 1 && seq.intermediates[0] == ' ' && final_byte == 'q' &&
             seq.private_marker == 0) {
    // DECSCUSR: 0-2 block, 3-4 underline, 5-6 bar; other values change nothing.
    switch (seq.first(0)) {
      case 0: case 1: case 2: modes_.cursor_shape = CursorShape::Block; break;
      case 3: case 4: modes_.cursor_shape = CursorShape::Underline; break;
      case 5: case 6: modes_.cursor_shape = CursorShape::Bar; break;
      default: break;
    }
    return;
  }
  // Sequences with any other intermediate, or with more than one, leave f null and are dropped.
  if (f) f(*this, seq);
}

void TerminalScreen::dispatch_esc(std::span<const std::uint8_t> intermediates,
                                  std::uint8_t final_byte) {
  if (intermediates.empty()) {
    switch (final_byte) {
      case '7': save_cursor(); break;
      case '8': restore_cursor(); break;
      case 'D': index(); break;
      case 'E':
        index();
        carriage_return();
        break;
      case 'H': set_tab_stop(); break;
      case 'M': reverse_index(); break;
      case 'c': full_reset(); break;
      case '=': set_application_keypad(true); break;
      case '>': set_application_keypad(false); break;
      default: break;
    }
    return;
  }
  if (intermediates.size() != 1) return;
  std::uint8_t i = intermediates[0];
  if (i == '(' || i == ')') {
    // '(' designates slot 0 and ')' designates slot 1. A final '0' picks DEC graphics, and every
    // other final picks ASCII.
    designate(i == '(' ? 0 : 1, final_byte == '0' ? Charset::DecGraphics : Charset::Ascii);
  } else if (i == '#' && final_byte == '8') {
    fill_with_e();
  }
}

}  // namespace vt
