#pragma once
// What pasted text sends to the program.
#include <string>
#include <string_view>

namespace vt {

// `text` with line ends as carriage returns (what Enter sends), wrapped in ESC [ 200 ~ and
// ESC [ 201 ~ when the program asked for bracketed paste. Any end marker inside the text is
// removed, so pasted text can never end the bracket early and be run as typed input.
std::string paste_bytes(std::string_view text, bool bracketed);

}  // namespace vt
