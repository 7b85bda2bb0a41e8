#include "platform/sys/secret_text.hpp"

#include <string.h>

namespace vexa::sys {

void wipe_string(std::string& text) noexcept {
  // The whole capacity: a shorter value may have replaced a longer one in the same buffer.
  text.resize(text.capacity());
  explicit_bzero(text.data(), text.size());
  text.clear();
}

// Swapping hands the heap buffer over without a copy; the source keeps only what wipe() clears.
SecretText::SecretText(SecretText&& other) noexcept {
  text_.swap(other.text_);
  other.wipe();
}

SecretText& SecretText::operator=(SecretText&& other) noexcept {
  if (this != &other) {
    wipe();
    text_.swap(other.text_);
    other.wipe();
  }
  return *this;
}

void SecretText::wipe() noexcept { wipe_string(text_); }

}  // namespace vexa::sys
