/*
 * Drives the app's action interface (run_operation, start_operation, poll_operation and
 * register_resources) against the sample harness and checks each refusal by its exact message or
 * code. Operations are built as typed values and encoded, with the declared operation type set by
 * hand so contract mismatches can be tested. Background work is not actually started: tests write
 * live.pending_operation themselves and stage a session status, which is what poll_operation reads
 * to decide between Nothing, Failed and Cancelled. Resource tests read the tree that
 * register_resources builds from the profile list and live sessions.
 */
#include <gtest/gtest.h>

#include "app_fixture.hpp"

using namespace app;
using app_test::Harness;
using app_test::ScopedEnv;
namespace va = vexa_actions;

namespace {

// Encodes the operation, then overwrites its declared type, so a test can send a contract that
// disagrees with the kind, or no contract at all.
va::EncodedAction op(const actions::RemoteOperation& o, std::optional<va::OperationType> declared) {
  auto e = actions::to_encoded(o);
  e.operation_type = declared;
  return e;
}
// The matching case: the declared type is whatever contract_kind reports for this operation.
va::EncodedAction stamped(const actions::RemoteOperation& o) { return op(o, actions::contract_kind(o)); }

// Gives the Error alternative's message, or an empty string for every other alternative.
std::string error_of(const va::RunResult& r) {
  auto* e = std::get_if<va::run::Error>(&r);
  return e ? e->message : "";
}
std::string error_of(const va::StartResult& r) {
  auto* e = std::get_if<va::start::Error>(&r);
  return e ? e->message : "";
}

}  // namespace

TEST(Operations, RunChecksKindContractAndProfile) {
  auto h = Harness::sample();
  auto& a = *h.app;
  auto nas = h.named("Office NAS").id;
  // A kind that is not the app's own is answered with NotMine, whatever its variant name.
  va::EncodedAction foreign{"other.kind", "ShowConnections", va::OperationType::View};
  EXPECT_TRUE(std::holds_alternative<va::run::NotMine>(a.run_operation(foreign)));
  // With the right kind but no declared type the app also answers NotMine rather than an error.
  EXPECT_TRUE(std::holds_alternative<va::run::NotMine>(a.run_operation(op(actions::ShowConnections{}, std::nullopt))));
  // The contract is checked before the profile is looked up.
  EXPECT_EQ(error_of(a.run_operation(op(actions::Connect{profiles::Uuid::new_v4()}, va::OperationType::View))),
            "remote operation kind does not match its declared contract");
  // A variant name the decoder does not know fails with the decoder's own wording, so only that
  // fragment is matched.
  va::EncodedAction bad{std::string(actions::kOperationKind), "Bogus", va::OperationType::View};
  EXPECT_NE(error_of(a.run_operation(bad)).find("unknown variant `Bogus`"), std::string::npos);
  // An existing profile opens the edit form, which later steps rely on to see ShowConnections
  // switch the screen back.
  EXPECT_TRUE(std::holds_alternative<va::run::Done>(a.run_operation(stamped(actions::EditConnection{nas}))));
  EXPECT_EQ(a.window.screen, Screen::FormEdit);
  // A freshly generated UUID matches no saved profile.
  EXPECT_EQ(error_of(a.run_operation(stamped(actions::EditConnection{profiles::Uuid::new_v4()}))),
            "saved connection no longer exists");
  // No session is live for this profile, so every session-bound operation is refused, each with
  // its own message.
  EXPECT_EQ(error_of(a.run_operation(stamped(actions::Disconnect{nas}))), "that remote session is no longer active");
  EXPECT_EQ(error_of(a.run_operation(stamped(actions::SendText{nas, "ls\n"}))), "text input requires a connected SSH terminal");
  EXPECT_EQ(error_of(a.run_operation(stamped(actions::TrustSshHostKey{nas, {"ssh-ed25519", "SHA256:x"}}))),
            "the observed SSH host key is stale; reconnect to inspect the current key");
  EXPECT_EQ(error_of(a.run_operation(stamped(actions::ForgetSshHostKey{nas}))),
            "only the currently observed changed SSH host key can be forgotten");
  // ShowConnections brings the window back from the edit form opened above.
  EXPECT_TRUE(std::holds_alternative<va::run::Done>(a.run_operation(stamped(actions::ShowConnections{}))));
  EXPECT_EQ(a.window.screen, Screen::List);
}

TEST(Operations, StartRefusesViewsUnavailableProfilesAndSecondStarts) {
  // Runs with REMOTE_LIVE_SESSIONS given no value, under which the SSH profile is refused for
  // lacking live network access.
  ScopedEnv live("REMOTE_LIVE_SESSIONS", nullptr);
  auto h = Harness::sample();
  auto& a = *h.app;
  // The trailing number is the operation's id; a view operation is refused before any profile
  // check.
  EXPECT_EQ(error_of(a.start_operation(stamped(actions::ShowConnections{}), 1)), "view operations do not start background work");
  EXPECT_EQ(error_of(a.start_operation(stamped(actions::Connect{h.named("Build Box").id}), 1)),
            "SSH is installed, but this build has not been granted live network access.");
  EXPECT_EQ(error_of(a.start_operation(stamped(actions::Connect{h.named("Win Workstation").id}), 1)),
            "RDP profiles are preserved, but this Vexa build has no RDP client backend.");
  EXPECT_EQ(error_of(a.start_operation(stamped(actions::Connect{profiles::Uuid::new_v4()}), 1)), "saved connection no longer exists");
  // None of the refusals above leaves a pending operation behind.
  EXPECT_FALSE(a.live.pending_operation);

  // A staged connecting session stands in for a worker that is still connecting.
  a.execute(cmd::Connect{h.named("Studio Node").id});
  // Records operation 7 with the identity of the session just opened; a later poll compares
  // against this identity to notice a replaced session.
  a.live.pending_operation = PendingOperation{7, h.named("Studio Node").id, a.live.sessions.identity(), false};
  // A connecting status makes the recorded operation look still in progress.
  a.live.sessions.stage(vexa::sys::SessionStatus::connecting());
  EXPECT_EQ(error_of(a.start_operation(stamped(actions::Connect{h.named("Office NAS").id}), 8)),
            "another remote operation is still running");
  // An id other than the pending one gets Nothing, and so does the pending one while it is still
  // connecting.
  EXPECT_TRUE(std::holds_alternative<va::poll::Nothing>(a.poll_operation(99, false)));
  EXPECT_TRUE(std::holds_alternative<va::poll::Nothing>(a.poll_operation(7, false)));
  // Once the session fails, polling reports the staged message under the connect_failed code and
  // clears the pending operation.
  a.live.sessions.stage(vexa::sys::SessionStatus::failed("Connection refused"));
  auto failed = a.poll_operation(7, false);
  ASSERT_TRUE(std::holds_alternative<va::poll::Failed>(failed));
  EXPECT_EQ(std::get<va::poll::Failed>(failed).code, "remote.connect_failed");
  EXPECT_EQ(std::get<va::poll::Failed>(failed).message, "Connection refused");
  EXPECT_FALSE(a.live.pending_operation);
}

TEST(Operations, PollReportsReplacedSessionsAndCancels) {
  auto h = Harness::sample();
  auto& a = *h.app;
  auto id = h.named("Studio Node").id;
  a.execute(cmd::Connect{id});
  a.live.pending_operation = PendingOperation{3, id, a.live.sessions.identity(), false};
  // The second Connect gives the live session a new identity, so the one recorded under id 3 no
  // longer matches.
  a.execute(cmd::Connect{id});  // a newer session replaces the recorded one
  auto replaced = a.poll_operation(3, false);
  ASSERT_TRUE(std::holds_alternative<va::poll::Failed>(replaced));
  EXPECT_EQ(std::get<va::poll::Failed>(replaced).code, "remote.session_replaced");

  a.live.pending_operation = PendingOperation{4, id, a.live.sessions.identity(), false};
  a.live.sessions.stage(vexa::sys::SessionStatus::connecting());
  // Passing true asks for cancellation; while still connecting this yields Cancelled and returns
  // the window to the list.
  auto cancelled = a.poll_operation(4, true);
  ASSERT_TRUE(std::holds_alternative<va::poll::Cancelled>(cancelled));
  EXPECT_EQ(std::get<va::poll::Cancelled>(cancelled).message, "remote connection attempt cancelled");
  EXPECT_EQ(a.window.screen, Screen::List);

  // A new Connect is needed because the cancellation above left the window on the list.
  a.execute(cmd::Connect{id});
  a.live.pending_operation = PendingOperation{5, id, a.live.sessions.identity(), false};
  a.live.sessions.stage(vexa::sys::SessionStatus::ended());
  auto closed = a.poll_operation(5, false);
  // Read with std::get, so any other alternative throws and fails the test.
  EXPECT_EQ(std::get<va::poll::Failed>(closed).code, "remote.connection_closed");
}

TEST(Resources, TreeMirrorsProfilesAndAvailability) {
  ScopedEnv live("REMOTE_LIVE_SESSIONS", nullptr);
  auto h = Harness::sample();
  auto& a = *h.app;
  // A name of only spaces counts as blank.
  a.list.profiles[0].name = "   ";
  auto root = a.register_resources();
  ASSERT_TRUE(root);
  EXPECT_EQ(root->kind(), "remote.connections");
  EXPECT_EQ(root->instance_id(), "remote.connection-list");
  // One child per saved profile, in the same order.
  EXPECT_EQ(root->children().size(), a.list.profiles.size());
  const auto& first = root->children()[0];
  EXPECT_EQ(first.title(), a.list.profiles[0].host);  // a blank name is titled by the host
  std::vector<std::string> ids;
  for (const auto& s : first.actions()) ids.push_back(s.id());
  // The action list and its order are checked exactly.
  EXPECT_EQ(ids, (std::vector<std::string>{"open", "connect", "rename", "favorite", "delete"}));
  // Connect is unavailable here because the live-session variable has no value in this test.
  EXPECT_EQ(first.find_action("connect")->unavailability()->code, "live_session_capability_required");
  EXPECT_TRUE(first.find_action("delete")->is_destructive());
  // The title offers removal, so the first sample profile starts out as a favourite.
  EXPECT_EQ(first.find_action("favorite")->title(), "Remove from favourites");
  auto rdp = va::resource::find(*root, "remote.connection:" + h.named("Win Workstation").id.to_string());
  ASSERT_TRUE(rdp);
  // The RDP profile is unavailable for a missing backend, not for missing live access.
  EXPECT_EQ(rdp->find_action("connect")->unavailability()->code, "transport_backend_unavailable");
  // Encoding rename with no arguments still yields a payload, with an empty name.
  auto rename = rdp->find_action("rename")->encode(va::ActionArgs{});
  EXPECT_EQ(rename.payload["RenameConnection"]["name"], "");

  a.execute(cmd::Connect{h.named("Studio Node").id});
  root = a.register_resources();
  // A live session appears as its own resource, keyed by the profile's id.
  auto session = va::resource::find(*root, "remote.session:" + h.named("Studio Node").id.to_string());
  ASSERT_TRUE(session);
  EXPECT_EQ(session->title(), "Studio Node session");
  EXPECT_EQ(session->find_action("send-text")->unavailability()->code, "terminal_not_connected");
}
