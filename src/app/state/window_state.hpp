#pragma once
// The window around the screens: which screen shows, the navigation panel, the content area and
// the pointer.
#include <optional>

#include "platform/ui/geometry.hpp"
#include "platform/ui/widgets/tooltip.hpp"

namespace app {

enum class Screen { List, FormNew, FormEdit, Session };

enum class NavForced { None, NarrowClosed, NarrowOpen };

struct WindowState {
  Screen screen = Screen::List;
  vexa_ui::Rect content;
  double scale = 1;  // physical pixels per logical pixel, from the last frame
  std::optional<bool> nav_choice;  // explicit open/closed over the layout's default
  vexa_ui::nav_split::FlapState flap;
  NavForced nav_forced = NavForced::None;
  bool reduced_motion = false;
  bool fullscreen = false;  // a session surface over the whole window
  // The form and the session's status card scroll when the window is too short for them.
  double page_scroll = 0;
  double page_scroll_max = 0;
  vexa_ui::Point pointer{-1, -1};
  bool pointer_down = false;  // the primary button, for the pressed look
  bool focused = true;        // the window has the keyboard (the terminal cursor is hollow without it)

  // Thresholds are in logical pixels, so a scale-2 display gets the same layout.
  bool narrow() const { return nav_forced != NavForced::None || content.width < 720; }
  // The panel's current target state.
  bool nav_open() const {
    if (nav_forced == NavForced::NarrowClosed) return nav_choice.value_or(false);
    if (nav_forced == NavForced::NarrowOpen) return nav_choice.value_or(true);
    return nav_choice.value_or(!narrow());
  }
};

}  // namespace app
