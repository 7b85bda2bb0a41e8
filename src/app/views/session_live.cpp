// The live session surfaces: the terminal and the remote desktop or device picture.
#include <fmt/format.h>

#include "app/views/terminal_view.hpp"
#include "app/views/views.hpp"
#include "session/terminal_fit.hpp"
#include "session/terminal_input.hpp"
#include "platform/sys/text.hpp"
#include "platform/ui/theme.hpp"

namespace app::views {

using namespace vexa_ui;

namespace {

// Sizes the grid from the surface and font metrics, fits the session to it, copies the visible
// lines at the view's scroll offset, maps any selection onto them and paints them.
void draw_terminal(LiveState& live, const WindowState& window, Ui& ui, ssh::SshSession& session, Rect surface) {
  auto metrics = terminal_metrics(ui.text);
  live.cell_width = metrics.cell_width;
  live.cell_height = metrics.cell_height;
  auto grid = terminal_grid(surface, metrics);
  auto& view = live.sessions.surface.terminal;
  // fit_terminal reports true when the grid's size changed.
  if (session::fit_terminal(live.sessions, grid.columns, grid.rows)) {
    // History positions move with a resize: an old selection would pick other text.
    view.anchor.reset();
    view.head.reset();
  }
  const auto& screen = *session.terminal;
  session::follow_dropped_lines(view, screen);
  auto origin = terminal_origin(surface);
  view.area = session::TerminalView::Area{origin.x, origin.y, metrics.cell_width, metrics.cell_height};
  auto& copy = live.terminal_copy;
  // The view adopts the offset the copy ended with, so the scroll state and the painted rows
  // agree.
  screen.copy_to(copy, view.scrollback_offset);
  view.scrollback_offset = copy.scrollback_offset;
  std::optional<CopySelection> selection;
  if (view.anchor && view.head) {
    auto a = std::min(*view.anchor, *view.head), b = std::max(*view.anchor, *view.head);
    std::size_t top = screen.scrollback().size() - copy.scrollback_offset;  // history line of copy row 0
    if (b.line >= top && a.line < top + copy.height) {
      selection = CopySelection{a.line < top ? 0 : a.line - top, a.line < top ? 0 : a.column,
                                std::min(b.line - top, copy.height - 1),
                                b.line - top >= copy.height ? copy.width - 1 : b.column};
    }
  }
  draw_terminal_cells(ui.scene, ui.text, copy, surface, metrics, window.focused ? CursorLook::Block : CursorLook::Hollow,
                      selection);
  if (copy.scrollback_offset > 0) {
    // Where the view is: a badge with the distance from the output and a bar on the right edge.
    std::string badge = copy.scrollback_offset == 1 ? "1 line up" : fmt::format("{} lines up", copy.scrollback_offset);
    double w = ui.text.measure(badge, 12) + 16;
    Rect box{surface.right() - w - 14, surface.y + 8, w, 22};
    ui.scene.fill_rect(box, Color::rgb(0x2A3038, 0.92f), 11);
    ui.text.draw_text(ui.scene, badge, Colors::text, Transform::translate(box.x + 8, box.y + 3), 0, 12);
    // Example: 976 history lines and 24 rows give 1000 in all; a 600 high surface has a 592 track
    // and a 14.2 thumb, the minimum being 12. At offset 488 the thumb sits halfway, and at the
    // full history it reaches the top.
    double total = static_cast<double>(screen.scrollback().size() + copy.height);
    double track = surface.height - 8;
    double thumb = std::max(12.0, track * static_cast<double>(copy.height) / total);
    double top = surface.y + 4 + (track - thumb) * (1 - static_cast<double>(copy.scrollback_offset) /
                                                          static_cast<double>(screen.scrollback().size()));
    ui.scene.fill_rect({surface.right() - 6, top, 3, thumb}, Color::rgb(0xDCDFE4, 0.5f), 1.5);
  }
}

}  // namespace

// Sizes of 0 count as 1. With fit the image scales by the smaller ratio: 1920 by 1080 in 800 by
// 600 scales by 0.4167 to 800 by 450, centred 75 down. Without fit each side is only capped at the
// surface's and centred.
Rect fitted_image_rect(Rect surface, double w, double h, bool fit) {
  w = std::max(w, 1.0);
  h = std::max(h, 1.0);
  double dw, dh;
  if (fit) {
    double s = std::min(surface.width / w, surface.height / h);
    dw = w * s;
    dh = h * s;
  } else {
    dw = std::min(w, surface.width);
    dh = std::min(h, surface.height);
  }
  return {surface.x + (surface.width - dw) / 2, surface.y + (surface.height - dh) / 2, dw, dh};
}

bool draw_live_surface(LiveState& live, const WindowState& window, Ui& ui, Rect surface) {
  if (auto* ssh_session = live.sessions.ssh_session()) {
    draw_terminal(live, window, ui, *ssh_session, surface);
    return true;
  }
  auto& memory = live.sessions.surface;
  std::optional<ImagePixels> image;
  if (live.sessions.vnc_session()) {
    // The aliasing shared_ptr shares ownership with frame->pixels while pointing at the same bytes
    // as uint8_t.
    if (const auto& frame = memory.frame; frame && frame->pixels) {
      // The scene wraps the published pixels; nothing is copied per frame.
      image = ImagePixels{frame->width, frame->height, frame->generation,
                          std::shared_ptr<const std::uint8_t>(frame->pixels, reinterpret_cast<const std::uint8_t*>(frame->pixels.get()))};
    }
  } else if (live.sessions.device_session()) {
    image = memory.picture;
  } else {
    return false;
  }
  ui.scene.fill_rect(surface, Color::rgb(0x000000));
  // Without a picture the last drawn rect is cleared and a waiting line is shown; the function
  // still returns true because a session exists.
  if (!image) {
    memory.drawn.reset();
    ui.text.draw_text(ui.scene, "Connected \u2014 waiting for the first framebuffer update\u2026", Colors::text,
                       Transform::translate(surface.x + 24, surface.y + 24), 0, 13);
    return true;
  }
  Rect drawn = fitted_image_rect(surface, image->width, image->height, live.scale_fit);
  ui.scene.image(*image, drawn);
  // The drawn rect is stored as left, top, right and bottom edges.
  live.sessions.surface.drawn = rfb::ImageRect{drawn.x, drawn.y, drawn.right(), drawn.bottom()};
  if (window.fullscreen) {
    ui.text.draw_text(ui.scene, "Esc to exit fullscreen", Colors::text, Transform::translate(surface.right() - 170, surface.y + 12), 0, 12);
  }
  return true;
}

// Returns an empty string without an SSH session or terminal; otherwise the rows of the last copy
// joined by newlines, with no newline after the last.
std::string live_surface_text(const LiveState& live) {
  const auto* s = live.sessions.ssh_session();
  if (!s || !s->terminal) return {};
  // What the view shows this frame, scrolled back or not.
  const auto& copy = live.terminal_copy;
  std::string text;
  for (std::size_t r = 0; r < copy.height; ++r) {
    std::string line;
    for (const auto& cell : copy.row(r)) {
      // Continuation cells of wide characters are skipped, so each wide character appears once.
      if (!cell.has(vt::attr::kWideContinuation)) vexa::sys::append_utf8(line, cell.character);
    }
    // Trailing spaces go; for an all-space line find_last_not_of gives npos, npos + 1 wraps to 0
    // and the whole line is erased.
    line.erase(line.find_last_not_of(' ') + 1);
    text += line;
    if (r + 1 < copy.height) text += '\n';
  }
  return text;
}

}  // namespace app::views

