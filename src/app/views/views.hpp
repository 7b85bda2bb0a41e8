#pragma once
// The views: they keep no state of their own. Every frame one pass over the application state
// draws each widget, records its clickable region and emits its accessibility node (see ui.hpp).
#include "app/remote_app.hpp"
#include "app/views/ui.hpp"
#include "platform/ui/access.hpp"
#include "platform/ui/app.hpp"
#include "platform/ui/widgets/button.hpp"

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

double content_left(const RemoteApp& app);
// The form column: min(content width − 48, 560) wide, centred; y is the protocol heading.
vexa_ui::Rect form_column(const RemoteApp& app);
vexa_ui::Rect dialog_rect(const RemoteApp& app);
// The area below the session header (the whole content area in fullscreen).
vexa_ui::Rect session_surface(const RemoteApp& app);
// The image rectangle: fitted (aspect kept) or 1:1 (each axis capped at the surface), centred.
vexa_ui::Rect fitted_image_rect(vexa_ui::Rect surface, double w, double h, bool fit);
// Draws the connected session's terminal or image; false when there is nothing live to draw.
bool draw_live_surface(RemoteApp& app, Ui& ui, const profiles::ConnectionProfile& p, vexa_ui::Rect surface);
// The terminal's text row by row, for screen readers; empty for other sessions.
std::string live_surface_text(const RemoteApp& app);
ListGeometry list_geometry(const RemoteApp& app, const vexa_ui::TextRenderer& text);

// Each screen in one pass: drawing, clickable regions and accessibility nodes together.
void navigation(RemoteApp& app, Ui& ui);
void list_screen(RemoteApp& app, Ui& ui);
void form_screen(RemoteApp& app, Ui& ui);
void session_screen(RemoteApp& app, Ui& ui);
void confirmation(RemoteApp& app, Ui& ui);
void notice_card(RemoteApp& app, Ui& ui);
// The card shown in place of a session surface that is not live.
void status_card(RemoteApp& app, Ui& ui, vexa_ui::Rect surface);

// Where a screen's title starts: right of the navigation toggle even when the panel is closed.
double title_left(const RemoteApp& app);
vexa_ui::Color kind_color(profiles::ConnectionKind kind);
std::string counts_line(const RemoteApp& app);
std::string connection_id(const Uuid& id, std::string_view verb = {});

}  // namespace app::views
