// Signing in with what the person types: the worker asks through the session's prompt channel
// and a test thread answers as the dialog would.
#include <gtest/gtest.h>

#include "ssh/test_client.hpp"
#include "support/prompt_answerer.hpp"

namespace {

using prompt_test::cancels;
using prompt_test::PromptAnswerer;
using prompt_test::Reply;
using prompt_test::says;
using ssh_test::Client;
using ssh_test::KbdintRound;
using ssh_test::KeyKind;
using ssh_test::KeyPair;
using ssh_test::options;
using ssh_test::ServerOptions;
using ssh_test::SshServerFixture;
using vexa::sys::SecretPrompt;
using vexa::sys::SecretQuestion;
using Status = vexa::sys::SessionStatus;

// Builds the prompt the worker should show: the refusal is empty on attempt 1 and carries the
// server's refusal text on later attempts.
SecretPrompt password_prompt(int attempt, std::string refusal) {
  return {SecretPrompt::Kind::Password, "Password for tester@127.0.0.1", "", {{"Password", false}},
          std::move(refusal), attempt, false};
}

// Starts a session that must ask; the answerer plays the dialog from the start.
struct AskedClient : Client {
  std::unique_ptr<PromptAnswerer> person;
  // The answerer attaches to the session's shared prompt channel right after start and replies
  // with the script's items in order.
  void start_asking(ssh::SshTarget target, std::vector<Reply> script) {
    start(std::move(target));
    person = std::make_unique<PromptAnswerer>(session->prompts.shared(), std::move(script));
  }
};

// Each case runs a fresh server and client, and checks the final status, the passwords the server
// received, shells opened and every prompt shown.
TEST(AskedLogin, PasswordPrompts) {
  const std::string refused = "The server refused the password.";
  struct Case {
    const char* name;
    std::vector<Reply> script;
    Status::Kind end;
    std::string text;
    std::vector<std::string> tried;
  } cases[] = {
      {"accepted", {says("correct horse")}, Status::Kind::Connected, "", {"correct horse"}},
      {"wrong, then right", {says("nope"), says("correct horse")}, Status::Kind::Connected, "", {"nope", "correct horse"}},
      {"cancelled", {cancels()}, Status::Kind::Failed, "Sign-in cancelled", {}},
      {"wrong, then cancelled", {says("nope"), cancels()}, Status::Kind::Failed, "Sign-in cancelled", {"nope"}},
      {"three wrong", {says("a"), says("b"), says("c")}, Status::Kind::Failed,
       "Authentication failed: the server refused the password 3 times", {"a", "b", "c"}},
  };
  for (const Case& c : cases) {
    SshServerFixture server;
    AskedClient client;
    client.pin(server, *server.host_key());
    // PasswordCredentials with no password forces the worker to ask.
    client.start_asking(client.target(server, ssh::PasswordCredentials{std::nullopt}), c.script);
    ASSERT_TRUE(client.wait_status(c.end)) << c.name << ": " << client.status().text;
    if (c.end == Status::Kind::Failed) {
      EXPECT_EQ(client.status().text, c.text) << c.name;
    }
    EXPECT_EQ(server.passwords_tried(), c.tried) << c.name;
    // A shell is opened only when the session connects.
    EXPECT_EQ(server.shells(), c.end == Status::Kind::Connected ? 1 : 0) << c.name;
    const auto seen = client.person->seen();
    ASSERT_EQ(seen.size(), c.script.size()) << c.name;
    for (std::size_t i = 0; i < seen.size(); ++i) {
      // Attempts count from 1.
      EXPECT_EQ(seen[i], password_prompt(static_cast<int>(i) + 1, i == 0 ? "" : refused)) << c.name << " #" << i;
    }
  }
}

// The third round has no questions and is answered without a prompt, so each pass shows only two.
// The stale code is denied, and the worker starts over from the first round.
TEST(AskedLogin, KeyboardInteractiveRoundsShowTheServersWordsAndStartOverWhenDenied) {
  SshServerFixture server(options([](ServerOptions& o) {
    o.offer_password = false;
    o.kbdint = {
        KbdintRound{"", "", {{"Password: ", false}}, {"correct horse"}},
        KbdintRound{"Two-step sign-in", "Enter the code from your phone.", {{"User: ", true}, {"Code: ", false}},
                    {"tester", "123456"}},
        KbdintRound{"", "Welcome.", {}, {}},  // answered without asking
    };
  }));
  AskedClient client;
  client.pin(server, *server.host_key());
  client.start_asking(client.target(server, ssh::PasswordCredentials{std::nullopt}),
                      {says("correct horse"), Reply{{"tester", "000000"}},  // a stale code: denied
                       says("correct horse"), Reply{{"tester", "123456"}}});
  ASSERT_TRUE(client.wait_status(Status::Kind::Connected)) << client.status().text;
  EXPECT_TRUE(server.passwords_tried().empty()) << "password login is not offered";
  const SecretPrompt password{SecretPrompt::Kind::KeyboardInteractive, "Sign in to tester@127.0.0.1", "",
                              {{"Password: ", false}}, "", 1, false};
  const SecretPrompt code{SecretPrompt::Kind::KeyboardInteractive, "Two-step sign-in",
                          "Enter the code from your phone.", {{"User: ", true}, {"Code: ", false}}, "", 1, false};
  // On the restart only the first round carries the refusal and attempt 2. The code round gets
  // attempt 2 with no refusal.
  SecretPrompt password_again = password;
  password_again.attempt = 2;
  password_again.refusal = "The server refused the answers.";
  SecretPrompt code_again = code;
  code_again.attempt = 2;
  EXPECT_EQ(client.person->seen(), (std::vector<SecretPrompt>{password, code, password_again, code_again}));
}

// A server that takes keys only: nothing to ask the person, and the failure says why.
TEST(AskedLogin, AServerWithoutPasswordLoginIsNotAskedFor) {
  // Neither password nor keyboard-interactive is offered, so there is nothing to ask and the
  // failure names the reason.
  SshServerFixture server(options([](ServerOptions& o) { o.offer_password = false; }));
  AskedClient client;
  client.pin(server, *server.host_key());
  client.start_asking(client.target(server, ssh::PasswordCredentials{std::nullopt}), {says("correct horse")});
  ASSERT_TRUE(client.wait_status(Status::Kind::Failed));
  EXPECT_EQ(client.status().text, "Authentication failed: the server accepts no password");
  EXPECT_TRUE(client.person->seen().empty());
  EXPECT_TRUE(server.passwords_tried().empty());
}

// The key is stored encrypted with "open sesame". Wrong passphrases are caught while loading the
// key, before any request is signed.
TEST(AskedLogin, EncryptedKeyAsksForItsPassphraseAndChecksItLocally) {
  ssh_test::TempDir keys;
  auto authorized = KeyPair::shared(KeyKind::Ed25519);
  authorized->write_private(keys / "locked", std::string("open sesame"));
  SshServerFixture server(options([&](ServerOptions& o) { o.authorized_key = authorized; }));
  const std::string path = (keys / "locked").string();
  const SecretPrompt first{SecretPrompt::Kind::KeyPassphrase, "Passphrase for key " + path, "",
                           {{"Passphrase", false}}, "", 1, false};
  SecretPrompt second = first;
  second.refusal = "Wrong passphrase.";
  second.attempt = 2;
  struct Case {
    std::vector<Reply> script;
    std::string failure;  // empty: connects
  } cases[] = {
      {{says("guess"), says("open sesame")}, ""},
      {{says("a"), says("b"), says("c")}, "load key " + path + ": wrong passphrase, 3 tries"},
      {{cancels()}, "Sign-in cancelled"},
  };
  for (const Case& c : cases) {
    AskedClient client;
    client.pin(server, *server.host_key());
    const int before = server.auth_attempts();
    client.start_asking(client.target(server, ssh::KeyFileCredentials{keys / "locked", std::nullopt}), c.script);
    if (c.failure.empty()) {
      ASSERT_TRUE(client.wait_status(Status::Kind::Connected)) << client.status().text;
      // Exactly one authentication attempt reaches the server, made with the unlocked key.
      EXPECT_EQ(server.auth_attempts() - before, 1) << "one signed request, with the key it unlocked";
    } else {
      ASSERT_TRUE(client.wait_status(Status::Kind::Failed)) << c.failure;
      EXPECT_EQ(client.status().text, c.failure);
      // The server's attempt count is unchanged by failed or cancelled passphrase entry.
      EXPECT_EQ(server.auth_attempts(), before) << "a wrong passphrase never reaches the server";
    }
    const auto seen = client.person->seen();
    ASSERT_EQ(seen.size(), c.script.size());
    EXPECT_EQ(seen[0], first);
    if (seen.size() > 1) {
      EXPECT_EQ(seen[1], second);
    }
  }
}

// Dropped while the question waits: the worker says goodbye instead of failing or signing in.
TEST(AskedLogin, DroppingTheSessionWhileAskingEndsQuietly) {
  // An empty script leaves the first question unanswered, so the worker is still waiting on it
  // when the session is dropped.
  SshServerFixture server;
  AskedClient client;
  client.pin(server, *server.host_key());
  client.start_asking(client.target(server, ssh::PasswordCredentials{std::nullopt}), {});
  ASSERT_TRUE(SshServerFixture::wait_until([&] { return client.person->seen().size() == 1; }));
  // The status cell is kept so it can be read after the session is reset.
  auto status = client.session->status;
  client.session.reset();
  ASSERT_TRUE(SshServerFixture::wait_until([&] { return !server.last_end().empty(); }));
  // Disconnect reason code 11 is SSH's "by application" reason.
  EXPECT_TRUE(server.last_end().starts_with("Received SSH_MSG_DISCONNECT: 11:")) << server.last_end();
  // The worker leaves the status at Connecting instead of reporting Failed.
  EXPECT_EQ(status->get().kind, Status::Kind::Connecting);
  EXPECT_TRUE(server.passwords_tried().empty());
}

}  // namespace
