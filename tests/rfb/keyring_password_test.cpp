// A remembered VNC password against a real Xvnc and a real Secret Service (gnome-keyring on a
// private bus): kept only once the server accepted it, then used without a question.
#include <gtest/gtest.h>

#include <thread>

#include "platform/keyring/secret_store.hpp"
#include "rfb/session.hpp"
#include "support/prompt_answerer.hpp"
#include "support/secret_service_fixture.hpp"
#include "support/vnc_xvnc_fixture.hpp"

namespace rfb {
namespace {

using namespace std::chrono_literals;
using prompt_test::PromptAnswerer;
using prompt_test::says;
using vexa::keyring::SecretKey;
using vexa::keyring::SecretKind;
using vexa::keyring::SecretStore;
using vexa::sys::SessionStatus;

// An empty fixture, so TEST_F runs this test with KeyringSuite's SetUp and TearDown around it.
class VncKeyring : public keyring_test::KeyringSuite {};

// Polls every 5 ms until the session leaves Connecting or 15 s pass, then returns whatever status
// it holds. A timeout therefore shows up as a still-Connecting status in the failing assertion.
SessionStatus settled(const VncSession& s) {
  auto deadline = std::chrono::steady_clock::now() + 15s;
  while (s.status->get().kind == SessionStatus::Kind::Connecting && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
  }
  return s.status->get();
}

TEST_F(VncKeyring, PasswordIsRememberedOnceAcceptedAndThenUsedWithoutAQuestion) {
  auto server = test::XvncServer::start({.width = 64, .height = 48, .password = "s3cret!x"});
  ASSERT_TRUE(server) << server.error();
  const std::string profile = "vnc-profile";
  const SecretKey key{profile, "127.0.0.1", SecretKind::vnc_password};
  // Connects to the store anew on each call and copies the secret's text out, so each check reads
  // what is stored under key at that moment. It yields nullopt when nothing is stored.
  const auto remembered = [&]() -> std::optional<std::string> {
    auto secret = SecretStore::connect(5s).lookup(key);
    return secret ? std::optional<std::string>(std::string(secret->view())) : std::nullopt;
  };

  auto first = start_vnc_session("127.0.0.1", (*server)->port(), std::nullopt, kHandshakeLimit, profile);
  ASSERT_TRUE(first);
  {
    // The server refuses the first answer and accepts the second. The scope ends the answerer
    // before the keyring is read.
    PromptAnswerer person(first->prompts.shared(), {says("guess", true), says("s3cret!x", true)});
    ASSERT_EQ(settled(*first), SessionStatus::connected()) << first->status->get().text;
    const auto seen = person.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_TRUE(seen[0].can_remember);
  }
  // Only the accepted password may be stored under the profile and host key.
  EXPECT_EQ(remembered(), "s3cret!x") << "the refused guess is never kept";

  // Same profile, host and no password argument as the first session. The answerer has an empty
  // script, and its empty seen() list proves the stored password was used without prompting.
  auto second = start_vnc_session("127.0.0.1", (*server)->port(), std::nullopt, kHandshakeLimit, profile);
  ASSERT_TRUE(second);
  PromptAnswerer nobody(second->prompts.shared(), {});
  ASSERT_EQ(settled(*second), SessionStatus::connected()) << second->status->get().text;
  EXPECT_TRUE(nobody.seen().empty());
}

}  // namespace
}  // namespace rfb
