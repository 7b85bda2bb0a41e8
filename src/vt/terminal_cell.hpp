#pragma once
// One grid position. A small plain record (16 bytes): the view copies the whole grid every
// frame.
#include <cstdint>
#include <type_traits>

namespace vt {

// A foreground or background colour: the default, a palette index 0..255, or direct RGB.
class Color {
 public:
  enum class Kind : std::uint8_t { Default = 0, Indexed = 1, Rgb = 2 };

  constexpr Color() = default;
  static constexpr Color indexed(std::uint8_t index) { return Color(kIndexedTag | index); }
  static constexpr Color rgb(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return Color(kRgbTag | (std::uint32_t{r} << 16) | (std::uint32_t{g} << 8) | b);
  }

  constexpr Kind kind() const { return static_cast<Kind>(bits_ >> 24); }
  constexpr bool is_default() const { return bits_ == 0; }
  constexpr std::uint8_t index() const { return static_cast<std::uint8_t>(bits_); }
  constexpr std::uint8_t red() const { return static_cast<std::uint8_t>(bits_ >> 16); }
  constexpr std::uint8_t green() const { return static_cast<std::uint8_t>(bits_ >> 8); }
  constexpr std::uint8_t blue() const { return static_cast<std::uint8_t>(bits_); }

  constexpr bool operator==(const Color&) const = default;

 private:
  static constexpr std::uint32_t kIndexedTag = 1u << 24;
  static constexpr std::uint32_t kRgbTag = 2u << 24;
  constexpr explicit Color(std::uint32_t bits) : bits_(bits) {}
  std::uint32_t bits_ = 0;
};

// Attribute flags of a cell (TerminalCell::attributes).
namespace attr {
inline constexpr std::uint16_t kBold = 1u << 0;
inline constexpr std::uint16_t kFaint = 1u << 1;
inline constexpr std::uint16_t kItalic = 1u << 2;
inline constexpr std::uint16_t kUnderline = 1u << 3;
inline constexpr std::uint16_t kBlink = 1u << 4;
inline constexpr std::uint16_t kReverse = 1u << 5;
inline constexpr std::uint16_t kInvisible = 1u << 6;
inline constexpr std::uint16_t kStrikethrough = 1u << 7;
// The left half of a character two cells wide; the cell to its right is its continuation.
inline constexpr std::uint16_t kWide = 1u << 8;
// The right half of a wide character: holds no character of its own (character 0).
inline constexpr std::uint16_t kWideContinuation = 1u << 9;
}  // namespace attr

struct TerminalCell {
  char32_t character = U' ';
  Color foreground;
  Color background;
  std::uint16_t attributes = 0;
  // One combining mark drawn over the character, 0 when none. Marks beyond the first, and
  // marks outside the Basic Multilingual Plane, are dropped.
  char16_t combining = 0;

  constexpr bool has(std::uint16_t flag) const { return (attributes & flag) != 0; }
  bool operator==(const TerminalCell&) const = default;
};

inline constexpr TerminalCell kBlankCell{};

// The pen a screen starts with: default colours, no attributes, no character.
inline constexpr TerminalCell kDefaultPen = [] {
  TerminalCell pen;
  pen.character = 0;
  return pen;
}();

static_assert(std::is_trivially_copyable_v<TerminalCell>);
static_assert(sizeof(TerminalCell) == 16);

}  // namespace vt
