// Select graphic rendition (CSI ... m): attributes and colours of the pen.
#include <array>
#include <bit>

#include "vt/terminal_screen.hpp"

namespace vt {
namespace {

// What one plain value (0..107, other than 38 and 48) does to the pen: clear `clear` flags,
// then set `set` flags; each colour becomes (colour & keep) | value. One table lookup per
// value, with no branches, instead of a chain of range tests whose outcome changes from value
// to value.
struct Effect {
  std::uint16_t clear = 0;
  std::uint16_t set = 0;
  std::uint32_t foreground_keep = ~0u;
  std::uint32_t foreground = 0;
  std::uint32_t background_keep = ~0u;
  std::uint32_t background = 0;
};

constexpr std::uint16_t kAllStyle = attr::kBold | attr::kFaint | attr::kItalic | attr::kUnderline |
                                    attr::kBlink | attr::kReverse | attr::kInvisible |
                                    attr::kStrikethrough;

constexpr std::size_t kPlainValues = 108;

constexpr std::array<Effect, kPlainValues> make_effects() {
  std::array<Effect, kPlainValues> t{};
  auto flags = [&](std::size_t v, std::uint16_t clear, std::uint16_t set) {
    t[v].clear = clear;
    t[v].set = set;
  };
  auto foreground = [&](std::size_t v, Color c) {
    t[v].foreground_keep = 0;
    t[v].foreground = std::bit_cast<std::uint32_t>(c);
  };
  auto background = [&](std::size_t v, Color c) {
    t[v].background_keep = 0;
    t[v].background = std::bit_cast<std::uint32_t>(c);
  };
  flags(0, kAllStyle, 0);
  foreground(0, Color{});
  background(0, Color{});
  flags(1, 0, attr::kBold);
  flags(2, 0, attr::kFaint);
  flags(3, 0, attr::kItalic);
  flags(4, 0, attr::kUnderline);
  flags(5, 0, attr::kBlink);
  flags(6, 0, attr::kBlink);
  flags(7, 0, attr::kReverse);
  flags(8, 0, attr::kInvisible);
  flags(9, 0, attr::kStrikethrough);
  flags(21, 0, attr::kUnderline);  // double underline, drawn as one
  flags(22, attr::kBold | attr::kFaint, 0);
  flags(23, attr::kItalic, 0);
  flags(24, attr::kUnderline, 0);
  flags(25, attr::kBlink, 0);
  flags(27, attr::kReverse, 0);
  flags(28, attr::kInvisible, 0);
  flags(29, attr::kStrikethrough, 0);
  for (std::uint8_t i = 0; i < 8; ++i) {
    foreground(30 + i, Color::indexed(i));
    background(40 + i, Color::indexed(i));
    foreground(90 + i, Color::indexed(8 + i));
    background(100 + i, Color::indexed(8 + i));
  }
  foreground(39, Color{});
  background(49, Color{});
  return t;
}

constexpr std::array<Effect, kPlainValues> kEffects = make_effects();

std::uint8_t clamp_byte(std::uint16_t v) {
  return static_cast<std::uint8_t>(v > 255 ? 255 : v);
}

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

// Bits of a colour, to be combined without branches.
std::uint32_t bits(Color c) {
  return std::bit_cast<std::uint32_t>(c);
}

}  // namespace

void TerminalScreen::select_graphic_rendition(const CsiSequence& seq) {
  if (seq.size() == 0) {
    pen_ = kDefaultPen;
    return;
  }
  // A local copy: the compiler need not assume that each change may alter `seq`.
  TerminalCell pen = pen_;
  for (std::size_t i = 0; i < seq.size();) {
    std::uint16_t v = seq.first(i);
    if (v == 38 || v == 48) {
      Color c;
      bool ok = false;
      i += extended_color(seq, i, c, ok);
      if (ok) (v == 38 ? pen.foreground : pen.background) = c;
      continue;
    }
    if (v < kPlainValues) {
      const Effect& e = kEffects[v];
      pen.attributes = static_cast<std::uint16_t>((pen.attributes & ~e.clear) | e.set);
      pen.foreground =
          std::bit_cast<Color>((bits(pen.foreground) & e.foreground_keep) | e.foreground);
      pen.background =
          std::bit_cast<Color>((bits(pen.background) & e.background_keep) | e.background);
      if (v == 4 && seq.param(i).size() > 1 && seq.param(i)[1] == 0) {
        pen.attributes &= static_cast<std::uint16_t>(~attr::kUnderline);  // 4:0
      }
    }
    ++i;
  }
  pen_ = pen;
}

}  // namespace vt
