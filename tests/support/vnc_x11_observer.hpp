#pragma once
// Watches an X display from the server's side: key events delivered to the root window and
// the pointer's position and buttons. Used to check that VNC input really reached the server.
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace rfb::test {

class X11Observer {
 public:
  explicit X11Observer(const std::string& display);
  ~X11Observer();
  bool ok() const;

  // Modifier bits of a key event: those held when it happened (X11's own mask values).
  static constexpr std::uint32_t kShift = 1, kControl = 4, kAlt = 8;
  struct Key {
    bool pressed;
    std::uint32_t keysym;  // the key's unshifted symbol
    std::uint32_t modifiers = 0;
    bool operator==(const Key&) const = default;
    // Readable in failure messages.
    friend void PrintTo(const Key& k, std::ostream* os) {
      *os << (k.pressed ? "+" : "-") << std::hex << "0x" << k.keysym << "/" << k.modifiers << std::dec;
    }
  };
  // Key events until `count` arrived or `wait_ms` passed.
  std::vector<Key> keys(std::size_t count, int wait_ms = 5000);
  // Waits until the pointer is at (x, y) with exactly `buttons` held (RFB mask bits).
  bool wait_pointer(int x, int y, std::uint8_t buttons);

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace rfb::test
