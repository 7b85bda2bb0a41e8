#include "platform/doc/compress.hpp"

#include <libdeflate.h>

#include <cstdlib>
#include <memory>

namespace vexa::doc::detail {

namespace {

// Level 1 of this compressor makes the same size as zlib's level 3 in less than half the time;
// saving happens after every committed edit.
constexpr int kLevel = 1;

struct FreeCompressor {
  void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
struct FreeDecompressor {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

}  // namespace

std::string deflate_body(std::string_view body) {
  // Allocating one is a large part of compressing a small body: keep one per thread.
  thread_local std::unique_ptr<libdeflate_compressor, FreeCompressor> compressor(
      libdeflate_alloc_compressor(kLevel));
  if (!compressor) return {};
  std::string out(libdeflate_zlib_compress_bound(compressor.get(), body.size()), '\0');
  std::size_t size = libdeflate_zlib_compress(compressor.get(), body.data(), body.size(),
                                              out.data(), out.size());
  if (size == 0) return {};
  out.resize(size);
  return out;
}

std::optional<std::string> inflate_body(std::string_view stream, std::size_t size) {
  thread_local std::unique_ptr<libdeflate_decompressor, FreeDecompressor> decompressor(
      libdeflate_alloc_decompressor());
  if (!decompressor) return std::nullopt;
  std::string body(size, '\0');
  std::size_t used = 0, made = 0;
  auto rc = libdeflate_zlib_decompress_ex(decompressor.get(), stream.data(), stream.size(),
                                          body.data(), body.size(), &used, &made);
  if (rc != LIBDEFLATE_SUCCESS || used != stream.size() || made != size) return std::nullopt;
  return body;
}

}  // namespace vexa::doc::detail
