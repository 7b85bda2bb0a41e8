/*
 * Shared layout and label helpers for the views. content_left and title_left give where a screen's
 * content and its title begin, from the fullscreen session, a narrow window and the panel's
 * reveal. kind_color picks a kind's colour, counts_line summarises the list, and connection_id
 * builds the row identifiers that perform_semantic_action parses back.
 */
#include <fmt/format.h>

#include "app/views/views.hpp"
#include "platform/ui/surface.hpp"
#include "platform/ui/theme.hpp"

namespace app::views {

using namespace vexa_ui;

double content_left(const WindowState& window) {
  Rect c = window.content;
  if (window.fullscreen && window.screen == Screen::Session) return c.x;
  if (window.narrow()) return c.x + 64;
  // A narrow window keeps the full 64 whatever the panel does; otherwise the offset follows the
  // reveal, so a reveal of 0.5 shifts the content 32 past the content edge.
  return c.x + 64 * window.flap.reveal();
}

double title_left(const WindowState& window) {
  Rect c = window.content;
  double left = content_left(window) + 24;
  // The toggle (x 12..52) stays on screen with the panel closed; titles start right of it.
  if (window.fullscreen && window.screen == Screen::Session) return left;
  return std::max(left, c.x + 64);
}

Color kind_color(profiles::ConnectionKind kind) {
  switch (kind) {
    case profiles::ConnectionKind::Ssh: return Colors::kind_ssh;
    case profiles::ConnectionKind::Vnc: return Colors::kind_vnc;
    case profiles::ConnectionKind::Rdp: return Colors::kind_rdp;
    case profiles::ConnectionKind::Vexa: return Colors::kind_vexa;
  }
  return Colors::kind_ssh;
}

std::string counts_line(const ProfileList& list) {
  std::size_t online = 0, ready = 0;
  for (const auto& p : list.profiles) {
    if (p.presence == profiles::Presence::Online) ++online;
    if (profiles::availability_of(p) == profiles::Availability::Ready) ++ready;
  }
  // The "connectable here" part shows only when some profile is not Ready; with no profiles both
  // counts are zero and the short form is used.
  if (ready == list.profiles.size()) return fmt::format("{} saved \u00b7 {} online", list.profiles.size(), online);
  return fmt::format("{} saved \u00b7 {} online \u00b7 {} connectable here", list.profiles.size(), online, ready);
}

std::string connection_id(const Uuid& id, std::string_view verb) {
  // An empty verb gives the bare row identifier, which perform_semantic_action accepts only for
  // Reveal.
  if (verb.empty()) return fmt::format("remote.connection:{}", id.to_string());
  return fmt::format("remote.connection:{}:{}", id.to_string(), verb);
}

}  // namespace app::views
