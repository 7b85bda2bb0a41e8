#pragma once
// How many cells a character takes: 0 for a combining mark (it joins the cell before), 2 for
// an East Asian wide or fullwidth character, 1 for everything else.
namespace vt {

int char_width(char32_t c);

}  // namespace vt
