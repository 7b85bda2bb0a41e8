/*
 * Checks the list, form, dialog and session views through the app harness. Each test builds the
 * sample app at a window size and optional named scene, draws a frame, and reads the drawn text
 * runs, the accessibility tree or the geometry helpers in views. Layout tests resize the window
 * and compare widths at the edges of a breakpoint or clamp. Pointer tests click the centre of a
 * region found by the command it carries, so they act on the regions of the last drawn frame.
 */
#include <gtest/gtest.h>

#include "app/views/views.hpp"
#include "app_fixture.hpp"

using namespace app;
using app_test::Harness;
using app_test::ScopedEnv;

namespace {
// Matches text runs of any font by exact string and returns the first in scene order, or null when
// none matches.
const vexa_ui::TextRun* text_run(const vexa_ui::Scene& scene, std::string_view text) {
  for (auto* t : scene.texts()) {
    if (t->text == text) return t;
  }
  return nullptr;
}
}  // namespace

// At 719 wide the window is narrow with the panel closed, and at 720 it is wide with the panel
// open, so 720 is the first wide width.
TEST(ListView, Breakpoints) {
  auto h = Harness::sample(std::nullopt, {719, 700});
  EXPECT_TRUE(h.app->window.narrow());
  EXPECT_FALSE(h.app->window.nav_open());
  h.resize({720, 700});
  EXPECT_FALSE(h.app->window.narrow());
  EXPECT_TRUE(h.app->window.nav_open());
  // Header width is the content right minus the content left (64 for the open panel).
  h.resize({64 + 519, 700});
  // Forcing the panel open and fully revealed keeps the 64-wide panel in the content-left offset
  // that both sums rely on. The frame must be drawn afterwards, since text_run reads h.scene.
  h.app->window.flap.set_reveal(1);
  h.app->window.nav_choice = true;
  h.frame();
  EXPECT_TRUE(text_run(h.scene, "Remote"));
  EXPECT_TRUE(text_run(h.scene, "+ New"));
  h.resize({64 + 520 + 200, 700});
  h.frame();
  EXPECT_TRUE(text_run(h.scene, "Remote machines"));
  EXPECT_TRUE(text_run(h.scene, "+ New connection"));
}

TEST(ListView, RowsStackBelow620AndScrollMaxFollowsPitch) {
  auto wide = Harness::sample(std::nullopt, {1280, 400});
  auto g = views::list_geometry(wide.app->window, wide.text);
  EXPECT_FALSE(g.stacked);
  EXPECT_EQ(g.row_height, 72);
  // Eight rows at an 80 pitch, less the 8 after the last row, span 8 × 80 − 8 = 632. The scroll
  // maximum is that span minus the viewport height, and never below zero.
  EXPECT_DOUBLE_EQ(wide.app->list.scroll_max, std::max(0.0, 8 * 80 - 8 - g.viewport.height));
  auto narrow = Harness::sample(std::nullopt, {640, 400});
  auto n = views::list_geometry(narrow.app->window, narrow.text);
  EXPECT_TRUE(n.stacked);
  EXPECT_EQ(n.row_height, 116);
  // Wheel moves by 48 per line and stays in range.
  narrow.app->handle_event(vexa_ui::Wheel{{300, 300}, 0, -1, true});
  EXPECT_EQ(narrow.app->list.scroll, 48);
  narrow.app->handle_event(vexa_ui::Wheel{{300, 300}, 0, 100, true});
  EXPECT_EQ(narrow.app->list.scroll, 0);
}

// The harness is built with REMOTE_LIVE_SESSIONS unset, and setting it before the next frame
// changes the count from 2 to 7. The count line therefore follows the variable at draw time.
TEST(ListView, CountsLineAndEmptyStates) {
  ScopedEnv live("REMOTE_LIVE_SESSIONS", nullptr);
  auto h = Harness::sample();
  EXPECT_TRUE(text_run(h.scene, "8 saved \u00b7 5 online \u00b7 2 connectable here"));
  ScopedEnv on("REMOTE_LIVE_SESSIONS", "1");
  h.frame();
  EXPECT_TRUE(text_run(h.scene, "8 saved \u00b7 5 online \u00b7 7 connectable here"));
  h.app->set_search("no such machine");
  h.frame();
  EXPECT_TRUE(text_run(h.scene, "No machines match your search."));
  ScopedEnv sample("VEXA_REMOTE_SAMPLE", nullptr);
  // With VEXA_REMOTE_SAMPLE unset, create_app builds an empty workspace, which shows the empty
  // state and its accessible label.
  Harness empty(create_app(std::nullopt));
  EXPECT_TRUE(text_run(empty.scene, "No machines yet"));
  EXPECT_EQ(empty.tree().find("remote.list.empty")->label,
            "No machines yet. Add a connection to reach it over SSH, VNC, or the Vexa relay.");
}

// The star region sits above its row, so clicking it toggles the favourite without selecting the
// row. The edit button opens the edit form filled from that profile.
TEST(ListView, PointerRunsTopmostRegion) {
  auto h = Harness::sample();
  auto nas = h.named("Office NAS").id;
  const auto* star = h.region_for([&](const ViewCommand& c) {
    auto* f = std::get_if<cmd::ToggleFavorite>(&c);
    return f && f->id == nas;
  });
  ASSERT_TRUE(star);
  h.click(star->rect.center());
  EXPECT_TRUE(h.named("Office NAS").favorite);
  EXPECT_NE(h.app->list.selected, nas);  // the star, not the row under it
  const auto* edit = h.region_for([&](const ViewCommand& c) {
    auto* e = std::get_if<cmd::OpenEditForm>(&c);
    return e && e->id == nas;
  });
  ASSERT_TRUE(edit);
  h.click(edit->rect.center());
  EXPECT_EQ(h.app->window.screen, Screen::FormEdit);
  EXPECT_EQ(h.app->form.fields.name, "Office NAS");
}

TEST(ListView, NarrowPanelClosesOnOutsidePress) {
  auto h = Harness::sample("narrow-open", {1000, 700});
  EXPECT_TRUE(h.app->window.nav_open());
  h.click({500, 400});
  EXPECT_FALSE(h.app->window.nav_open());
  EXPECT_EQ(h.app->window.screen, Screen::List);
  h.click({30, 30});  // the toggle
  EXPECT_TRUE(h.app->window.nav_open());
  h.key("Escape");
  EXPECT_FALSE(h.app->window.nav_open());
}

// The form column is 352 wide in a 400-wide content area and 560 wide in a 1200-wide one.
TEST(FormView, ColumnWidthAndRdpNotice) {
  auto h = Harness::sample("form", {64 + 400, 700});
  h.app->window.nav_choice = true;
  h.app->window.flap.set_reveal(1);
  h.frame();
  EXPECT_DOUBLE_EQ(views::form_column(h.app->window).width, 352);
  h.resize({64 + 1200, 700});
  EXPECT_DOUBLE_EQ(views::form_column(h.app->window).width, 560);
  h.app->execute(cmd::OpenEditForm{h.named("Win Workstation").id});
  h.frame();
  EXPECT_TRUE(text_run(h.scene, "Legacy RDP profile"));
  EXPECT_TRUE(h.tree().find("remote.form.legacy-rdp"));
  EXPECT_FALSE(h.tree().find("remote.kind:SSH")->selected);
  EXPECT_TRUE(h.tree().find("remote.connection:" + h.named("Win Workstation").id.to_string() + ":delete"));
}

TEST(Dialog, WidthClampsBetween280And460) {
  auto h = Harness::sample("confirm-connect", {1000, 700});
  h.app->window.nav_choice = false;
  h.app->window.flap.set_reveal(0);
  EXPECT_DOUBLE_EQ(views::dialog_rect(h.app->window).width, 460);
  h.resize({64 + 200, 700});
  EXPECT_DOUBLE_EQ(views::dialog_rect(h.app->window).width, 280);
  h.frame();
  EXPECT_TRUE(text_run(h.scene, "Connect to Studio Node?"));
  EXPECT_EQ(h.tree().find("remote.confirmation")->description,
            "The target and access are rechecked before a remote session opens.");
  // Once the profile the dialog names is gone, its title falls back to a generic wording.
  std::erase_if(h.app->list.profiles, [&](auto& p) { return p.name == "Studio Node"; });
  h.frame();
  EXPECT_TRUE(text_run(h.scene, "Connect to this saved connection?"));
}

TEST(SessionView, FailedCardOffersRetry) {
  auto h = Harness::sample("session-failed");
  EXPECT_TRUE(text_run(h.scene, "Connection failed"));
  EXPECT_TRUE(text_run(h.scene, "Retry"));
  EXPECT_TRUE(text_run(h.scene, "Back to list"));
  h.key("Escape");  // not live, not fullscreen: back to the list
  EXPECT_EQ(h.app->window.screen, Screen::List);
}

// The trust dialog says what the user's OpenSSH known_hosts says of the key.
TEST(Dialog, TrustNamesTheOpenSshEvidence) {
  struct Case {
    ssh::OpenSshEvidence evidence;
    const char* says;
  } cases[] = {
      {ssh::OpenSshEvidence::NotListed, "Your OpenSSH known_hosts does not list this host."},
      {ssh::OpenSshEvidence::SameKey, "Your OpenSSH known_hosts lists this same key for this host."},
      {ssh::OpenSshEvidence::DifferentKey, "Your OpenSSH known_hosts lists a different key for this host"},
  };
  // Each case builds a fresh harness, so the key evidence is the only change. The body must hold
  // both the case's sentence and the key fingerprint.
  for (const auto& c : cases) {
    auto h = Harness::sample("confirm-ssh-trust");
    h.app->dialogs.confirmation->key->openssh = c.evidence;
    h.frame();
    auto tree = h.tree();
    const auto* body = tree.find("remote.confirmation.body");
    ASSERT_TRUE(body);
    EXPECT_NE(body->label.find(c.says), std::string::npos) << body->label;
    EXPECT_NE(body->label.find("SHA256:DemoFingerprintForVisualReviewOnly"), std::string::npos);
  }
}
