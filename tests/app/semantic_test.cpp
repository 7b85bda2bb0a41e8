/*
 * Drives the app through semantic actions, each a string identifier plus an action kind, and
 * checks both whether the app accepts the pair and what the accepted ones change: list selection,
 * favourites, scaling, the search filter, form fields and the delete confirmation. Each test
 * starts from a fresh sample harness, so no state carries between tests.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"

using namespace app;
using app_test::Harness;
using vexa_ui::SemanticKind;

TEST(Semantic, IdentifiersMapToCommands) {
  auto h = Harness::sample();
  auto& a = *h.app;
  auto nas = h.named("Office NAS").id.to_string();
  struct Case {
    std::string id;
    SemanticKind kind;
    bool accepted;
  };
  // An identifier takes only its own kinds: a wrong kind, an unparsable id, an unknown suffix or
  // an unknown identifier is refused.
  const Case cases[] = {
      {"remote.connection:" + nas + ":select", SemanticKind::Activate, true},
      {"remote.connection:" + nas + ":select", SemanticKind::Focus, true},
      {"remote.connection:" + nas + ":select", SemanticKind::Toggle, false},
      {"remote.connection:" + nas + ":favorite", SemanticKind::Toggle, true},
      {"remote.connection:" + nas + ":favorite", SemanticKind::Focus, false},
      {"remote.connection:" + nas, SemanticKind::Reveal, true},
      {"remote.connection:" + nas, SemanticKind::Activate, false},
      {"remote.connection:" + nas + ":select", SemanticKind::Reveal, false},
      {"remote.connection:not-a-uuid:select", SemanticKind::Activate, false},
      {"remote.connection:" + nas + ":bogus", SemanticKind::Activate, false},
      {"remote.session.scale", SemanticKind::Toggle, true},
      {"remote.nav.toggle", SemanticKind::Toggle, false},
      {"remote.field:nope", SemanticKind::Activate, false},
      {"remote.unknown", SemanticKind::Activate, false},
  };
  for (const auto& c : cases) EXPECT_EQ(a.perform_semantic_action(c.id, {c.kind, {}}), c.accepted) << c.id;
  // Only the accepted cases leave traces, checked here after the whole table has run.
  EXPECT_EQ(a.list.selected, h.named("Office NAS").id);
  EXPECT_TRUE(h.named("Office NAS").favorite);
  EXPECT_FALSE(a.live.scale_fit);
}

TEST(Semantic, SettingFieldsFiltersAndCleansPort) {
  auto h = Harness::sample();
  auto& a = *h.app;
  // A nonzero scroll makes the reset to 0 by a new search observable.
  a.list.scroll = 40;
  EXPECT_TRUE(h.perform("remote.field:search", SemanticKind::SetValue, "prod"));
  EXPECT_EQ(a.list.search_query, "prod");
  // The "prod" filter moves the selection onto its match.
  EXPECT_EQ(a.list.selected, h.named("Backup Vault").id);
  EXPECT_EQ(a.list.scroll, 0);
  EXPECT_EQ(a.focused_input, kSearch);
  EXPECT_TRUE(h.perform("remote.field:search", SemanticKind::SetValue, "zzz"));
  // A query matching nothing leaves no selection.
  EXPECT_FALSE(a.list.selected);
  // A button takes Activate but not SetValue.
  EXPECT_FALSE(h.perform("remote.connection.new", SemanticKind::SetValue, "x"));
  EXPECT_TRUE(h.perform("remote.connection.new"));
  EXPECT_TRUE(h.perform("remote.field:port", SemanticKind::SetValue, "8a0b8"));
  // Non-digits are dropped: "8a0b8" becomes "808".
  EXPECT_EQ(a.form.fields.port, "808");
  EXPECT_TRUE(h.perform("remote.kind:VNC", SemanticKind::Toggle));
  EXPECT_EQ(a.form.fields.kind, profiles::ConnectionKind::Vnc);
  // Only identifiers the form shows are taken: no method it does not allow, no unknown token,
  // no kind it does not offer, no device node outside a device form or past the last device.
  for (const char* refused : {"remote.auth:public-key", "remote.auth:whatever", "remote.kind:RDP",
                              "remote.device:1"}) {
    EXPECT_FALSE(h.perform(refused)) << refused;
  }
  // The refused identifiers left the kind as it was.
  EXPECT_EQ(a.form.fields.kind, profiles::ConnectionKind::Vnc);
  EXPECT_TRUE(h.perform("remote.auth:password"));
  EXPECT_TRUE(h.perform("remote.kind:Vexa", SemanticKind::Toggle));
  EXPECT_FALSE(h.perform("remote.device:99", SemanticKind::Focus));
  // Focusing an existing device fills the form from it, here its name.
  EXPECT_TRUE(h.perform("remote.device:1", SemanticKind::Focus));
  EXPECT_EQ(a.form.fields.name, "Workshop Laptop");
  EXPECT_TRUE(h.perform("remote.form.cancel"));
  EXPECT_EQ(a.window.screen, Screen::List);
}

// While a confirmation is open, identifiers outside the dialog are refused, and confirming deletes
// the profile it names.
TEST(Semantic, OnlyDialogIdentifiersWhileConfirming) {
  auto h = Harness::sample("confirm-delete");
  auto& a = *h.app;
  auto victim = a.dialogs.confirmation->id;
  EXPECT_FALSE(h.perform("remote.nav.toggle"));
  EXPECT_FALSE(h.perform("remote.field:search", SemanticKind::SetValue, "x"));
  EXPECT_TRUE(h.perform("remote.confirmation.confirm"));
  EXPECT_FALSE(a.list.find(victim));
}
