#pragma once
// What a key sends to the program running in the terminal.
#include <string>
#include <string_view>

namespace vt {

struct KeyModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
};

// The bytes for a key named `key` ("Enter", "ArrowUp", or the character) that typed `text`;
// empty when the key sends nothing.
std::string key_bytes(std::string_view key, std::string_view text, KeyModifiers modifiers);

}  // namespace vt
