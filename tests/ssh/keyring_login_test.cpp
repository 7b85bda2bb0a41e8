// Remembered secrets against a real Secret Service (gnome-keyring on a private bus): a
// remembered password signs in without a question, and one is remembered only once it worked.
#include <gtest/gtest.h>

#include "platform/keyring/secret_store.hpp"
#include "ssh/test_client.hpp"
#include "support/prompt_answerer.hpp"
#include "support/secret_service_fixture.hpp"

namespace {

using prompt_test::PromptAnswerer;
using prompt_test::Reply;
using prompt_test::says;
using ssh_test::Client;
using ssh_test::KeyKind;
using ssh_test::KeyPair;
using ssh_test::options;
using ssh_test::ServerOptions;
using ssh_test::SshServerFixture;
using vexa::keyring::SecretKey;
using vexa::keyring::SecretKind;
using vexa::keyring::SecretStore;
using vexa::sys::SecretText;
using Status = vexa::sys::SessionStatus;

// KeyringSuite provides the Secret Service; the helpers below reach it through a new SecretStore
// on each call.
class KeyringLogin : public keyring_test::KeyringSuite {
 protected:
  static SecretStore store() { return SecretStore::connect(std::chrono::seconds(5)); }
  // Copies the text out of the secret's view into a std::string before the local secret and store
  // go away, and returns nullopt when lookup finds nothing.
  static std::optional<std::string> remembered(const SecretKey& key) {
    auto secret = store().lookup(key);
    if (!secret) return std::nullopt;
    return std::string(secret->view());
  }

};

// What one sign-in ended with: the final status, and the prompts the scripted person answered, in
// order.
struct Run {
  Status status;
  std::vector<vexa::sys::SecretPrompt> seen;
};

// Pins the host key first so that only authentication varies. profile_id together with use_keyring
// makes the session read and write secrets under that profile. script gives the replies in order,
// and end is the status to wait for.
Run sign_in(const SshServerFixture& server, ssh::SshCredentials credentials, const std::string& profile,
            std::vector<Reply> script, Status::Kind end) {
  Client client;
  client.pin(server, *server.host_key());
  auto target = client.target(server, std::move(credentials));
  target.profile_id = profile;
  target.use_keyring = true;
  client.start(std::move(target));
  // Attached to the session's prompt queue once start has run, it answers each prompt with the
  // next Reply from script.
  PromptAnswerer person(client.session->prompts.shared(), std::move(script));
  EXPECT_TRUE(client.wait_status(end)) << profile << ": " << client.status().text;
  return {client.status(), person.seen()};
}

TEST_F(KeyringLogin, PasswordIsRememberedOnlyOnceTheServerAcceptedIt) {
  // Everything below depends on a reachable keyring; without one, nothing could ever be remembered
  // and the checks would prove nothing.
  ASSERT_TRUE(store().available());
  SshServerFixture server;
  const SecretKey key{"profile-remember", "127.0.0.1", SecretKind::ssh_password};

  // Refused every time, "remember" ticked every time: nothing is kept.
  auto refused = sign_in(server, ssh::PasswordCredentials{std::nullopt}, key.profile_id,
                         {says("a", true), says("b", true), says("c", true)}, Status::Kind::Failed);
  // Three refusals end the session, and the status counts them, even though every reply ticked
  // remember.
  EXPECT_EQ(refused.status.text, "Authentication failed: the server refused the password 3 times");
  ASSERT_EQ(refused.seen.size(), 3u);
  EXPECT_TRUE(refused.seen[0].can_remember) << "a keyring is reachable";
  EXPECT_EQ(remembered(key), std::nullopt);

  // Wrong with "remember", then right with it: only the right one is kept.
  auto accepted = sign_in(server, ssh::PasswordCredentials{std::nullopt}, key.profile_id,
                          {says("wrong", true), says("correct horse", true)}, Status::Kind::Connected);
  // Two prompts, the wrong answer and then the accepted one; only the later answer is found under
  // the key.
  EXPECT_EQ(accepted.seen.size(), 2u);
  EXPECT_EQ(remembered(key), "correct horse");

  // The next session signs in with it and asks nothing.
  auto again = sign_in(server, ssh::PasswordCredentials{std::nullopt}, key.profile_id, {}, Status::Kind::Connected);
  // The script is empty, so any prompt would go unanswered; seeing none shows that the stored
  // password was used.
  EXPECT_TRUE(again.seen.empty());
  // Not ticked: signs in, and the keyring is left as it was.
  const SecretKey other{"profile-not-ticked", "127.0.0.1", SecretKind::ssh_password};
  sign_in(server, ssh::PasswordCredentials{std::nullopt}, other.profile_id, {says("correct horse")},
          Status::Kind::Connected);
  // says without a second argument leaves remember unticked, so the other profile has no entry
  // afterwards.
  EXPECT_EQ(remembered(other), std::nullopt);
}

TEST_F(KeyringLogin, ARememberedSecretThatNoLongerWorksLeadsToAQuestion) {
  SshServerFixture server;
  const SecretKey key{"profile-stale", "127.0.0.1", SecretKind::ssh_password};
  ASSERT_TRUE(store().store(key, "tester@127.0.0.1", SecretText("last year's")).has_value());
  auto run = sign_in(server, ssh::PasswordCredentials{std::nullopt}, key.profile_id,
                     {says("correct horse", true)}, Status::Kind::Connected);
  ASSERT_EQ(run.seen.size(), 1u);
  // The stale secret is sent first without a question. The single prompt gives the reason and
  // counts as attempt 1, the server sees both passwords in that order, and the accepted one
  // replaces the stale one.
  EXPECT_EQ(run.seen[0].refusal, "The password remembered in the keyring was refused.");
  EXPECT_EQ(run.seen[0].attempt, 1);
  EXPECT_EQ(server.passwords_tried(), (std::vector<std::string>{"last year's", "correct horse"}));
  EXPECT_EQ(remembered(key), "correct horse");
}

TEST_F(KeyringLogin, KeyPassphraseIsRememberedAndUsed) {
  ssh_test::TempDir keys;
  auto authorized = KeyPair::shared(KeyKind::Ed25519);
  authorized->write_private(keys / "locked", std::string("open sesame"));
  SshServerFixture server(options([&](ServerOptions& o) { o.authorized_key = authorized; }));
  // No passphrase is given, so it must come from a prompt or from the keyring, stored under the
  // passphrase kind.
  const ssh::KeyFileCredentials locked{keys / "locked", std::nullopt};
  const SecretKey key{"profile-key", "127.0.0.1", SecretKind::ssh_key_passphrase};
  auto first = sign_in(server, locked, key.profile_id, {says("guess", true), says("open sesame", true)},
                       Status::Kind::Connected);
  EXPECT_EQ(first.seen.size(), 2u);
  EXPECT_EQ(remembered(key), "open sesame");
  // The second session is given no replies, yet connects: the passphrase came from the keyring.
  EXPECT_TRUE(sign_in(server, locked, key.profile_id, {}, Status::Kind::Connected).seen.empty());
}

// The environment's password is used as given: the keyring is not consulted over it.
TEST_F(KeyringLogin, AnEnvironmentPasswordWinsOverTheKeyring) {
  SshServerFixture server;
  const SecretKey key{"profile-env", "127.0.0.1", SecretKind::ssh_password};
  ASSERT_TRUE(store().store(key, "tester@127.0.0.1", SecretText("correct horse")).has_value());
  auto run = sign_in(server, ssh::PasswordCredentials{"wrong"}, key.profile_id, {}, Status::Kind::Failed);
  EXPECT_EQ(run.status.text, "Authentication failed");
  // passwords_tried proves the stored password never reached the server, and the status carries no
  // refusal count, unlike the prompted case.
  EXPECT_EQ(server.passwords_tried(), (std::vector<std::string>{"wrong"}));
}

}  // namespace
