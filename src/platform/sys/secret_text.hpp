#pragma once
// A password or passphrase in memory: moved, never copied, and overwritten with zeros when
// dropped, so a freed heap block or a moved-from buffer does not keep the secret around.
#include <string>
#include <string_view>

namespace vexa::sys {

class SecretText {
 public:
  SecretText() = default;
  explicit SecretText(std::string_view text) : text_(text) {}
  SecretText(SecretText&& other) noexcept;
  SecretText& operator=(SecretText&& other) noexcept;
  SecretText(const SecretText&) = delete;
  SecretText& operator=(const SecretText&) = delete;
  ~SecretText() { wipe(); }

  std::string_view view() const { return text_; }
  const char* c_str() const { return text_.c_str(); }
  bool operator==(const SecretText& other) const { return text_ == other.text_; }

 private:
  void wipe() noexcept;
  std::string text_;
};

// Overwrites every byte `text` holds, then empties it.
void wipe_string(std::string& text) noexcept;

}  // namespace vexa::sys
