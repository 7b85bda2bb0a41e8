#include "platform/doc/uuid_key.hpp"

namespace vexa::doc::detail {

namespace {
constexpr char kHex[] = "0123456789abcdef";
bool dash_at(std::size_t i) { return i == 8 || i == 13 || i == 18 || i == 23; }
}  // namespace

std::optional<std::array<std::uint8_t, 16>> uuid_key_bytes(std::string_view key) {
  // Every saved profile key passes through here on each save: a table per byte and fixed
  // positions instead of a branch per character.
  static constexpr auto kValue = [] {
    std::array<std::int8_t, 256> t{};
    t.fill(-1);
    for (int c = '0'; c <= '9'; ++c) t[c] = static_cast<std::int8_t>(c - '0');
    for (int c = 'a'; c <= 'f'; ++c) t[c] = static_cast<std::int8_t>(c - 'a' + 10);
    return t;
  }();
  static constexpr std::uint8_t kPairs[16] = {0, 2, 4, 6, 9, 11, 14, 16, 19, 21, 24, 26, 28, 30, 32, 34};
  if (key.size() != 36 || key[8] != '-' || key[13] != '-' || key[18] != '-' || key[23] != '-') return std::nullopt;
  std::array<std::uint8_t, 16> out{};
  int bad = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    int hi = kValue[static_cast<unsigned char>(key[kPairs[i]])];
    int lo = kValue[static_cast<unsigned char>(key[kPairs[i] + 1])];
    bad |= hi | lo;
    out[i] = static_cast<std::uint8_t>(hi << 4 | lo);
  }
  // Upper case is not the canonical form: such a key is kept as a literal.
  if (bad < 0) return std::nullopt;
  return out;
}

std::string uuid_key_text(const std::uint8_t* bytes) {
  std::string out(36, '-');
  std::size_t at = 0;
  for (std::size_t i = 0; i < 16; ++i) {
    if (dash_at(at)) ++at;
    out[at++] = kHex[bytes[i] >> 4];
    out[at++] = kHex[bytes[i] & 15];
  }
  return out;
}

}  // namespace vexa::doc::detail
