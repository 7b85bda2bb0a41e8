#pragma once
// The clipboard the widgets use: the window's system clipboard, or an in-process one headless.
// The primary selection is the X convention beside it: what was last selected, pasted with the
// middle button.
#include <functional>
#include <string>

namespace vexa_ui {

struct Clipboard {
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
  std::function<std::string()> get_primary;
  std::function<void(const std::string&)> set_primary;

  static Clipboard& current();  // process-wide; the launcher installs the window's
};

}  // namespace vexa_ui
