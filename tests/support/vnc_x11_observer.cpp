/*
 * Opens its own Xlib connection to the display and subscribes to key presses and releases on the
 * root window, then lets tests collect those events or poll the pointer. State keeps the Display
 * and root window out of the header. When XOpenDisplay fails, display stays null and ok() reports
 * false.
 */
#include "support/vnc_x11_observer.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <thread>

namespace rfb::test {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

struct X11Observer::State {
  Display* display = nullptr;
  Window root = 0;
};

X11Observer::X11Observer(const std::string& display) : state_(std::make_unique<State>()) {
  state_->display = XOpenDisplay(display.c_str());
  if (!state_->display) return;
  state_->root = DefaultRootWindow(state_->display);
  XSelectInput(state_->display, state_->root, KeyPressMask | KeyReleaseMask);
  // XSync makes the event selection take effect before the test sends input, so no early key is
  // missed.
  XSync(state_->display, False);
}

X11Observer::~X11Observer() {
  if (state_->display) XCloseDisplay(state_->display);
}

bool X11Observer::ok() const { return state_->display != nullptr; }

std::vector<X11Observer::Key> X11Observer::keys(std::size_t count, int wait_ms) {
  std::vector<Key> out;
  auto deadline = Clock::now() + std::chrono::milliseconds(wait_ms);
  while (out.size() < count && Clock::now() < deadline) {
    while (XPending(state_->display) > 0) {
      XEvent e;
      XNextEvent(state_->display, &e);
      if (e.type == KeyPress || e.type == KeyRelease) {
        // Index 0 gives the unshifted keysym. Only Shift, Control and Mod1 are kept, which match
        // kShift, kControl and kAlt.
        out.push_back({e.type == KeyPress, static_cast<std::uint32_t>(XLookupKeysym(&e.xkey, 0)),
                       e.xkey.state & (ShiftMask | ControlMask | Mod1Mask)});
      }
    }
    std::this_thread::sleep_for(5ms);
  }
  return out;
}

bool X11Observer::wait_pointer(int x, int y, std::uint8_t buttons) {
  // RFB bits 1, 2 and 4 map to X buttons 1 to 3; for example, buttons 5 wants Button1Mask and
  // Button3Mask together.
  unsigned want = ((buttons & 1) ? Button1Mask : 0) | ((buttons & 2) ? Button2Mask : 0) |
                  ((buttons & 4) ? Button3Mask : 0);
  auto deadline = Clock::now() + 5s;
  while (Clock::now() < deadline) {
    Window r, child;
    int rx, ry, wx, wy;
    unsigned mask;
    XQueryPointer(state_->display, state_->root, &r, &child, &rx, &ry, &wx, &wy, &mask);
    if (rx == x && ry == y && (mask & (Button1Mask | Button2Mask | Button3Mask)) == want) {
      return true;
    }
    std::this_thread::sleep_for(10ms);
  }
  return false;
}

}  // namespace rfb::test
