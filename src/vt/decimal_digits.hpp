#pragma once
// Reading the decimal digits of a control sequence's parameter eight bytes at a time.
// Parameters are short numbers of varying length, and a loop over their digits pays a
// mispredicted branch at the end of nearly every one; here the length comes from a bit mask.
#include <bit>
#include <cstdint>
#include <cstring>

namespace vt {

struct DigitRun {
  std::uint32_t value = 0;  // of the digits read, exact (at most 99,999,999)
  unsigned length = 0;      // 0..8; 8 means more digits may follow
};

// The digits at the start of p[0..7]; all eight bytes must be readable.
inline DigitRun leading_digits(const std::uint8_t* p) {
  constexpr std::uint64_t kOnes = 0x0101010101010101u;
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  static_assert(std::endian::native == std::endian::little, "p[0] must be the low byte");
  // Each byte minus '0': a digit becomes 0..9, any other byte 10..255. A borrow or carry
  // only runs upwards from the first non-digit, past which nothing is read.
  std::uint64_t d = word - kOnes * '0';
  std::uint64_t non_digit = ((d + kOnes * 0x76) | d) & (kOnes * 0x80);
  unsigned length = non_digit ? static_cast<unsigned>(std::countr_zero(non_digit)) / 8 : 8;
  if (length == 0) return {};
  // Keep the digits, moved to the high end: the bytes below become leading zeros.
  d <<= 8 * (8 - length);
  // Pairs, then quads, then the whole: byte 0 holds the most significant digit.
  d = d * 10 + (d >> 8);
  d = ((d & 0x000000FF000000FFu) * (100 + (1000000ull << 32)) +
       ((d >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32))) >>
      32;
  return {static_cast<std::uint32_t>(d), length};
}

}  // namespace vt
