#pragma once
// Input events as the application sees them. Pointer positions are in physical pixels (the app
// divides by the scale factor). A key event carries its named key, the text it produced, the
// physical key code (UI Events names such as "KeyQ") and the modifiers; pointer events carry
// the modifiers held when they happened.
#include <string>
#include <variant>

#include "platform/ui/geometry.hpp"

namespace vexa_ui {

struct Modifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool meta = false;  // the platform's command key
  bool shortcut() const { return ctrl || meta; }
};

struct PointerMove {
  Point position;
  Modifiers modifiers{};
};
struct PointerButton {
  Point position;
  int button = 0;  // 0 primary, 1 secondary, 2 middle
  bool pressed = true;
  Modifiers modifiers{};
};
struct Wheel {
  Point position;
  double dx = 0, dy = 0;
  bool in_lines = true;  // lines, or pixel deltas
  Modifiers modifiers{};
};
struct Key {
  std::string key;   // named key ("Enter", "ArrowUp", "Space") or the character for printable keys
  std::string text;  // what the key typed; Control+letter still carries its letter
  std::string code;  // physical key ("KeyQ", "Digit1", "ControlLeft"), empty when unknown
  Modifiers modifiers;
  bool pressed = true;
};
// Text that arrived without a key (an input method commit).
struct TextCommit {
  std::string text;
};
struct FocusLost {};
struct FocusGained {};

using Event = std::variant<PointerMove, PointerButton, Wheel, Key, TextCommit, FocusLost, FocusGained>;

// The modifiers an event carries; none for those without any.
inline Modifiers modifiers_of(const Event& event) {
  return std::visit(
      [](const auto& e) {
        if constexpr (requires { e.modifiers; }) {
          return e.modifiers;
        } else {
          return Modifiers{};
        }
      },
      event);
}

}  // namespace vexa_ui
