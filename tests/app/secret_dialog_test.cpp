// The dialog in which a live session asks the person for a secret, driven as a person and a
// script would, against a session whose worker is played by a test thread.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "app_fixture.hpp"
#include "platform/ui/widgets/clipboard.hpp"
#include "session/session_manager.hpp"

namespace {

using namespace app;
using namespace app_test;
using namespace std::chrono_literals;
using vexa::sys::SecretAnswer;
using vexa::sys::SecretPrompt;
using vexa_ui::SemanticKind;

SecretPrompt password_prompt(bool can_remember = false, std::string refusal = {}, int attempt = 1) {
  return {SecretPrompt::Kind::Password, "Password for alice@db.example.org", "", {{"Password", false}}, std::move(refusal),
          attempt, can_remember};
}

// A VNC session in the slot whose worker is this test: it asks on its own thread, as a worker
// blocked in authentication does.
struct AskingSession {
  Harness& h;
  vexa::sys::Receiver<rfb::VncInput> keys;
  std::shared_ptr<vexa::sys::SecretPromptChannel> channel;
  std::future<std::optional<SecretAnswer>> answer;

  AskingSession(Harness& harness, SecretPrompt prompt) : h(harness) {
    auto queue = vexa::sys::bounded<rfb::VncInput>(256);
    rfb::VncSession s{std::move(queue.sender), vexa::sys::make_status_cell(), std::make_shared<rfb::FrameSlot>(),
                      std::make_shared<rfb::SessionCounters>(), {}};
    channel = s.prompts.shared();
    keys = std::move(queue.receiver);
    h.app->execute(cmd::Connect{h.named("Office NAS").id});
    h.app->live.sessions.set_slot_for_test(session::VncLive{std::move(s)});
    answer = std::async(std::launch::async, [c = channel, p = std::move(prompt)] { return c->ask(p); });
    for (int i = 0; i < 1000 && !channel->waiting(); ++i) std::this_thread::sleep_for(1ms);
    h.frame();
  }
  std::optional<SecretAnswer> result() {
    if (answer.wait_for(10s) != std::future_status::ready) throw std::runtime_error("the worker still waits");
    return answer.get();
  }
};

TEST(SecretDialog, TypedSecretReachesTheWorkerAndNothingElse) {
  auto h = Harness::sample();
  AskingSession s(h, password_prompt());
  auto tree = h.tree();
  const auto* dialog = tree.find("remote.secret");
  ASSERT_TRUE(dialog);
  EXPECT_EQ(dialog->label, "Password for alice@db.example.org");
  EXPECT_FALSE(tree.find("remote.secret.remember"));  // no keyring, no offer
  // Keys go to the dialog's field: not to the remote desktop, not to any field behind it.
  h.type("hunter2 secret");
  h.key("ctrl+a");
  h.key("ctrl+c");  // a masked field copies nothing
  EXPECT_FALSE(s.keys.try_recv());
  tree = h.tree();
  EXPECT_EQ(tree.to_json().find("hunter2"), std::string::npos);
  EXPECT_EQ(tree.find("remote.secret.field:0")->description, "Hidden text");
  EXPECT_EQ(vexa_ui::Clipboard::current().get().find("hunter2"), std::string::npos);
  h.key("Enter");
  auto got = s.result();
  ASSERT_TRUE(got);
  ASSERT_EQ(got->answers.size(), 1u);
  EXPECT_EQ(got->answers[0].view(), "hunter2 secret");
  EXPECT_FALSE(got->remember);
  EXPECT_FALSE(h.tree().find("remote.secret"));
}

TEST(SecretDialog, EscapeAClickOnCancelOrTheSessionEndingCloseItWithoutAnAnswer) {
  struct Case {
    const char* how;
  } cases[] = {{"Escape"}, {"click Cancel"}, {"session ends"}};
  for (const auto& c : cases) {
    auto h = Harness::sample();
    AskingSession s(h, password_prompt());
    h.type("half typed");
    std::string how = c.how;
    if (how == "Escape") {
      h.key("Escape");
    } else if (how == "click Cancel") {
      const auto* cancel = h.region_of("remote.secret.cancel");
      ASSERT_TRUE(cancel) << how;
      h.click(cancel->rect.center());
    } else {
      h.app->execute(cmd::CloseSession{});
      h.frame();
    }
    EXPECT_FALSE(s.result()) << how;
    EXPECT_FALSE(h.tree().find("remote.secret")) << how;
    EXPECT_FALSE(h.app->dialogs.secret) << how;
  }
}

TEST(SecretDialog, ItIsModalForClicksAndActionsAndOffersTheKeyringOnlyWhenOneIsReachable) {
  auto h = Harness::sample();
  AskingSession s(h, password_prompt(true, "The server refused the password.", 2));
  auto tree = h.tree();
  EXPECT_EQ(tree.find("remote.secret.refusal")->label, "The server refused the password. Try 2 of 3.");
  ASSERT_TRUE(tree.find("remote.secret.remember"));
  // Behind the dialog: the session's buttons take neither clicks nor actions.
  EXPECT_FALSE(h.perform("remote.session.disconnect"));
  h.click({5, 5});
  EXPECT_TRUE(h.app->dialogs.secret);
  // Keyboard: Tab reaches the keyring offer and Space ticks it; a script sets the field.
  h.key("Tab");
  h.key("Space");
  EXPECT_TRUE(h.tree().find("remote.secret.remember")->selected);
  EXPECT_TRUE(h.perform("remote.secret.field:0", SemanticKind::SetValue, "from a script"));
  EXPECT_FALSE(h.perform("remote.secret.field:1", SemanticKind::SetValue, "no such field"));
  EXPECT_TRUE(h.perform("remote.secret.connect"));
  auto got = s.result();
  ASSERT_TRUE(got);
  EXPECT_EQ(got->answers[0].view(), "from a script");
  EXPECT_TRUE(got->remember);
}

TEST(SecretDialog, KeyboardInteractiveShowsTheServersQuestionsAndEchoesOnlyWhatItMayShow) {
  auto h = Harness::sample({}, {360, 320});
  // A long account name and the smallest window: the middle of the dialog scrolls, the
  // buttons and the focused field stay in view.
  SecretPrompt round{SecretPrompt::Kind::KeyboardInteractive,
                     "Sign in to alice-with-a-rather-long-account-name@build-server.subdomain.example.org",
                     "Enter the code from your authenticator app.", {{"Account: ", true}, {"Verification code: ", false}}, "", 1,
                     false};
  AskingSession s(h, round);
  auto tree = h.tree();
  EXPECT_EQ(tree.find("remote.secret")->description, "Enter the code from your authenticator app.");
  EXPECT_EQ(tree.find("remote.secret.field:1")->label, "Verification code: ");
  h.type("alice");
  h.key("Tab");
  const auto* second = h.region_of("remote.secret.field:1");
  ASSERT_TRUE(second);
  EXPECT_LE(second->rect.bottom(), h.region_of("remote.secret.cancel")->rect.y);
  h.type("123456");
  tree = h.tree();
  EXPECT_EQ(tree.find("remote.secret.field:0")->value, "alice");
  EXPECT_EQ(tree.to_json().find("123456"), std::string::npos);
  // At the smallest window the whole dialog, buttons included, is on screen.
  const auto* connect = h.region_of("remote.secret.connect");
  ASSERT_TRUE(connect);
  EXPECT_LE(connect->rect.bottom(), 320);
  EXPECT_GE(connect->rect.x, 0);
  h.click(connect->rect.center());
  auto got = s.result();
  ASSERT_TRUE(got);
  ASSERT_EQ(got->answers.size(), 2u);
  EXPECT_EQ(got->answers[0].view(), "alice");
  EXPECT_EQ(got->answers[1].view(), "123456");
}

}  // namespace
