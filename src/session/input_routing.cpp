/*
 * Routes window keys and pointer events to whichever session the SessionManager holds, trying SSH
 * first, then the device stream, then VNC. SSH input goes through the terminal helpers. Device
 * input goes out as device records, with coordinates turned from physical into logical pixels. VNC
 * input goes through the VncKeyboard and VncPointer kept in the surface memory, which remember
 * what is held. release_held_input empties those held sets and clears the button mask, so a later
 * session starts with nothing pressed.
 */
#include "session/input_routing.hpp"

#include <span>

#include "device/input.hpp"
#include "ssh/input.hpp"
#include "session/terminal_input.hpp"

namespace session {

using SK = vexa::sys::SessionStatus::Kind;

bool route_session_key(SessionManager& sessions, const vexa_ui::Key& key) {
  auto status = sessions.status();
  // Only a connected session takes keys; otherwise they fall through to the application.
  if (!status || status->kind != SK::Connected) return false;
  if (auto* s = sessions.ssh_session()) {
    terminal_key(sessions, *s, key);
    return true;
  }
  if (auto* v = sessions.vnc_session()) {
    const auto& m = key.modifiers;
    // Ctrl, Alt and Meta are folded into one flag, with Shift kept apart.
    rfb::send_vnc_key(*v, sessions.surface.keyboard,
                      {key.code, key.key, key.text, m.ctrl || m.alt || m.meta, m.shift}, key.pressed);
    return true;
  }
  return false;
}

bool route_device_key(SessionManager& sessions, const vexa_ui::Key& key) {
  auto* d = sessions.device_session();
  if (!d || d->status.kind != SK::Connected) return false;
  // A key without a physical code is still reported as taken, but nothing is sent.
  if (!key.code.empty()) device::send_key(sessions.streams, *d, key.code, key.pressed);
  return true;
}

bool release_held_input(SessionManager& sessions) {
  bool held = false;
  if (auto* d = sessions.device_session()) held = device::release_held_input(sessions.streams, *d);
  auto& surface = sessions.surface;
  auto* v = sessions.vnc_session();
  // Held keys are taken even with no VNC session, so none stay held for the next one.
  auto keys = surface.keyboard.release_all();
  if (v) {
    // Send failures are ignored; the keys are forgotten either way.
    for (const auto& input : keys) (void)rfb::send_vnc_input(*v, input);
    // release_all comes first in the expression, so an earlier true result cannot skip it.
    held = surface.pointer.release_all(*v, surface.drawn) || held;
  }
  // The mask is cleared even with no VNC session present.
  surface.pointer.mask = 0;
  return held || !keys.empty();
}

PointerOutcome route_pointer(SessionManager& sessions, const vexa_ui::Event& event, double scale, bool dialog_open) {
  if (auto* s = sessions.ssh_session()) {
    auto status = s->status->get();
    if (dialog_open || status.kind != SK::Connected || !s->terminal) return {};
    return terminal_pointer(sessions, *s, event, scale);
  }
  if (auto* d = sessions.device_session()) {
    if (dialog_open) return {};
    std::optional<vexa_ui::Rect> drawn;
    // The surface keeps corners while the device takes origin and size: x0 10 and x1 110 give a
    // width of 100.
    if (auto& r = sessions.surface.drawn) drawn = vexa_ui::Rect{r->x0, r->y0, r->x1 - r->x0, r->y1 - r->y0};
    if (auto* move = std::get_if<vexa_ui::PointerMove>(&event)) {
      device::send_pointer_move(sessions.streams, *d, drawn, move->position.x / scale, move->position.y / scale);
      return {};
    }
    if (auto* button = std::get_if<vexa_ui::PointerButton>(&event)) {
      // The device call decides whether the press was taken; a repaint is never asked for here.
      return {device::send_pointer_button(sessions.streams, *d, drawn, button->button, button->pressed,
                                          button->position.x / scale, button->position.y / scale),
              false};
    }
    return {};
  }
  auto* v = sessions.vnc_session();
  if (!v) return {};
  auto& surface = sessions.surface;
  if (auto* move = std::get_if<vexa_ui::PointerMove>(&event)) {
    // Hover and tooltips still follow the pointer: motion is never taken.
    return {false, surface.pointer.move(*v, surface.drawn, move->position.x / scale, move->position.y / scale, dialog_open)};
  }
  if (auto* button = std::get_if<vexa_ui::PointerButton>(&event)) {
    auto& drawn = surface.drawn;
    vexa_ui::Point p{button->position.x / scale, button->position.y / scale};
    // Half-open bounds: a point on x1 or y1 is already outside.
    bool inside = drawn && p.x >= drawn->x0 && p.x < drawn->x1 && p.y >= drawn->y0 && p.y < drawn->y1;
    auto bit = rfb::vnc_button_bit(button->button);
    bool held = bit && (surface.pointer.mask & *bit);
    // Outside the image, only the release of a button the desktop holds goes on, so a drag that
    // leaves the picture still ends remotely.
    if (!inside && (button->pressed || !held)) return {};
    // Moving first makes the button message carry the click's position; outside, only the stored
    // position changes.
    if (inside) surface.pointer.move(*v, drawn, p.x, p.y, dialog_open);
    else surface.pointer.x = p.x, surface.pointer.y = p.y;
    surface.pointer.button(*v, drawn, button->button, button->pressed, dialog_open);
    return {true, false};
  }
  return {};
}

}  // namespace session
