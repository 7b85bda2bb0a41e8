#pragma once
// Writing runs of cells quickly: blanking, and a run of ASCII characters that share one pen.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vt/terminal_cell.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace vt {

// The character is the cell's first 32 bits, so a cell is its pen (character 0) with the
// character or-ed into the low lane.
static_assert(offsetof(TerminalCell, character) == 0);

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VT_CELL_FILL_AVX2 1
namespace detail {

// Writing cells is most of the stores a screen makes; where the processor has them, 32-byte
// stores halve their number (checked once, as the binary targets plain x86-64).
inline const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();

[[gnu::target("avx2")]] inline void fill_cells_avx2(TerminalCell* dst, std::size_t n,
                                                    __m128i value) {
  __m256i pair = _mm256_broadcastsi128_si256(value);
  std::size_t i = 0;
  for (; i + 2 <= n; i += 2) _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + i), pair);
  if (i < n) _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i), value);
}

// Four cells from four characters in two 32-byte stores.
[[gnu::target("avx2")]] inline void write_four_avx2(TerminalCell* dst, const std::uint8_t* src,
                                                    __m256i pen_pair) {
  std::uint32_t word;
  std::memcpy(&word, src, sizeof word);
  // The characters as 16-bit values: c0 0 c1 0 c2 0 c3 0, so that widening each byte of a
  // pair to 64 bits puts its two characters 16 bytes apart, one per cell.
  __m128i wide = _mm_cvtepu8_epi16(_mm_cvtsi32_si128(static_cast<int>(word)));
  __m256i first = _mm256_or_si256(pen_pair, _mm256_cvtepu8_epi64(wide));
  __m256i second = _mm256_or_si256(pen_pair, _mm256_cvtepu8_epi64(_mm_srli_si128(wide, 4)));
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst), first);
  _mm256_storeu_si256(reinterpret_cast<__m256i*>(dst + 2), second);
}

// A run of more than four: whole groups of four, the last one overlapping the one before.
[[gnu::target("avx2")]] inline void write_ascii_cells_avx2(TerminalCell* dst,
                                                           const std::uint8_t* src, std::size_t n,
                                                           __m128i pen) {
  __m256i pair = _mm256_broadcastsi128_si256(pen);
  for (std::size_t i = 0; i + 4 < n; i += 4) write_four_avx2(dst + i, src + i, pair);
  write_four_avx2(dst + n - 4, src + n - 4, pair);
}

}  // namespace detail
#endif

#if defined(__SSE2__)
namespace detail {

// Runs between control sequences are often a few characters long, and a loop whose trip count
// varies from run to run mispredicts its exit. So cells go four at a time, and the last group
// of a run repeats its final cell instead of stopping early: a run of 1..4 is one group whatever
// its length, and nothing outside dst[0..n) is read or written.
inline void write_ascii_cells_sse2(TerminalCell* dst, const std::uint8_t* src, std::size_t n,
                                   __m128i pen) {
  auto out = reinterpret_cast<__m128i*>(dst);
  for (std::size_t i = 0; i < n; i += 4) {
    std::size_t last = n - 1;
    std::size_t j1 = std::min(i + 1, last);
    std::size_t j2 = std::min(i + 2, last);
    std::size_t j3 = std::min(i + 3, last);
    _mm_storeu_si128(out + i, _mm_or_si128(pen, _mm_cvtsi32_si128(src[i])));
    _mm_storeu_si128(out + j1, _mm_or_si128(pen, _mm_cvtsi32_si128(src[j1])));
    _mm_storeu_si128(out + j2, _mm_or_si128(pen, _mm_cvtsi32_si128(src[j2])));
    _mm_storeu_si128(out + j3, _mm_or_si128(pen, _mm_cvtsi32_si128(src[j3])));
  }
}

}  // namespace detail
#endif

// dst[i] = value, for i < n.
inline void fill_cells(TerminalCell* dst, std::size_t n, const TerminalCell& value) {
#if defined(__SSE2__)
  __m128i v;
  std::memcpy(&v, &value, sizeof v);
#if defined(VT_CELL_FILL_AVX2)
  if (detail::kHaveAvx2) {
    detail::fill_cells_avx2(dst, n, v);
    return;
  }
#endif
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
#if defined(VT_CELL_FILL_AVX2)
  if (n > 4 && detail::kHaveAvx2) {
    detail::write_ascii_cells_avx2(dst, src, n, v);
    return;
  }
#endif
  detail::write_ascii_cells_sse2(dst, src, n, v);
#else
  for (std::size_t i = 0; i < n; ++i) {
    dst[i] = pen;
    dst[i].character = src[i];
  }
#endif
}

}  // namespace vt
