#pragma once
// Keys, pointer and wheel for the SSH terminal: what goes to the program, and what stays with
// the view (scrolling back, selecting, copying and pasting).
#include "platform/ui/event.hpp"
#include "session/input_routing.hpp"
#include "session/session_manager.hpp"

namespace session {

// A key pressed or released over the connected terminal; always taken.
void terminal_key(SessionManager& sessions, ssh::SshSession& session, const vexa_ui::Key& key);
// Pointer and wheel over the terminal's grid (positions in physical pixels).
PointerOutcome terminal_pointer(SessionManager& sessions, ssh::SshSession& session, const vexa_ui::Event& event,
                                double scale);

// The window lost or regained the keyboard: a program that asked for focus reports is told.
void terminal_focus(SessionManager& sessions, bool focused);

// Scrolls the view back (positive) or towards the output (negative), kept within the scrollback;
// true when it moved.
bool scroll_terminal_view(TerminalView& view, const vt::TerminalScreen& screen, long lines);
// Keeps the selection on its text while the scrollback drops its oldest lines (the history
// positions move up); a selection whose lines are gone is cleared. Called once per frame.
void follow_dropped_lines(TerminalView& view, const vt::TerminalScreen& screen);
// The selection's text, empty when nothing is selected.
std::string terminal_selection_text(const TerminalView& view, const vt::TerminalScreen& screen);
// The clipboard's text sent as a paste, in the program's bracketed-paste form.
void paste_into_terminal(ssh::SshSession& session, std::string_view text);

}  // namespace session
