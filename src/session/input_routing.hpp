#pragma once
// Window input for the one live session on screen: keys and pointer events go to whichever
// transport it uses (terminal bytes, VNC key and pointer messages, device input records).
#include "platform/ui/event.hpp"
#include "session/session_manager.hpp"

namespace session {

// A key for the connected SSH or VNC session; true when the session took it (releases
// included, so they do not reach the application's shortcuts). A VNC desktop gets each press
// and release as it happens; a terminal only the presses.
bool route_session_key(SessionManager& sessions, const vexa_ui::Key& key);
// A physical key change for the connected device stream; true when taken.
bool route_device_key(SessionManager& sessions, const vexa_ui::Key& key);

// Lets go of every key and button the VNC desktop or the device holds, once: called when the
// session is no longer the one shown or the window no longer gets the keyboard and pointer, as
// their releases would go elsewhere. Returns whether anything was held.
bool release_held_input(SessionManager& sessions);

struct PointerOutcome {
  bool taken = false;    // the event went to the session and nothing else should act on it
  bool repaint = false;  // the remote pointer's drawn position changed
};
// Pointer motion and buttons over the drawn session image; `scale` turns the event's physical
// pixels into logical ones. While a dialog is open nothing new is pressed; a button released
// outside the picture is let go at its nearest edge point.
PointerOutcome route_pointer(SessionManager& sessions, const vexa_ui::Event& event, double scale, bool dialog_open);

}  // namespace session
