#pragma once
// The views: they keep no state of their own. Every frame one pass over the application state
// draws each widget, records its clickable region and emits its accessibility node (see ui.hpp).
#include <array>
#include <optional>
#include <string>

#include "app/form.hpp"
#include "app/state/dialog_state.hpp"
#include "app/state/form_state.hpp"
#include "app/state/live_state.hpp"
#include "app/state/profile_list.hpp"
#include "app/state/window_state.hpp"
#include "app/view_command.hpp"
#include "app/views/ui.hpp"
#include "platform/ui/access.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/widgets/button.hpp"
#include "platform/ui/widgets/text_input.hpp"

namespace app::views {

// Geometry shared by drawing, hit testing and keyboard scrolling.
struct ListGeometry {
  double left = 0, right = 0, top = 0;
  bool compact = false;
  vexa_ui::Rect search;
  vexa_ui::Rect viewport;  // the list area rows scroll in
  bool stacked = false;
  double row_height = 72;
  double pitch() const { return row_height + 8; }
};

// The text fields and which one has the keyboard: the list draws the search field, the form
// the others.
struct Fields {
  std::array<vexa_ui::TextInput, 6>& inputs;  // a field keeps its own horizontal scroll
  std::optional<std::size_t> focused;
};

// What the session screen draws from.
struct SessionView {
  LiveState& live;
  const profiles::ConnectionProfile* profile;  // the session's saved connection, if it still exists
  std::optional<WaitingHostKey> waiting;       // the host-key decision the session waits for
};

double content_left(const WindowState& window);
// The form column: min(content width − 48, 560) wide, centred; y is the protocol heading.
vexa_ui::Rect form_column(const WindowState& window);
vexa_ui::Rect dialog_rect(const WindowState& window);
// The area below the session header (the whole content area in fullscreen).
vexa_ui::Rect session_surface(const WindowState& window, const profiles::ConnectionProfile* profile);
// The image rectangle: fitted (aspect kept) or 1:1 (each axis capped at the surface), centred.
vexa_ui::Rect fitted_image_rect(vexa_ui::Rect surface, double w, double h, bool fit);
// Draws the connected session's terminal or image; false when there is nothing live to draw.
bool draw_live_surface(LiveState& live, const WindowState& window, Ui& ui, vexa_ui::Rect surface);
// The terminal's text row by row, for screen readers; empty for other sessions.
std::string live_surface_text(const LiveState& live);
ListGeometry list_geometry(const WindowState& window, const vexa_ui::TextRenderer& text);

// Each screen in one pass: drawing, clickable regions and accessibility nodes together. Each
// takes the parts of the application state it draws, and writes back only its own scroll
// limits and geometry.
void navigation(const WindowState& window, Ui& ui);
void list_screen(ProfileList& list, const WindowState& window, const Fields& fields, Ui& ui);
void form_screen(FormState& form, WindowState& window, const Fields& fields, Ui& ui);
void session_screen(const SessionView& view, WindowState& window, Ui& ui);
void confirmation(DialogState& dialogs, const ProfileList& list, const WindowState& window, Ui& ui);
void notice_card(const DialogState& dialogs, const WindowState& window, Ui& ui);
void secret_dialog(DialogState& dialogs, const WindowState& window, Ui& ui);
// The card shown in place of a session surface that is not live.
void status_card(const SessionView& view, WindowState& window, Ui& ui, vexa_ui::Rect surface);

// Where a screen's title starts: right of the navigation toggle even when the panel is closed.
double title_left(const WindowState& window);
vexa_ui::Color kind_color(profiles::ConnectionKind kind);
std::string counts_line(const ProfileList& list);
std::string connection_id(const Uuid& id, std::string_view verb = {});

}  // namespace app::views
