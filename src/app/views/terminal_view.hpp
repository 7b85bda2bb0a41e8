#pragma once
// The terminal surface: the cell size of the terminal font, how many cells a surface holds, and
// drawing one copied screen of cells.
#include <cstddef>
#include <optional>

#include "platform/ui/geometry.hpp"
#include "platform/ui/scene.hpp"
#include "platform/ui/text.hpp"
#include "vt/terminal_cell.hpp"
#include "vt/terminal_screen.hpp"

namespace app::views {

inline constexpr double kTerminalFontSize = 14;
// Space between the surface's edge and the grid.
inline constexpr double kTerminalPadding = 8;

struct TerminalMetrics {
  double cell_width = 8.4;
  double cell_height = 17;
};

struct TerminalGrid {
  std::size_t columns = 80;
  std::size_t rows = 24;
  bool operator==(const TerminalGrid&) const = default;
};

// Measured from the terminal font, in logical pixels.
TerminalMetrics terminal_metrics(const vexa_ui::TextRenderer& text);
// As many whole cells as fit inside the padded surface, at least 2x1.
TerminalGrid terminal_grid(vexa_ui::Rect surface, TerminalMetrics metrics);
// The top-left of the grid's first cell.
vexa_ui::Point terminal_origin(vexa_ui::Rect surface);

// xterm's 256 colours: the 16 of the palette, a 6x6x6 cube, then 24 greys.
vexa_ui::Color indexed_color(std::uint8_t index);
// A cell colour; the default is the palette's foreground or background.
vexa_ui::Color terminal_color(vt::Color color, bool foreground);

enum class CursorLook { Block, Hollow };

// Selected cells in rows of the copy, first to last inclusive (reading order).
struct CopySelection {
  std::size_t first_row = 0, first_column = 0;
  std::size_t last_row = 0, last_column = 0;
};
inline constexpr vexa_ui::Color kSelectionColor = vexa_ui::Color::rgb(0x33507A);

// One frame of the terminal: backgrounds as runs, text as runs of one look, decorations and
// the cursor.
void draw_terminal_cells(vexa_ui::Scene& scene, const vexa_ui::TextRenderer& text, const vt::ScreenCopy& copy,
                         vexa_ui::Rect surface, TerminalMetrics metrics, CursorLook cursor,
                         const std::optional<CopySelection>& selection = std::nullopt);

}  // namespace app::views
