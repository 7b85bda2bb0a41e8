/*
 * Turns a copied terminal screen into drawing on a scene. The cell size is measured once from the
 * monospace font. terminal_grid then fits whole cells into the padded surface, and drawing uses
 * the same metrics and origin so every cell lands on that grid. Cell colours map through an
 * xterm-style 256-entry table or direct RGB, with defaults taken from the dark palette. Each row
 * is drawn in passes: background runs, then the selection, then text runs grouped by look with
 * their underline and strike lines. The cursor is drawn last, over everything.
 */
#include "app/views/terminal_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "platform/sys/text.hpp"
#include "platform/ui/theme.hpp"

namespace app::views {

using namespace vexa_ui;

namespace {

// The attributes that change how a run of text looks; the rest (blink, wide halves) do not
// split a run.
constexpr std::uint16_t kLook = vt::attr::kBold | vt::attr::kFaint | vt::attr::kItalic | vt::attr::kUnderline |
                                vt::attr::kReverse | vt::attr::kInvisible | vt::attr::kStrikethrough;

// Built on first use as a function-local static and then shared. For index 196 the cube offset is
// 180, giving levels 5, 0 and 0, which is 0xff0000. The greys run from 0x080808 at 232 to 0xeeeeee
// at 255.
const std::array<Color, 256>& palette_256() {
  static const std::array<Color, 256> colors = [] {
    std::array<Color, 256> c{};
    const auto& base = TerminalPalette::dark();
    for (int i = 0; i < 16; ++i) c[i] = base.indexed[i];
    constexpr std::uint32_t kLevels[6] = {0x00, 0x5f, 0x87, 0xaf, 0xd7, 0xff};
    for (int i = 0; i < 216; ++i) {
      c[16 + i] = Color::rgb((kLevels[i / 36] << 16) | (kLevels[(i / 6) % 6] << 8) | kLevels[i % 6]);
    }
    for (int i = 0; i < 24; ++i) {
      std::uint32_t v = 8 + 10 * static_cast<std::uint32_t>(i);
      c[232 + i] = Color::rgb((v << 16) | (v << 8) | v);
    }
    return c;
  }();
  return colors;
}

// Linear blend from a toward b by t, with alpha forced to 1. At t = 0.45 the result is 45% of the
// way to b.
Color mix(Color a, Color b, float t) {
  return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t, 1};
}

struct Look {
  Color foreground;
  Color background;
};

Look resolve(const vt::TerminalCell& cell) {
  // Bold text in one of the eight basic colours is drawn in its bright form, as xterm does.
  vt::Color fg = cell.foreground;
  if (cell.has(vt::attr::kBold) && fg.kind() == vt::Color::Kind::Indexed && fg.index() < 8) {
    fg = vt::Color::indexed(static_cast<std::uint8_t>(fg.index() + 8));
  }
  // Default colours are resolved by role before the reverse swap, so reversed default text shows
  // the palette's background colour on a foreground-coloured cell.
  Look look{terminal_color(fg, true), terminal_color(cell.background, false)};
  if (cell.has(vt::attr::kReverse)) std::swap(look.foreground, look.background);
  // Faint is applied after reverse so the text fades toward the background actually shown.
  if (cell.has(vt::attr::kFaint)) look.foreground = mix(look.foreground, look.background, 0.45f);
  return look;
}

// With reverse on, the colour shown behind the text is the cell's foreground, so reversed cells
// only share a background run if their foregrounds match too.
bool same_background(const vt::TerminalCell& a, const vt::TerminalCell& b) {
  return a.background == b.background && a.has(vt::attr::kReverse) == b.has(vt::attr::kReverse) &&
         (!a.has(vt::attr::kReverse) || a.foreground == b.foreground);
}

// Cells join one text run only when both colours and every look attribute agree. Blink and the
// wide flags are masked out.
bool same_look(const vt::TerminalCell& a, const vt::TerminalCell& b) {
  return a.foreground == b.foreground && a.background == b.background && (a.attributes & kLook) == (b.attributes & kLook);
}

// A character Pango lays out at its own width: wide ones and those carrying a mark are placed
// one by one, so the cells after them stay on the grid.
bool placed_alone(const vt::TerminalCell& cell) { return cell.has(vt::attr::kWide) || cell.combining != 0; }

// An empty cell (character 0) is written as a space so the run keeps one character per cell; a
// combining mark follows its base character.
void append_cell(std::string& out, const vt::TerminalCell& cell) {
  vexa::sys::append_utf8(out, cell.character == 0 ? U' ' : cell.character);
  if (cell.combining != 0) vexa::sys::append_utf8(out, cell.combining);
}

}  // namespace

TerminalMetrics terminal_metrics(const TextRenderer& text) {
  // Ten cells measured at once: one glyph's advance is fractional.
  auto m = text.layout_metrics("MMMMMMMMMM", kTerminalFontSize, FontWeight::Regular, 0, FontFamily::Mono);
  TerminalMetrics metrics;
  // A zero measurement keeps the defaults of 8.4 by 17. A width of 84 gives 8.4 per cell. The
  // height is rounded up so row edges fall on whole pixels.
  if (m.width > 0) metrics.cell_width = m.width / 10;
  if (m.height > 0) metrics.cell_height = std::ceil(m.height);
  return metrics;
}

// For an 800 by 400 surface at 8.4 by 17, the padded room is 784 by 384, which gives 93 columns
// and 22 rows. A zero cell size gives the minimum of 2 columns by 1 row, and both counts are
// capped at vt::kMaxScreenDimension.
TerminalGrid terminal_grid(Rect surface, TerminalMetrics metrics) {
  double w = std::max(0.0, surface.width - 2 * kTerminalPadding);
  double h = std::max(0.0, surface.height - 2 * kTerminalPadding);
  auto fit = [](double room, double cell, std::size_t least) {
    double n = cell > 0 ? std::floor(room / cell) : 0;
    return std::clamp<std::size_t>(static_cast<std::size_t>(std::max(0.0, n)), least, vt::kMaxScreenDimension);
  };
  return {fit(w, metrics.cell_width, 2), fit(h, metrics.cell_height, 1)};
}

Point terminal_origin(Rect surface) { return {surface.x + kTerminalPadding, surface.y + kTerminalPadding}; }

Color indexed_color(std::uint8_t index) { return palette_256()[index]; }

// Default colours fall out of the switch and take the palette's foreground or background depending
// on the role asked for.
Color terminal_color(vt::Color color, bool foreground) {
  switch (color.kind()) {
    case vt::Color::Kind::Indexed: return indexed_color(color.index());
    case vt::Color::Kind::Rgb:
      return Color::rgb((std::uint32_t{color.red()} << 16) | (std::uint32_t{color.green()} << 8) | color.blue());
    case vt::Color::Kind::Default: break;
  }
  const auto& palette = TerminalPalette::dark();
  return foreground ? palette.foreground : palette.background;
}

void draw_terminal_cells(Scene& scene, const TextRenderer& text, const vt::ScreenCopy& copy, Rect surface,
                         TerminalMetrics metrics, CursorLook cursor, const std::optional<CopySelection>& selection) {
  const auto& palette = TerminalPalette::dark();
  const double cw = metrics.cell_width, ch = metrics.cell_height;
  const Point origin = terminal_origin(surface);
  // The whole surface gets the palette background first, so background runs need only be filled
  // where they differ from it.
  scene.fill_rect(surface, palette.background);
  scene.push_clip(surface);
  std::string run;
  for (std::size_t r = 0; r < copy.height; ++r) {
    auto row = copy.row(r);
    const double y = origin.y + ch * static_cast<double>(r);
    auto x_of = [&](std::size_t c) { return origin.x + cw * static_cast<double>(c); };
    // Backgrounds first, one rectangle per run of equal colour.
    for (std::size_t c = 0; c < row.size();) {
      std::size_t end = c + 1;
      while (end < row.size() && same_background(row[end], row[c])) ++end;
      Color bg = resolve(row[c]).background;
      if (bg != palette.background) scene.fill_rect({x_of(c), y, cw * static_cast<double>(end - c), ch}, bg);
      c = end;
    }
    // The selection is drawn after the backgrounds and before the text, so the text stays readable
    // on top of it. On the last row it runs through last_column inclusive, clamped to the row's
    // width.
    if (selection && r >= selection->first_row && r <= selection->last_row) {
      std::size_t from = r == selection->first_row ? selection->first_column : 0;
      std::size_t to = r == selection->last_row ? std::min(selection->last_column + 1, row.size()) : row.size();
      if (from < to) scene.fill_rect({x_of(from), y, cw * static_cast<double>(to - from), ch}, kSelectionColor);
    }
    // Then text, one run per look.
    for (std::size_t c = 0; c < row.size();) {
      const auto& first = row[c];
      // A wide character's second half is covered by the run of its first half, so it is skipped
      // here.
      if (first.has(vt::attr::kWideContinuation)) {
        ++c;
        continue;
      }
      std::size_t end = c + 1;
      run.clear();
      append_cell(run, first);
      // Ordinary cells grow a run while the next cell has the same look and does not need its own
      // placement. A wide cell spans two cells so its underline and strike lines cover both.
      if (!placed_alone(first)) {
        while (end < row.size() && !placed_alone(row[end]) && !row[end].has(vt::attr::kWideContinuation) &&
               same_look(row[end], first)) {
          append_cell(run, row[end]);
          ++end;
        }
      } else if (first.has(vt::attr::kWide)) {
        end = std::min(row.size(), c + 2);
      }
      Look look = resolve(first);
      const double x = x_of(c), width = cw * static_cast<double>(end - c);
      // Invisible cells draw neither text nor underline or strike lines, though their background
      // was already painted.
      if (!first.has(vt::attr::kInvisible)) {
        // Blanks at the end of a run draw nothing visible; they are not laid out.
        run.erase(run.find_last_not_of(' ') + 1);
        if (!run.empty()) {
          text.draw_mono(scene, run, look.foreground, {x, y}, kTerminalFontSize,
                         first.has(vt::attr::kBold) ? FontWeight::Bold : FontWeight::Regular,
                         first.has(vt::attr::kItalic));
        }
        if (first.has(vt::attr::kUnderline)) scene.fill_rect({x, y + ch - 2, width, 1}, look.foreground);
        if (first.has(vt::attr::kStrikethrough)) scene.fill_rect({x, y + std::round(ch / 2), width, 1}, look.foreground);
      }
      c = end;
    }
  }
  // The cursor is drawn only when shown and inside the copy's bounds.
  if (copy.cursor_shown && copy.cursor_row < copy.height && copy.cursor_column < copy.width) {
    const auto& cell = copy.row(copy.cursor_row)[copy.cursor_column];
    // On a wide character the cursor box covers both of its cells.
    const double span = cell.has(vt::attr::kWide) ? 2 : 1;
    Rect box{origin.x + cw * static_cast<double>(copy.cursor_column),
             origin.y + ch * static_cast<double>(copy.cursor_row), cw * span, ch};
    Look look = resolve(cell);
    if (copy.cursor_shape == vt::CursorShape::Underline) {
      // The underline is 12% of the cell height, at least 2 px. A 17 px cell gives 2.
      double thick = std::max(2.0, std::round(ch * 0.12));
      scene.fill_rect({box.x, box.bottom() - thick, box.width, thick}, look.foreground);
    } else if (copy.cursor_shape == vt::CursorShape::Bar) {
      // The bar is 15% of the cell width, at least 2 px. An 8.4 px cell gives 2.
      scene.fill_rect({box.x, box.y, std::max(2.0, std::round(cw * 0.15)), box.height}, look.foreground);
    } else if (cursor == CursorLook::Hollow) {
      // The outline is inset by half a pixel so the 1 px stroke stays inside the cell.
      scene.stroke_rect({box.x + 0.5, box.y + 0.5, box.width - 1, box.height - 1}, look.foreground, 1);
    } else {
      // The block takes the text's colour and the character under it the background's.
      scene.fill_rect(box, look.foreground);
      // The character under the block is redrawn in the background colour so it shows through;
      // blanks and invisible cells need no redraw.
      if (cell.character != 0 && cell.character != U' ' && !cell.has(vt::attr::kInvisible)) {
        run.clear();
        append_cell(run, cell);
        text.draw_mono(scene, run, look.background, {box.x, box.y}, kTerminalFontSize,
                       cell.has(vt::attr::kBold) ? FontWeight::Bold : FontWeight::Regular, cell.has(vt::attr::kItalic));
      }
    }
  }
  scene.pop_clip();
}

}  // namespace app::views
