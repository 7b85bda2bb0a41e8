#pragma once
// The session surface: which saved connection it shows, the live sessions behind it, and how
// the remote picture is fitted.
#include <optional>

#include "platform/actions/operation.hpp"
#include "profiles/connection_profile.hpp"
#include "session/session_manager.hpp"
#include "vt/terminal_screen.hpp"

namespace app {

// At most one background operation is in flight: a connect attempt or a text delivery.
struct PendingOperation {
  vexa_actions::OperationHandle handle = 0;
  profiles::Uuid id;
  session::SessionId identity = 0;
  bool delivery = false;
};

struct SessionTarget {
  bool open = false;
  profiles::Uuid id;
};

struct LiveState {
  SessionTarget target;
  session::SessionManager sessions;
  std::optional<PendingOperation> pending_operation;
  bool scale_fit = true;
  // The terminal view's frame copy of the screen (its buffer is reused) and the cell size of
  // the terminal font last measured.
  vt::ScreenCopy terminal_copy;
  double cell_width = 8.4;
  double cell_height = 17;
};

}  // namespace app
