// Recordings of real programs (vim, less, top, tmux, nano, a coloured ls; recorded by
// tests/tools/record_vt_sessions.py) replayed into this screen and into libvterm: at every
// step of each recording both must show the same characters, attributes and colours, and the
// cursor in the same place.
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vt_test_support.hpp"

namespace vt {
namespace {

constexpr int kColumns = 80;
constexpr int kRows = 24;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::size_t> read_steps(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::size_t> steps;
  for (std::size_t n; in >> n;) steps.push_back(n);
  return steps;
}

struct VTermDeleter {
  void operator()(VTerm* t) const { vterm_free(t); }
};

class Peer {
 public:
  Peer(int rows = kRows, int columns = kColumns) : term_(vterm_new(rows, columns)) {
    vterm_set_utf8(term_.get(), 1);
    screen_ = vterm_obtain_screen(term_.get());
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_reset(screen_, 1);
  }
  void feed(std::string_view bytes) {
    vterm_input_write(term_.get(), bytes.data(), bytes.size());
    char sink[4096];
    while (vterm_output_read(term_.get(), sink, sizeof sink) > 0) {
    }
  }
  VTermScreenCell cell(int row, int column) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row, column}, &c);
    return c;
  }
  VTermPos cursor() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(term_.get()), &pos);
    return pos;
  }

 private:
  std::unique_ptr<VTerm, VTermDeleter> term_;
  VTermScreen* screen_ = nullptr;
};

bool same_color(Color ours, const VTermColor& theirs, bool foreground) {
  if (ours.is_default()) {
    return foreground ? VTERM_COLOR_IS_DEFAULT_FG(&theirs) : VTERM_COLOR_IS_DEFAULT_BG(&theirs);
  }
  if (foreground ? VTERM_COLOR_IS_DEFAULT_FG(&theirs) : VTERM_COLOR_IS_DEFAULT_BG(&theirs)) {
    return false;
  }
  if (ours.kind() == Color::Kind::Indexed) {
    return VTERM_COLOR_IS_INDEXED(&theirs) && theirs.indexed.idx == ours.index();
  }
  return VTERM_COLOR_IS_RGB(&theirs) && theirs.rgb.red == ours.red() &&
         theirs.rgb.green == ours.green() && theirs.rgb.blue == ours.blue();
}

// libvterm keeps one cursor save slot for both screens, xterm one per screen (as we do): a
// program that used ESC 7 on the alternate screen and then left it with mode 1049 has its
// cursor restored from different slots. Only the cursor differs, and only then.
bool cursor_save_slots_differ(std::string_view fed) {
  std::size_t leave = fed.rfind("\x1b[?1049l");
  if (leave == std::string_view::npos) return false;
  std::size_t enter = fed.rfind("\x1b[?1049h", leave);
  if (enter == std::string_view::npos) return false;
  std::size_t save = fed.find("\x1b" "7", enter);
  return save != std::string_view::npos && save < leave;
}

std::size_t non_blank_cells(const TerminalScreen& s) {
  std::size_t n = 0;
  for (std::size_t r = 0; r < s.height(); ++r) {
    for (const TerminalCell& c : s.row(r)) n += c.character != U' ' && c.character != 0;
  }
  return n;
}

// The first difference between the two screens, or "".
std::string difference(const TerminalScreen& ours, const Peer& peer, bool compare_cursor) {
  const int rows = static_cast<int>(ours.height());
  const int columns = static_cast<int>(ours.width());
  std::ostringstream why;
  VTermPos pos = peer.cursor();
  if (compare_cursor && (static_cast<int>(ours.cursor_row()) != pos.row ||
                         static_cast<int>(ours.cursor_column()) != pos.col)) {
    why << "cursor " << ours.cursor_row() << "," << ours.cursor_column() << " vs " << pos.row
        << "," << pos.col;
    return why.str();
  }
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      const TerminalCell& a = ours.row(static_cast<std::size_t>(r))[static_cast<std::size_t>(c)];
      VTermScreenCell b = peer.cell(r, c);
      why << "row " << r << " column " << c << ": ";
      if (a.has(attr::kWideContinuation)) {
        if (b.chars[0] != static_cast<std::uint32_t>(-1)) return why.str() + "continuation";
        why.str("");
        continue;
      }
      char32_t theirs = b.chars[0] == 0 ? U' ' : static_cast<char32_t>(b.chars[0]);
      if (a.character != theirs) {
        why << "character U+" << std::hex << static_cast<std::uint32_t>(a.character) << " vs U+"
            << static_cast<std::uint32_t>(theirs);
        return why.str();
      }
      if (a.has(attr::kBold) != static_cast<bool>(b.attrs.bold) ||
          a.has(attr::kUnderline) != (b.attrs.underline != 0) ||
          a.has(attr::kItalic) != static_cast<bool>(b.attrs.italic) ||
          a.has(attr::kBlink) != static_cast<bool>(b.attrs.blink) ||
          a.has(attr::kReverse) != static_cast<bool>(b.attrs.reverse) ||
          a.has(attr::kStrikethrough) != static_cast<bool>(b.attrs.strike)) {
        return why.str() + "attributes";
      }
      if (!same_color(a.background, b.bg, false)) return why.str() + "background";
      // libvterm fills erased cells with the pen's foreground as well; on a blank cell that is
      // drawn only under reverse video, so only then is it compared there.
      bool fg_visible = a.character != U' ' || a.has(attr::kReverse);
      if (fg_visible && !same_color(a.foreground, b.fg, true)) return why.str() + "foreground";
      why.str("");
    }
  }
  return "";
}

class Recording : public ::testing::TestWithParam<const char*> {};

TEST_P(Recording, MatchesLibvtermAtEveryStep) {
  std::string base = std::string(VEXA_SOURCE_DIR) + "/tests/data/vt/" + GetParam();
  std::string bytes = read_file(base + ".bin");
  std::vector<std::size_t> steps = read_steps(base + ".steps");
  ASSERT_FALSE(bytes.empty()) << base;
  // Between the steps too, every few bytes: programs' output arrives in any chunking. Not
  // inside a UTF-8 character, though: libvterm 0.1.4 puts its cursor one column too far
  // right after a character split between two writes (our own splits are tested elsewhere).
  constexpr std::size_t kEvery = 61;
  for (std::size_t at = kEvery; at < bytes.size(); at += kEvery) {
    std::size_t cut = at;
    while (cut < bytes.size() && (static_cast<unsigned char>(bytes[cut]) & 0xC0) == 0x80) ++cut;
    steps.push_back(cut);
  }
  steps.push_back(bytes.size());
  std::sort(steps.begin(), steps.end());
  TerminalScreen ours(kColumns, kRows);
  Peer peer;
  std::size_t at = 0;
  std::size_t most_text = 0;
  for (std::size_t step : steps) {
    std::string_view chunk = std::string_view(bytes).substr(at, step - at);
    ours.feed(testing::bytes_of(chunk));
    peer.feed(chunk);
    at = step;
    bool compare_cursor = !cursor_save_slots_differ(std::string_view(bytes).substr(0, at));
    std::string diff = difference(ours, peer, compare_cursor);
    ASSERT_EQ(diff, "") << GetParam() << " at byte " << at;
    most_text = std::max(most_text, non_blank_cells(ours));
  }
  // A recording that never showed anything would prove nothing.
  EXPECT_GT(most_text, 200u) << GetParam();
}

// Streams that exercise one function each, on a small screen where every edge is near.
TEST(Synthetic, MatchLibvterm) {
  const std::string five = "1\r\n2\r\n3\r\n4\r\n5";
  const std::string streams[] = {
      "\x1b[3;4Hx\x1b[2Ay\x1b[9Bz\x1b[20Cw\x1b[99Dv\x1b[2;5H\x1b[Ea\x1b[2Fb\x1b[7Gc\x1b[4dd",
      five + "\x1b[2;4r\x1b[4;1H\n\n\x1bM\x1bM\x1bM\x1bM" + "\x1b[2S\x1b[3T",
      five + "\x1b[2;3H\x1b[L\x1b[2M\x1b[1;3r\x1b[2;1H\x1b[2L\x1b[5;1H\x1b[L",
      "abcdefghijkl\x1b[1;2H\x1b[2@\x1b[3P\x1b[2X\x1b[5;1Hxy\x1b[4b",
      five + "\x1b[3;3H\x1b[J" + five + "\x1b[3;3H\x1b[1J\x1b[2;2H\x1b[1K\x1b[4;2H\x1b[K",
      "\tA\tB\x1b[3g\x1b[1;4H\x1bH\r\tC\x1b[2;9H\x1b[Z\x1b[2ID",
      // ESC 7 and ESC 8 only: libvterm 0.1.4 does not take CSI s and CSI u as xterm does.
      "\x1b[2;3H\x1b[31;44m\x1b" "7\x1b[m\x1b[5;5H\x1b" "8x",
      "main\x1b[?1049halt\x1b[2;2Hz\x1b[?1049l!",
      "0123456789abcdefghijklmnopq\x1b[?7l0123456789abcdefghijklmnopq\x1b[?7h\r\n\x1b[4habc\rX",
      "\x1b(0lqqk\r\nx\x1b(Bx\x1b)0\x0eqq\x0fqq",
      "\x1b[1;2;3;4;5;7;9mA\x1b[22;23;24;25;27;29mB\x1b[38;5;123;48;5;45mC\x1b[38;2;1;2;3mD"
      "\x1b[95;104mE\x1b[39;49mF\x1b[38:5:200mG\x1b[mH",
      // Not overwriting half of a wide character: libvterm leaves the other half standing,
      // xterm (and we) blank it.
      "\xe4\xb8\xad\xe6\x96\x87x\x1b[1;20H\xe4\xb8\xad\x1b[2;3Hy\xe4\xb8\xad z e\xcc\x81",
      five + "\x1b[2;4r\x1b[?6h\x1b[Ha\x1b[9;9Hb\x1b[?6l\x1b[Hc",
      "ab\x1b[?7l\x1b[4h\x1b[2;3r\x1b[31m\x1b[!pcd\r\n" + five + "\x1b" "cZ",
  };
  for (const std::string& stream : streams) {
    TerminalScreen ours(20, 5);
    Peer peer(5, 20);
    ours.feed(testing::bytes_of(stream));
    peer.feed(stream);
    EXPECT_EQ(difference(ours, peer, true), "") << testing::printable(stream);
  }
}

INSTANTIATE_TEST_SUITE_P(Programs, Recording,
                         ::testing::Values("vim", "less", "top", "tmux", "ls", "nano"));

}  // namespace
}  // namespace vt
