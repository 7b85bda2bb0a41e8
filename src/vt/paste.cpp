#include "vt/paste.hpp"

namespace vt {
namespace {

constexpr std::string_view kStart = "\x1b[200~";
constexpr std::string_view kEnd = "\x1b[201~";

}  // namespace

std::string paste_bytes(std::string_view text, bool bracketed) {
  std::string body;
  body.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    body += text[i] == '\n' ? '\r' : text[i];
  }
  if (!bracketed) return body;
  // Removing one marker may join the bytes around it into another: repeat until none is left.
  for (std::size_t at; (at = body.find(kEnd)) != std::string::npos;) body.erase(at, kEnd.size());
  return std::string(kStart) + body + std::string(kEnd);
}

}  // namespace vt
