// The block writers must touch exactly the cells asked for, whatever the length.
#include "vt/cell_fill.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

namespace vt {
namespace {

// Foreground and background are fixed, and only the character and attributes vary. A writer must
// therefore carry the pen's colours into every cell it writes.
TerminalCell cell(char32_t c, std::uint16_t attributes) {
  TerminalCell out;
  out.character = c;
  out.foreground = Color::indexed(3);
  out.background = Color::rgb(1, 2, 3);
  out.attributes = attributes;
  return out;
}

// The pen used below carries kBold and the sentinel kReverse. A sentinel cell that gets
// overwritten therefore fails the comparison even where its character matches.
const TerminalCell kSentinel = cell(U'#', attr::kReverse);

using AsciiWriter = void (*)(TerminalCell*, const std::uint8_t*, std::size_t, const TerminalCell&);

// The public writer, and each processor-specific one it may choose, whatever this machine picks.
std::vector<std::pair<const char*, AsciiWriter>> ascii_writers() {
  // The SSE2 and AVX2 entries copy the first 16 bytes of the pen into the __m128i that the detail
  // writers take. AVX2 is added only when kHaveAvx2 reports it at run time.
  std::vector<std::pair<const char*, AsciiWriter>> out{{"dispatch", write_ascii_cells}};
#if defined(__SSE2__)
  out.emplace_back("sse2", [](TerminalCell* dst, const std::uint8_t* src, std::size_t n,
                              const TerminalCell& pen) {
    __m128i v;
    std::memcpy(&v, &pen, sizeof v);
    detail::write_ascii_cells_sse2(dst, src, n, v);
  });
#endif
#if defined(VT_CELL_FILL_AVX2)
  if (detail::kHaveAvx2) {
    out.emplace_back("avx2", [](TerminalCell* dst, const std::uint8_t* src, std::size_t n,
                                const TerminalCell& pen) {
      if (n <= 4) return write_ascii_cells(dst, src, n, pen);  // it takes longer runs only
      __m128i v;
      std::memcpy(&v, &pen, sizeof v);
      detail::write_ascii_cells_avx2(dst, src, n, v);
    });
  }
#endif
  return out;
}

TEST(CellFill, WriteAsciiCellsWritesExactlyNCells) {
  std::vector<std::uint8_t> src;
  // Printable bytes 0x20 to 0x7F. For example, i = 14 gives 0x20 + 98 % 96 = 0x22.
  for (int i = 0; i < 100; ++i) src.push_back(static_cast<std::uint8_t>(0x20 + (i * 7) % 0x60));
  const TerminalCell pen = cell(0, attr::kBold);
  for (auto [name, write] : ascii_writers()) {
    // Offsets 0, 1 and 5 move the start off alignment. n from 0 to 70 covers empty runs, short
    // tails and several vector widths. offset + n reaches at most 75, inside the 80 cells.
    for (std::size_t offset : {0u, 1u, 5u}) {
      for (std::size_t n = 0; n <= 70; ++n) {
        std::vector<TerminalCell> cells(80, kSentinel);
        write(cells.data() + offset, src.data() + offset, n, pen);
        for (std::size_t i = 0; i < cells.size(); ++i) {
          bool inside = i >= offset && i < offset + n;
          TerminalCell expected = inside ? cell(src[i], attr::kBold) : kSentinel;
          ASSERT_EQ(cells[i], expected)
              << name << " n " << n << " offset " << offset << " cell " << i;
        }
      }
    }
  }
}

TEST(CellFill, FillCellsWritesExactlyNCells) {
  for (std::size_t n = 0; n <= 20; ++n) {
    std::vector<TerminalCell> cells(24, kSentinel);
    // Writing from index 1 checks both edges: cell 0 and every cell past n must stay sentinel.
    fill_cells(cells.data() + 1, n, kBlankCell);
    for (std::size_t i = 0; i < cells.size(); ++i) {
      ASSERT_EQ(cells[i], (i >= 1 && i <= n) ? kBlankCell : kSentinel) << n << " " << i;
    }
  }
}

}  // namespace
}  // namespace vt
