/*
 * Checks the remote-connection app by running its commands directly and by sending keys, clicks
 * and semantic actions through the Harness, then reading RemoteApp fields. It covers the profile
 * form's kind, port and auth rules and when validation messages show. It also covers where a
 * failed Save puts focus and how confirmation dialogs recheck a profile before acting. Session
 * identity counting and the list's keyboard shortcuts are tested as well. Tests start from
 * empty_app, which has no saved profiles, or from Harness::sample, whose seeded profiles are found
 * by name.
 */
#include <gtest/gtest.h>

#include "app/views/views.hpp"
#include "app_fixture.hpp"

using namespace app;
using app_test::Harness;
using app_test::ScopedEnv;
using profiles::AuthMethod;
using profiles::ConnectionKind;

namespace {
// The sample switch is cleared, not just left alone, so the run does not depend on the caller's
// environment.
Harness empty_app() {
  ScopedEnv env("VEXA_REMOTE_SAMPLE", nullptr);
  return Harness(create_app(std::nullopt));
}
}  // namespace

TEST(Form, KindSwitchAdjustsPortAndAuth) {
  auto h = empty_app();
  auto& a = *h.app;
  a.execute(cmd::OpenNewForm{});
  EXPECT_EQ(a.focused_input, kName);
  a.execute(cmd::ChooseKind{ConnectionKind::Vnc});
  EXPECT_EQ(a.form.fields.port, "22");  // only an empty port or "0" takes the new default
  // Vexa clears the port even from "22" and switches auth to device identity.
  a.execute(cmd::ChooseKind{ConnectionKind::Vexa});
  EXPECT_EQ(a.form.fields.port, "");
  EXPECT_EQ(a.form.fields.auth, AuthMethod::DeviceIdentity);
  // The empty port now takes the SSH default and auth returns to password.
  a.execute(cmd::ChooseKind{ConnectionKind::Ssh});
  EXPECT_EQ(a.form.fields.port, "22");
  EXPECT_EQ(a.form.fields.auth, AuthMethod::Password);
  a.execute(cmd::ChooseAuth{AuthMethod::PublicKey});
  // VNC accepts only password auth, so the public-key choice is replaced.
  a.execute(cmd::ChooseKind{ConnectionKind::Vnc});
  EXPECT_EQ(a.form.fields.auth, AuthMethod::Password);
  // The port input widget shows the same text as the form field.
  EXPECT_EQ(a.inputs[kPort].text(), "22");
}

TEST(Form, PortFieldKeepsDigitsWithCaretAtEnd) {
  auto h = empty_app();
  h.app->execute(cmd::OpenNewForm{});
  h.app->execute(cmd::FocusField{kPort});
  // End then two Backspaces erase the "22" default; typing "22a3" drops the letter, giving "223"
  // with the caret after the last digit at 3.
  h.key("End");
  h.key("Backspace");
  h.key("Backspace");
  h.type("22a3");
  EXPECT_EQ(h.app->form.fields.port, "223");
  EXPECT_EQ(h.app->inputs[kPort].text(), "223");
  EXPECT_EQ(h.app->inputs[kPort].cursor(), 3u);
}

TEST(Form, ValidationShowsWhenTouchedOrAfterSaveAndFocusMoves) {
  auto h = empty_app();
  auto& a = *h.app;
  a.execute(cmd::OpenNewForm{});
  // A fresh form shows no messages even though name and host are empty.
  EXPECT_TRUE(visible_form_messages(a.form.fields, a.form.flags).empty());
  h.key("Tab");  // leaving the name field marks it touched
  EXPECT_EQ(a.focused_input, kHost);
  EXPECT_EQ(visible_form_messages(a.form.fields, a.form.flags), std::vector<std::string>{"Name is required"});
  // Save reveals every message, moves focus to the first invalid field and saves nothing.
  a.execute(cmd::SaveForm{});
  EXPECT_EQ(a.focused_input, kName);
  EXPECT_EQ(visible_form_messages(a.form.fields, a.form.flags),
            (std::vector<std::string>{"Name is required", "Host is required"}));
  EXPECT_TRUE(a.list.profiles.empty());

  // Each case sets fields and a focus by hand, then checks where a failed Save leaves focus. A
  // missing host or an empty port pulls focus to that field, and a bad device host does the same
  // from name. A port of "0" or a VNC auth mismatch leaves focus where it was.
  struct Case {
    FormFields form;
    std::optional<std::size_t> focus_before;
    std::optional<std::size_t> focus_after;
  };
  FormFields no_host{"n", "", "22", "", "", AuthMethod::Password, ConnectionKind::Ssh};
  FormFields bad_port{"n", "h", "0", "", "", AuthMethod::Password, ConnectionKind::Ssh};
  FormFields empty_port{"n", "h", "", "", "", AuthMethod::Password, ConnectionKind::Ssh};
  FormFields bad_device{"n", "nope", "", "", "", AuthMethod::DeviceIdentity, ConnectionKind::Vexa};
  FormFields bad_auth{"n", "h", "5900", "", "", AuthMethod::PublicKey, ConnectionKind::Vnc};
  const Case cases[] = {{no_host, kGroup, kHost}, {bad_port, kGroup, kGroup}, {empty_port, kGroup, kPort},
                        {bad_device, kName, kHost}, {bad_auth, kName, kName}};
  for (const auto& c : cases) {
    a.execute(cmd::OpenNewForm{});
    // Assigning fields directly skips ChooseKind's adjustments, so the mismatched kind and auth
    // stay.
    a.form.fields = c.form;
    a.focused_input = c.focus_before;
    a.execute(cmd::SaveForm{});
    EXPECT_EQ(a.focused_input, c.focus_after) << c.form.host << "/" << c.form.port;
    // A failed Save keeps the new-form screen open.
    EXPECT_EQ(a.window.screen, Screen::FormNew);
  }
}

TEST(Form, VisibilityRulesPerMessage) {
  FormFields vexa{"", "", "", "", "", AuthMethod::DeviceIdentity, ConnectionKind::Vexa};
  // A Vexa profile needs no port, so only name and host are reported.
  EXPECT_EQ(validate_form(vexa), (std::vector<std::string>{"Name is required", "Host is required"}));
  FormFields ports{"n", "h", "+22", "", "", AuthMethod::Password, ConnectionKind::Ssh};
  // A leading plus sign is accepted.
  EXPECT_TRUE(validate_form(ports).empty());
  // Zero, one past 65535, a negative, an embedded space and a value past 32 bits all give the same
  // range message rather than failing to parse.
  for (const char* port : {"0", "65536", "-1", "2 2", "99999999999"}) {
    ports.port = port;
    EXPECT_EQ(validate_form(ports), std::vector<std::string>{"Port must be 1\u201365535"}) << port;
    // With no flags set the port message stays hidden; the fourth flag alone reveals it.
    EXPECT_TRUE(visible_form_messages(ports, {}).empty());
    EXPECT_EQ(visible_form_messages(ports, {false, false, false, true}).size(), 1u);
  }
  FormFields mismatch{"n", "h", "5900", "", "", AuthMethod::PublicKey, ConnectionKind::Vnc};
  // In these checks the auth mismatch message follows only the first flag.
  EXPECT_TRUE(visible_form_messages(mismatch, {false, true, true, true}).empty());
  EXPECT_EQ(visible_form_messages(mismatch, {true, false, false, false}),
            std::vector<std::string>{"VNC profiles support password authentication only."});
  FormFields device{"n", "zz", "", "", "", AuthMethod::DeviceIdentity, ConnectionKind::Vexa};
  // The device host message shows with only the third flag set.
  EXPECT_EQ(visible_form_messages(device, {false, false, true, false}).size(), 1u);
}

TEST(Form, SaveBuildsTrimmedProfileAndKeepsEditedFlags) {
  auto h = empty_app();
  auto& a = *h.app;
  a.execute(cmd::OpenNewForm{});
  // Padded text, a plus-signed port and a user on a VNC profile exercise trimming, port parsing
  // and the dropped user.
  a.form.fields = {"  Box  ", " host ", "+2222", " root ", " g ", AuthMethod::Password, ConnectionKind::Vnc};
  a.execute(cmd::SaveForm{});
  ASSERT_EQ(a.list.profiles.size(), 1u);
  auto p = a.list.profiles[0];
  EXPECT_EQ(p.name, "Box");
  EXPECT_EQ(p.host, "host");
  EXPECT_EQ(p.port, 2222);
  EXPECT_EQ(p.user, "");  // VNC profiles carry no user
  EXPECT_EQ(p.group, "g");
  // A new profile has never been used and becomes the selection; Save returns to the list with no
  // field focused.
  EXPECT_EQ(p.last_used, "Never");
  EXPECT_EQ(a.list.selected, p.id);
  EXPECT_EQ(a.window.screen, Screen::List);
  EXPECT_FALSE(a.focused_input);

  // Fields the form does not edit are changed here to show that saving an edit keeps them.
  a.list.profiles[0].favorite = true;
  a.list.profiles[0].last_used = "2h ago";
  a.execute(cmd::OpenEditForm{p.id});
  // The edit form shows the stored port without the plus sign.
  EXPECT_EQ(a.form.fields.port, "2222");
  a.form.fields.name = "Renamed";
  a.execute(cmd::SaveForm{});
  ASSERT_EQ(a.list.profiles.size(), 1u);
  // Editing replaces the profile in place under the same id rather than adding one.
  EXPECT_EQ(a.list.profiles[0].id, p.id);
  EXPECT_EQ(a.list.profiles[0].name, "Renamed");
  EXPECT_TRUE(a.list.profiles[0].favorite);
  EXPECT_EQ(a.list.profiles[0].last_used, "2h ago");
}

TEST(Form, ChoosingADeviceFillsTheForm) {
  auto h = Harness::sample();
  auto& a = *h.app;
  a.execute(cmd::OpenNewForm{});
  // A user typed before the choice must survive it.
  a.form.fields.user = "kept";
  a.execute(cmd::ChooseDevice{2});
  EXPECT_EQ(a.form.fields.kind, ConnectionKind::Vexa);
  EXPECT_EQ(a.form.fields.name, "Living Room TV");
  // The host becomes the device's endpoint id and the port is cleared.
  EXPECT_EQ(a.form.fields.host, a.form.nearby_devices[2].endpoint_id);
  EXPECT_EQ(a.form.fields.port, "");
  EXPECT_EQ(a.form.fields.user, "kept");
  EXPECT_EQ(a.focused_input, kName);
  a.execute(cmd::ChooseDevice{9});
  EXPECT_EQ(a.form.fields.name, "Living Room TV");
}

TEST(Confirmations, SignatureRecheckAndNotices) {
  ScopedEnv live("REMOTE_LIVE_SESSIONS", "1");
  auto h = Harness::sample();
  auto& a = *h.app;
  auto id = h.named("Office NAS").id;
  a.execute(cmd::AskConnect{id});
  ASSERT_TRUE(a.dialogs.confirmation);
  a.list.find(id)->name = "Renamed NAS";  // a rename does not block
  a.list.find(id)->favorite = true;
  // Confirm rechecks the profile; the rename and favorite flag pass, so the session opens on the
  // same id with no notice.
  a.execute(cmd::Confirm{});
  EXPECT_EQ(a.window.screen, Screen::Session);
  EXPECT_EQ(a.live.target.id, id);
  EXPECT_FALSE(a.dialogs.notice);

  a.execute(cmd::CloseSession{});
  a.execute(cmd::AskConnect{id});
  a.list.find(id)->port = 5901;  // a port change does
  a.execute(cmd::Confirm{});
  // The changed profile is not connected; the notice explains why and the app stays on the list.
  EXPECT_EQ(a.dialogs.notice, "This connection changed while confirmation was open. Review the current profile, then try again.");
  EXPECT_EQ(a.window.screen, Screen::List);

  a.execute(cmd::AskDelete{id});
  // Removing the profile straight from the list imitates a deletion while the dialog is open.
  std::erase_if(a.list.profiles, [&](auto& p) { return p.id == id; });
  a.execute(cmd::Confirm{});
  EXPECT_EQ(a.dialogs.notice, "The saved connection was removed before confirmation.");

  // Asking about a missing id sets a notice and opens no dialog.
  a.execute(cmd::AskConnect{id});
  EXPECT_EQ(a.dialogs.notice, "That saved connection no longer exists.");
  EXPECT_FALSE(a.dialogs.confirmation);
  // Cancelling with no dialog open still reports the cancellation.
  a.execute(cmd::CancelConfirmation{});
  EXPECT_EQ(a.dialogs.notice, "Action cancelled. No connection or profile was changed.");
  // With no key waiting for this profile, trust and forget requests are refused with notices.
  a.execute(cmd::AskTrustKey{h.named("Build Box").id});
  EXPECT_EQ(a.dialogs.notice,
            "No new SSH host key is waiting for trust. Changed keys must be forgotten before they can be reviewed again.");
  a.execute(cmd::AskForgetKey{h.named("Build Box").id});
  EXPECT_EQ(a.dialogs.notice, "Only a currently changed SSH host key can be forgotten. Reconnect to revalidate this target first.");
}

TEST(Confirmations, DeleteMovesSelectionAndRdpConnectsWithoutDialog) {
  auto h = Harness::sample();
  auto& a = *h.app;
  // In the sample, Build Box starts selected.
  auto first = h.named("Build Box").id;
  ASSERT_EQ(a.list.selected, first);
  a.execute(cmd::AskDelete{first});
  // Deleting the selected profile moves the selection to Studio Node.
  a.execute(cmd::Confirm{});
  EXPECT_FALSE(a.list.find(first));
  EXPECT_EQ(a.list.selected, h.named("Studio Node").id);

  auto rdp = h.named("Win Workstation").id;
  // An RDP connect skips confirmation and opens the session screen with a status explaining there
  // is no RDP backend.
  a.execute(cmd::AskConnect{rdp});
  EXPECT_FALSE(a.dialogs.confirmation);
  EXPECT_EQ(a.window.screen, Screen::Session);
  EXPECT_EQ(a.live.sessions.status()->text, "RDP profiles are preserved, but this Vexa build has no RDP client backend.");
  EXPECT_EQ(h.named("Win Workstation").last_used, "yesterday");  // a start that was refused is no use
}

TEST(Confirmations, OpenDialogSwallowsOtherInput) {
  // The confirm-delete scene opens with a delete confirmation already showing.
  auto h = Harness::sample("confirm-delete");
  auto& a = *h.app;
  auto selected = a.list.selected;
  // Shortcuts are swallowed while it is open: no new form and no selection move.
  h.key("ctrl+n");
  h.key("ArrowDown");
  EXPECT_EQ(a.window.screen, Screen::List);
  EXPECT_EQ(a.list.selected, selected);
  // A row behind the dialog does not take the click (where the row is without the dialog).
  auto list = Harness::sample("list");
  // The row's rectangle comes from a second harness on the list scene, since the dialog harness
  // draws no region for that row.
  const auto* row = list.region_of(views::connection_id(list.named("Workshop Laptop").id, "select"));
  ASSERT_TRUE(row);
  EXPECT_FALSE(h.region_of(views::connection_id(h.named("Workshop Laptop").id, "select")));
  // Clicking where the row would be changes nothing and leaves the dialog up.
  h.click(row->rect.center());
  EXPECT_EQ(a.list.selected, selected);
  EXPECT_TRUE(a.dialogs.confirmation);
  // Semantic actions are refused too.
  EXPECT_FALSE(h.perform("remote.connection.new"));
  // Escape cancels the dialog with the usual notice.
  h.key("Escape");
  EXPECT_FALSE(a.dialogs.confirmation);
  EXPECT_EQ(a.dialogs.notice, "Action cancelled. No connection or profile was changed.");
}

TEST(Sessions, CloseAdvancesIdentityAndExhaustionIsReported) {
  auto h = Harness::sample();
  auto& a = *h.app;
  auto id = h.named("Win Workstation").id;
  a.execute(cmd::Connect{id});
  // Each Connect advances the identity by one, and so does closing: first, first + 1, first + 2.
  auto first = a.live.sessions.identity();
  a.execute(cmd::Connect{id});
  EXPECT_EQ(a.live.sessions.identity(), first + 1);
  a.execute(cmd::CloseSession{});
  EXPECT_EQ(a.live.sessions.identity(), first + 2);
  EXPECT_EQ(a.window.screen, Screen::List);
  // At its maximum the identity cannot advance; Connect still shows the session screen, but with
  // an exhaustion status.
  a.live.sessions.set_identity_for_test(std::numeric_limits<session::SessionId>::max());
  a.execute(cmd::Connect{id});
  EXPECT_EQ(a.window.screen, Screen::Session);
  EXPECT_EQ(a.live.sessions.status()->text, "remote session identity exhausted; restart the application");
  a.execute(cmd::CloseSession{});
  // Closing does not wrap the identity past the maximum.
  EXPECT_EQ(a.live.sessions.identity(), std::numeric_limits<session::SessionId>::max());
}

TEST(Keyboard, ListShortcuts) {
  ScopedEnv live("REMOTE_LIVE_SESSIONS", "1");
  auto h = Harness::sample();
  auto& a = *h.app;
  a.list.selected.reset();
  h.key("ArrowDown");  // no selection counts as the first row
  // So the first ArrowDown lands on the row after the first one.
  EXPECT_EQ(a.list.selected, h.named("Studio Node").id);
  for (int i = 0; i < 20; ++i) h.key("ArrowDown");
  EXPECT_EQ(a.list.selected, h.named("Workshop Laptop").id);
  // Slash focuses the search field; typing filters to two profiles and moves the selection onto a
  // visible one, Studio Node.
  h.key("/");
  EXPECT_EQ(a.focused_input, kSearch);
  h.type("vexa");
  EXPECT_EQ(a.list.visible().size(), 2u);
  EXPECT_EQ(a.list.selected, h.named("Studio Node").id);
  // Escape clears the query and drops focus.
  h.key("Escape");
  EXPECT_EQ(a.list.search_query, "");
  EXPECT_FALSE(a.focused_input);
  h.key("ctrl+n");
  EXPECT_EQ(a.window.screen, Screen::FormNew);
  // ctrl+f from the form returns to the list with search focused.
  h.key("ctrl+f");
  EXPECT_EQ(a.window.screen, Screen::List);
  EXPECT_EQ(a.focused_input, kSearch);
  h.key("Escape");
  // Enter on the list asks to connect the selected profile through a connect confirmation.
  h.key("Enter");
  ASSERT_TRUE(a.dialogs.confirmation);
  EXPECT_EQ(a.dialogs.confirmation->kind, PendingConfirmation::Kind::Connect);
}

TEST(Keyboard, FormTabOrderFollowsKind) {
  auto h = empty_app();
  auto& a = *h.app;
  a.execute(cmd::OpenNewForm{});
  a.execute(cmd::ChooseKind{ConnectionKind::Vnc});
  std::vector<std::size_t> order;
  // Starting from name, Tab visits host, port, group and name, then wraps back to host.
  for (int i = 0; i < 5; ++i) {
    h.key("Tab");
    order.push_back(*a.focused_input);
  }
  EXPECT_EQ(order, (std::vector<std::size_t>{kHost, kPort, kGroup, kName, kHost}));
  // Escape leaves the form for the list.
  h.key("Escape");
  EXPECT_EQ(a.window.screen, Screen::List);
}

// A deleted profile leaves nothing open behind it: deleting from its own edit form returns to
// the list, its live session ends, and a Save from a form whose profile went meanwhile (here
// or by another instance) brings nothing back.
TEST(Confirmations, DeletingAProfileClosesWhatIsOpenOnIt) {
  // Each case removes Build Box a different way, then checks that nothing stays open on it.
  struct Case {
    const char* what;
    bool from_edit_form;
    bool with_session;
    bool deleted_elsewhere;
  };
  const Case cases[] = {
      {"from its edit form", true, false, false},
      {"with its session live", false, true, false},
      {"by another instance while its form is open", true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto h = Harness::sample();
    auto& a = *h.app;
    auto id = h.named("Build Box").id;
    if (c.with_session) {
      a.execute(cmd::Connect{id});
      ASSERT_TRUE(a.live.target.open);
    }
    if (c.from_edit_form) a.execute(cmd::OpenEditForm{id});
    if (c.deleted_elsewhere) {
      // Removing the profile without a command leaves the form open, so only Save finds it gone.
      std::erase_if(a.list.profiles, [&](auto& p) { return p.id == id; });
    } else {
      a.execute(cmd::AskDelete{id});
      a.execute(cmd::Confirm{});
    }
    if (c.deleted_elsewhere) {
      // Save from the orphaned form shows a notice, returns to the list and does not recreate the
      // profile.
      a.execute(cmd::SaveForm{});
      EXPECT_EQ(a.dialogs.notice, "That saved connection no longer exists.");
    }
    // In every case the app is on the list with no session target, no session status and no
    // profile.
    EXPECT_EQ(a.window.screen, Screen::List);
    EXPECT_FALSE(a.live.target.open);
    EXPECT_FALSE(a.live.sessions.status());
    EXPECT_FALSE(a.list.find(id));
  }
}
