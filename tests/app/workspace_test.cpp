/*
 * Checks how create_app chooses its workspace and stages a named scene. The VEXA_REMOTE_SAMPLE
 * variable chooses between the sample profiles and an empty workspace, and a scene name sets the
 * screen, session status or pending confirmation. ScopedEnv sets or clears a variable for its
 * scope, so each app must be created while the intended value is in force. The tests also check
 * the sample's order, selection, search and device endpoints, and the accessibility identifiers
 * that each scene exposes.
 */
#include <gtest/gtest.h>

#include "app/sample.hpp"
#include "app_fixture.hpp"

using namespace app;
using app_test::Harness;
using app_test::ScopedEnv;

// Only the exact string 1 loads the sample. Padded values, other words, the empty string and 0 all
// leave both the profiles and the nearby devices empty.
TEST(Workspace, OnlyExactlyOneSelectsTheSample) {
  for (const char* value : {"true", " 1", "", "1 ", "0"}) {
    ScopedEnv env("VEXA_REMOTE_SAMPLE", value);
    auto a = create_app(std::nullopt);
    EXPECT_TRUE(a->list.profiles.empty()) << '"' << value << '"';
    EXPECT_TRUE(a->form.nearby_devices.empty());
  }
  ScopedEnv env("VEXA_REMOTE_SAMPLE", "1");
  auto a = create_app(std::nullopt);
  // With 1, eight profiles and four nearby devices load.
  EXPECT_EQ(a->list.profiles.size(), 8u);
  EXPECT_EQ(a->form.nearby_devices.size(), 4u);
}

// Without the sample, the narrow scenes still set nav_forced, but form stages nothing: the screen
// stays on the list and the panel is unforced.
TEST(Workspace, RealWorkspaceHonoursOnlyTheNarrowScenes) {
  ScopedEnv env("VEXA_REMOTE_SAMPLE", nullptr);
  EXPECT_EQ(create_app("narrow-open")->window.nav_forced, NavForced::NarrowOpen);
  EXPECT_EQ(create_app("narrow")->window.nav_forced, NavForced::NarrowClosed);
  auto form = create_app("form");
  EXPECT_EQ(form->window.screen, Screen::List);
  EXPECT_EQ(form->window.nav_forced, NavForced::None);
}

TEST(Workspace, SampleOrderAndDevicesAreStable) {
  auto h = Harness::sample();
  std::vector<std::string> names;
  for (auto* p : h.app->list.visible()) names.push_back(p->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Build Box", "Studio Node", "Backup Vault", "Edge Gateway", "Office NAS",
                                             "Pi Cluster Head", "Win Workstation", "Workshop Laptop"}));
  // Build Box comes first in the visible order and is the initial selection.
  EXPECT_EQ(h.app->list.selected, h.named("Build Box").id);
  // sample_device_endpoint returns the same value for the same index and four distinct values for
  // indices 1 to 4, and Studio Node's host uses index 1.
  EXPECT_EQ(h.named("Studio Node").host, sample_device_endpoint(1));
  EXPECT_EQ(sample_device_endpoint(1), sample_device_endpoint(1));
  std::set<std::string> ids;
  for (int i = 1; i <= 4; ++i) ids.insert(sample_device_endpoint(i));
  EXPECT_EQ(ids.size(), 4u);
  // Searching lab keeps only the two matching profiles, in their list order.
  h.app->set_search("lab");
  names.clear();
  for (auto* p : h.app->list.visible()) names.push_back(p->name);
  EXPECT_EQ(names, (std::vector<std::string>{"Build Box", "Pi Cluster Head"}));
}

TEST(Workspace, ReviewScenesStageTheirStates) {
  // Every case below runs with REMOTE_LIVE_SESSIONS unset, and the statuses are the ones expected
  // under that setting.
  ScopedEnv live("REMOTE_LIVE_SESSIONS", nullptr);
  struct Case {
    const char* scene;
    Screen screen;
    std::optional<vexa::sys::SessionStatus> status;
    std::optional<PendingConfirmation::Kind> confirmation;
  };
  using S = vexa::sys::SessionStatus;
  // Each scene stages a screen, an optional session status and an optional confirmation kind. A
  // case with no confirmation requires that none is pending, and a status must match exactly,
  // including its message.
  const Case cases[] = {
      {"form", Screen::FormNew, std::nullopt, std::nullopt},
      {"session-ssh", Screen::Session, S::unavailable("SSH is installed, but this build has not been granted live network access."), std::nullopt},
      {"session-rdp", Screen::Session, S::unavailable("RDP profiles are preserved, but this Vexa build has no RDP client backend."), std::nullopt},
      {"session-vexa", Screen::Session, S::connecting(), std::nullopt},
      {"session-failed", Screen::Session, S::failed("Connection refused"), std::nullopt},
      {"confirm-connect", Screen::List, std::nullopt, PendingConfirmation::Kind::Connect},
      {"confirm-delete", Screen::List, std::nullopt, PendingConfirmation::Kind::Delete},
      {"confirm-ssh-trust", Screen::List, std::nullopt, PendingConfirmation::Kind::TrustHostKey},
  };
  for (const auto& c : cases) {
    auto h = Harness::sample(c.scene);
    EXPECT_EQ(h.app->window.screen, c.screen) << c.scene;
    EXPECT_EQ(h.app->live.sessions.status(), c.status) << c.scene;
    if (c.confirmation) {
      ASSERT_TRUE(h.app->dialogs.confirmation) << c.scene;
      EXPECT_EQ(h.app->dialogs.confirmation->kind, *c.confirmation) << c.scene;
    } else {
      EXPECT_FALSE(h.app->dialogs.confirmation) << c.scene;
    }
  }
  // The connect confirmation targets Studio Node, and form-vexa switches the kind to Vexa, which
  // changes the host field's placeholder.
  auto h = Harness::sample("confirm-connect");
  EXPECT_EQ(h.app->dialogs.confirmation->id, h.named("Studio Node").id);
  auto vexa = Harness::sample("form-vexa");
  EXPECT_EQ(vexa.app->form.fields.kind, profiles::ConnectionKind::Vexa);
  EXPECT_EQ(vexa.app->inputs[kHost].placeholder(), "certified Vexa endpoint id");
}

TEST(Workspace, EveryReviewSceneExposesItsIdentifiers) {
  struct Case {
    const char* scene;
    std::vector<std::string> ids;
  };
  const Case cases[] = {
      {"narrow", {"remote.nav.toggle", "remote.list", "remote.field:search"}},
      {"narrow-open", {"remote.nav.toggle", "remote.nav.list", "remote.connection.new"}},
      {"form", {"remote.form.heading", "remote.form.protocol", "remote.field:name", "remote.field:port", "remote.form.save"}},
      {"form-vexa", {"remote.form.devices", "remote.device:0", "remote.form.vexa-authentication", "remote.field:host"}},
      {"session-ssh", {"remote.session.heading", "remote.session.status", "remote.session.surface", "remote.session.disconnect"}},
      {"session-vnc", {"remote.session.scale", "remote.session.fullscreen"}},
      {"session-rdp", {"remote.session.status"}},
      {"session-vexa", {"remote.session.surface"}},
      {"session-connecting", {"remote.session.status"}},
      {"session-failed", {"remote.session.status"}},
      {"confirm-connect", {"remote.confirmation.confirm", "remote.confirmation.cancel"}},
      {"confirm-delete", {"remote.confirmation.confirm"}},
      {"confirm-ssh-trust", {"remote.confirmation.confirm"}},
  };
  // Each scene is drawn and its tree must contain every listed identifier. A failure names the
  // scene and the missing id.
  for (const auto& c : cases) {
    auto h = Harness::sample(c.scene);
    auto tree = h.tree();
    for (const auto& id : c.ids) EXPECT_TRUE(tree.find(id)) << c.scene << " lacks " << id;
  }
  auto failed = Harness::sample("session-failed");
  // The failed status label joins the heading and the reason with a colon.
  EXPECT_EQ(failed.tree().find("remote.session.status")->label, "Connection failed: Connection refused");
}
