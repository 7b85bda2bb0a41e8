/*
 * Turns launcher key names into press and release sequences with launch::key_events, typed text
 * into events with launch::typing_events, and SDL scancodes and keycodes into the app's key and
 * code names. describe flattens an event list into one text line per event, so a whole sequence is
 * checked against a single expected string. Accepted names are checked event by event, and a set
 * of malformed names must be refused.
 */
#include <gtest/gtest.h>

#include "platform/ui/launch.hpp"
#include "platform/ui/sdl_keys.hpp"

namespace vexa_ui {
namespace {

// One line per event: "+" press or "-" release, the key, its physical code, its text and the
// modifiers held (c a s m).
std::string describe(const std::vector<Key>& keys) {
  std::string out;
  for (const auto& k : keys) {
    const auto& m = k.modifiers;
    // A modifier's own press already lists itself, and its release lists it no longer: "+Control
    // ControlLeft '' c" is followed later by "-Control ControlLeft '' " with an empty modifier
    // field.
    out += (k.pressed ? "+" : "-") + k.key + " " + k.code + " '" + k.text + "' " + (m.ctrl ? "c" : "") +
           (m.alt ? "a" : "") + (m.shift ? "s" : "") + (m.meta ? "m" : "") + "\n";
  }
  return out;
}

// Launcher key names, sent as a keyboard sends them: modifiers down first, the key down and up,
// the modifiers up in the reverse order.
TEST(LaunchKeys, NamesBecomePressesAndReleases) {
  // events is the exact describe output expected. "+" and "ctrl++" show that a trailing plus is
  // the key itself, not a separator. "shift+a" reports key and text as "A". "é" has no physical
  // code, so its code field is empty.
  struct Case {
    const char* name;
    const char* events;
  } cases[] = {
      {"F5", "+F5 F5 '' \n-F5 F5 '' \n"},
      {"f24", "+F24 F24 '' \n-F24 F24 '' \n"},
      {"ctrl+c", "+Control ControlLeft '' c\n+c KeyC 'c' c\n-c KeyC 'c' c\n-Control ControlLeft '' \n"},
      {"alt+F4", "+Alt AltLeft '' a\n+F4 F4 '' a\n-F4 F4 '' a\n-Alt AltLeft '' \n"},
      {"ctrl+shift+Tab",
       "+Control ControlLeft '' c\n+Shift ShiftLeft '' cs\n+Tab Tab '' cs\n-Tab Tab '' cs\n"
       "-Shift ShiftLeft '' c\n-Control ControlLeft '' \n"},
      {"super+e", "+Meta MetaLeft '' m\n+e KeyE 'e' m\n-e KeyE 'e' m\n-Meta MetaLeft '' \n"},
      {"shift+a", "+Shift ShiftLeft '' s\n+A KeyA 'A' s\n-A KeyA 'A' s\n-Shift ShiftLeft '' \n"},
      {"PageUp", "+PageUp PageUp '' \n-PageUp PageUp '' \n"},
      {"pagedown", "+PageDown PageDown '' \n-PageDown PageDown '' \n"},
      {"Insert", "+Insert Insert '' \n-Insert Insert '' \n"},
      {"Up", "+ArrowUp ArrowUp '' \n-ArrowUp ArrowUp '' \n"},
      {"Numpad7", "+7 Numpad7 '7' \n-7 Numpad7 '7' \n"},
      {"NumpadEnter", "+Enter NumpadEnter '' \n-Enter NumpadEnter '' \n"},
      {"Space", "+Space Space ' ' \n-Space Space ' ' \n"},
      {",", "+, Comma ',' \n-, Comma ',' \n"},
      {"+", "++ Equal '+' \n-+ Equal '+' \n"},
      {"ctrl++", "+Control ControlLeft '' c\n++ Equal '+' c\n-+ Equal '+' c\n-Control ControlLeft '' \n"},
      {"é", "+é  'é' \n-é  'é' \n"},
  };
  for (const auto& c : cases) {
    auto keys = launch::key_events(c.name);
    // ASSERT stops at the first name that fails to parse and prints the returned error.
    ASSERT_TRUE(keys) << c.name << ": " << keys.error();
    EXPECT_EQ(describe(*keys), c.events) << c.name;
  }
  // Refused: function numbers outside F1 to F24, an unknown modifier or key name, a two-letter
  // name and the empty string.
  for (const char* bad : {"F25", "F0", "ctrl+nope", "hyper+a", "PageSideways", "ab", ""}) {
    EXPECT_FALSE(launch::key_events(bad)) << bad;
  }
}

// "a" is typed bare. "!" sits on Digit1, so Shift goes down before it and comes up after its
// release.
TEST(LaunchKeys, TypedCapitalsAndUpperSignsHoldShift) {
  EXPECT_EQ(describe(launch::typing_events("a!")),
            "+a KeyA 'a' \n-a KeyA 'a' \n+Shift ShiftLeft '' s\n+! Digit1 '!' s\n-! Digit1 '!' s\n"
            "-Shift ShiftLeft '' \n");
}

// The window's physical keys, as SDL reports them, in the names the rest of the app uses.
TEST(WindowKeys, ScancodesAndKeycodesToNames) {
  struct Code {
    SDL_Scancode scancode;
    const char* code;
  } codes[] = {
      {SDL_SCANCODE_C, "KeyC"},         {SDL_SCANCODE_0, "Digit0"},       {SDL_SCANCODE_F1, "F1"},
      {SDL_SCANCODE_F12, "F12"},        {SDL_SCANCODE_F13, "F13"},        {SDL_SCANCODE_F24, "F24"},
      {SDL_SCANCODE_KP_0, "Numpad0"},   {SDL_SCANCODE_KP_7, "Numpad7"},   {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
      {SDL_SCANCODE_PAGEUP, "PageUp"},  {SDL_SCANCODE_INSERT, "Insert"},  {SDL_SCANCODE_LGUI, "MetaLeft"},
      {SDL_SCANCODE_RCTRL, "ControlRight"}, {SDL_SCANCODE_GRAVE, "Backquote"}, {SDL_SCANCODE_APOSTROPHE, "Quote"},
  };
  // Numpad scancodes keep their own names, such as Numpad7, rather than reusing the digit-row
  // names.
  for (const auto& c : codes) EXPECT_EQ(sdl::key_code(c.scancode), c.code) << c.code;
  struct Name {
    SDL_Keycode key;
    const char* name;
  } names[] = {
      {SDLK_F5, "F5"},         {SDLK_F13, "F13"},   {SDLK_F24, "F24"},     {SDLK_INSERT, "Insert"},
      {SDLK_PAGEDOWN, "PageDown"}, {SDLK_LCTRL, "Control"}, {SDLK_RGUI, "Meta"}, {SDLK_a, ""},
  };
  // A letter keycode such as SDLK_a maps to the empty string, while named keys and modifiers get
  // names; right Meta comes out as plain "Meta".
  for (const auto& n : names) EXPECT_EQ(sdl::key_name(n.key), n.name) << n.name;
}

}  // namespace
}  // namespace vexa_ui
