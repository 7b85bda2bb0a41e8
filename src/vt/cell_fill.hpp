#pragma once
// Writing runs of cells quickly: blanking, and a run of ASCII characters that share one pen.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vt/terminal_cell.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vt {

// The character is the cell's first 32 bits, so a cell is its pen (character 0) with the
// character or-ed into the low lane.
static_assert(offsetof(TerminalCell, character) == 0);

// dst[i] = value, for i < n.
inline void fill_cells(TerminalCell* dst, std::size_t n, const TerminalCell& value) {
#if defined(__SSE2__)
  __m128i v;
  std::memcpy(&v, &value, sizeof v);
  auto out = reinterpret_cast<__m128i*>(dst);
  for (std::size_t i = 0; i < n; ++i) _mm_storeu_si128(out + i, v);
#else
  for (std::size_t i = 0; i < n; ++i) dst[i] = value;
#endif
}

// dst[i] = `pen` with character src[i], for i < n. `pen` holds character 0.
inline void write_ascii_cells(TerminalCell* dst, const std::uint8_t* src, std::size_t n,
                              const TerminalCell& pen) {
#if defined(__SSE2__)
  __m128i v;
  std::memcpy(&v, &pen, sizeof v);
  auto out = reinterpret_cast<__m128i*>(dst);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    std::uint32_t word;
    std::memcpy(&word, src + i, sizeof word);
    _mm_storeu_si128(out + i, _mm_or_si128(v, _mm_cvtsi32_si128(static_cast<int>(word & 0xFF))));
    _mm_storeu_si128(out + i + 1,
                     _mm_or_si128(v, _mm_cvtsi32_si128(static_cast<int>((word >> 8) & 0xFF))));
    _mm_storeu_si128(out + i + 2,
                     _mm_or_si128(v, _mm_cvtsi32_si128(static_cast<int>((word >> 16) & 0xFF))));
    _mm_storeu_si128(out + i + 3, _mm_or_si128(v, _mm_cvtsi32_si128(static_cast<int>(word >> 24))));
  }
  for (; i < n; ++i) _mm_storeu_si128(out + i, _mm_or_si128(v, _mm_cvtsi32_si128(src[i])));
#else
  for (std::size_t i = 0; i < n; ++i) {
    dst[i] = pen;
    dst[i].character = src[i];
  }
#endif
}

}  // namespace vt
