#pragma once
// The saved body's compression: a zlib stream (deflate with an Adler-32 trailer), which every
// earlier build reads.
#include <optional>
#include <string>
#include <string_view>

namespace vexa::doc::detail {

// Empty when the compressor could not be had.
std::string deflate_body(std::string_view body);
// The body of exactly `size` bytes, or nothing when the stream is damaged, ends early, holds a
// different length, or is followed by other bytes.
std::optional<std::string> inflate_body(std::string_view stream, std::size_t size);

}  // namespace vexa::doc::detail
