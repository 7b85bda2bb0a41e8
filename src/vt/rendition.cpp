// Select graphic rendition (CSI ... m): attributes and colours of the pen.
#include <array>

#include "vt/terminal_screen.hpp"

namespace vt {
namespace {

// What one plain value does: clear `clear` flags, then set `set` flags.
struct FlagEffect {
  std::uint16_t clear = 0;
  std::uint16_t set = 0;
};

constexpr std::uint16_t kAllStyle = attr::kBold | attr::kFaint | attr::kItalic | attr::kUnderline |
                                    attr::kBlink | attr::kReverse | attr::kInvisible |
                                    attr::kStrikethrough;

constexpr std::array<FlagEffect, 30> make_flag_effects() {
  std::array<FlagEffect, 30> t{};
  t[0] = {kAllStyle, 0};
  t[1] = {0, attr::kBold};
  t[2] = {0, attr::kFaint};
  t[3] = {0, attr::kItalic};
  t[4] = {0, attr::kUnderline};
  t[5] = {0, attr::kBlink};
  t[6] = {0, attr::kBlink};
  t[7] = {0, attr::kReverse};
  t[8] = {0, attr::kInvisible};
  t[9] = {0, attr::kStrikethrough};
  t[21] = {0, attr::kUnderline};  // double underline, drawn as one
  t[22] = {attr::kBold | attr::kFaint, 0};
  t[23] = {attr::kItalic, 0};
  t[24] = {attr::kUnderline, 0};
  t[25] = {attr::kBlink, 0};
  t[27] = {attr::kReverse, 0};
  t[28] = {attr::kInvisible, 0};
  t[29] = {attr::kStrikethrough, 0};
  return t;
}

constexpr std::array<FlagEffect, 30> kFlagEffects = make_flag_effects();

std::uint8_t clamp_byte(std::uint16_t v) { return static_cast<std::uint8_t>(v > 255 ? 255 : v); }

// An extended colour starting at parameter `i` (38 or 48). Returns how many parameters it
// used and sets `out` when the form is complete. The colon form carries everything in
// subparameters of one parameter (with an optional colour space id before RGB); the
// semicolon form takes the parameters that follow.
std::size_t extended_color(const CsiSequence& seq, std::size_t i, Color& out, bool& ok) {
  ok = false;
  auto sub = seq.param(i);
  if (sub.size() > 1) {
    if (sub[1] == 5 && sub.size() >= 3) {
      out = Color::indexed(clamp_byte(sub[2]));
      ok = true;
    } else if (sub[1] == 2 && sub.size() >= 5) {
      std::size_t at = sub.size() >= 6 ? 3 : 2;
      out = Color::rgb(clamp_byte(sub[at]), clamp_byte(sub[at + 1]), clamp_byte(sub[at + 2]));
      ok = true;
    }
    return 1;
  }
  std::uint16_t form = seq.first(i + 1);
  if (form == 5 && i + 2 < seq.size()) {
    out = Color::indexed(clamp_byte(seq.first(i + 2)));
    ok = true;
    return 3;
  }
  if (form == 2 && i + 4 < seq.size()) {
    out = Color::rgb(clamp_byte(seq.first(i + 2)), clamp_byte(seq.first(i + 3)),
                     clamp_byte(seq.first(i + 4)));
    ok = true;
    return 5;
  }
  // An incomplete form uses up the rest of the sequence.
  return seq.size() - i;
}

}  // namespace

void TerminalScreen::select_graphic_rendition(const CsiSequence& seq) {
  TerminalCell& pen = pen_;
  if (seq.size() == 0) {
    pen = kDefaultPen;
    return;
  }
  for (std::size_t i = 0; i < seq.size();) {
    std::uint16_t v = seq.first(i);
    if (v < kFlagEffects.size()) {
      const FlagEffect& e = kFlagEffects[v];
      pen.attributes = static_cast<std::uint16_t>((pen.attributes & ~e.clear) | e.set);
      if (v == 0) {
        pen.foreground = Color{};
        pen.background = Color{};
      } else if (v == 4 && seq.param(i).size() > 1 && seq.param(i)[1] == 0) {
        pen.attributes &= static_cast<std::uint16_t>(~attr::kUnderline);  // 4:0
      }
    } else if (v >= 30 && v <= 37) {
      pen.foreground = Color::indexed(static_cast<std::uint8_t>(v - 30));
    } else if (v >= 40 && v <= 47) {
      pen.background = Color::indexed(static_cast<std::uint8_t>(v - 40));
    } else if (v >= 90 && v <= 97) {
      pen.foreground = Color::indexed(static_cast<std::uint8_t>(v - 82));
    } else if (v >= 100 && v <= 107) {
      pen.background = Color::indexed(static_cast<std::uint8_t>(v - 92));
    } else if (v == 39) {
      pen.foreground = Color{};
    } else if (v == 49) {
      pen.background = Color{};
    } else if (v == 38 || v == 48) {
      Color c;
      bool ok = false;
      i += extended_color(seq, i, c, ok);
      if (ok) (v == 38 ? pen.foreground : pen.background) = c;
      continue;
    }
    ++i;
  }
}

}  // namespace vt
