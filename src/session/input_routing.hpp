#pragma once
// Window input for the one live session on screen: keys and pointer events go to whichever
// transport it uses (terminal bytes, VNC key and pointer messages, device input records).
#include "platform/ui/event.hpp"
#include "session/session_manager.hpp"

namespace session {

// A key for the connected SSH or VNC session; true when the session took it (releases
// included, so they do not reach the application's shortcuts).
bool route_session_key(SessionManager& sessions, const vexa_ui::Key& key);
// A physical key change for the connected device stream; true when taken.
bool route_device_key(SessionManager& sessions, const vexa_ui::Key& key);

struct PointerOutcome {
  bool taken = false;    // the event went to the session and nothing else should act on it
  bool repaint = false;  // the remote pointer's drawn position changed
};
// Pointer motion and buttons over the drawn session image; `scale` turns the event's physical
// pixels into logical ones. While a dialog is open nothing new is pressed.
PointerOutcome route_pointer(SessionManager& sessions, const vexa_ui::Event& event, double scale, bool dialog_open);

}  // namespace session
