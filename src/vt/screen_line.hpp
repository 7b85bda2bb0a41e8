#pragma once
// One row of cells, on the screen or in the scrollback.
#include <vector>

#include "vt/terminal_cell.hpp"

namespace vt {

struct ScreenLine {
  std::vector<TerminalCell> cells;
  // The text ran on past the last column into the next line (an automatic wrap), so the two
  // are one line of text.
  bool wrapped = false;
};

}  // namespace vt
