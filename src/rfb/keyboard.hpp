#pragma once
// Keys for a VNC desktop: the X11 key symbol of each key the user presses, and the keys a
// session holds down so that every release matches its press and all can be let go at once.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rfb/input.hpp"

namespace rfb {

// One key change as the window reports it.
struct KeyStroke {
  std::string_view code;  // physical key in UI Events form ("KeyC", "ShiftLeft"); may be empty
  std::string_view key;   // named key ("Enter", "F5") or the character
  std::string_view text;  // what the key typed
  bool chord = false;     // Control or Alt held: the key stands for its own character
  bool shift = false;
};

// The X11 keysym of a character: Latin-1 as itself, everything else in the Unicode range.
std::optional<std::uint32_t> character_keysym(char32_t c);

// The keysym a press sends: modifiers and other non-printing keys by their physical key (so left
// and right differ) or name; printable keys by the character they typed, or by the key's own
// character while Control or Alt is held. Nothing for a key without either.
std::optional<std::uint32_t> vnc_keysym(const KeyStroke& stroke);

// The keys one session holds on the remote desktop.
class VncKeyboard {
 public:
  // What a press or release sends. A release sends the keysym its press sent, whatever the
  // modifiers are now; the release of a key that is not held sends nothing.
  std::vector<VncInput> change(const KeyStroke& stroke, bool pressed);
  // Releases of every held key, the last pressed first; afterwards nothing is held.
  std::vector<VncInput> release_all();
  bool holding() const { return !held_.empty(); }

 private:
  struct Held {
    std::string id;  // the physical key, or the named key when the physical one is unknown
    std::uint32_t keysym;
  };
  std::vector<Held> held_;
};

}  // namespace rfb
