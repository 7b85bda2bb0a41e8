// Deleting a connection in the window erases what a real keyring remembered for it, and only
// that. Its own binary: the keyring runs on a private session bus, which the ThreadSanitizer
// suites (run without a bus) leave out.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app_fixture.hpp"
#include "platform/keyring/secret_store.hpp"
#include "support/secret_service_fixture.hpp"

namespace {

using namespace app;
using namespace app_test;
using namespace std::chrono_literals;

TEST(KeyringDelete, DeletingAConnectionForgetsOnlyWhatTheKeyringRememberedForIt) {
  using vexa::keyring::SecretKey;
  using vexa::keyring::SecretKind;
  keyring_test::SecretServiceFixture service;
  auto env = service.env();
  std::vector<std::unique_ptr<ScopedEnv>> scoped;
  for (const auto& [name, value] : env) scoped.push_back(std::make_unique<ScopedEnv>(name.c_str(), value.c_str()));
  auto store = vexa::keyring::SecretStore::connect(5s);
  ASSERT_TRUE(store.available());
  auto h = Harness::sample();
  auto gone = h.named("Office NAS");
  auto kept = h.named("Studio Node");
  SecretKey gone_key{gone.id.to_string(), gone.host, SecretKind::vnc_password};
  SecretKey kept_key{kept.id.to_string(), kept.host, SecretKind::ssh_password};
  ASSERT_TRUE(store.store(gone_key, "nas", vexa::sys::SecretText("nas secret")));
  ASSERT_TRUE(store.store(kept_key, "studio", vexa::sys::SecretText("studio secret")));
  h.app->execute(cmd::AskDelete{gone.id});
  h.app->execute(cmd::Confirm{});
  for (int i = 0; i < 500 && store.lookup(gone_key); ++i) {
    std::this_thread::sleep_for(20ms);
    h.frame();
  }
  EXPECT_FALSE(store.lookup(gone_key));
  auto still = store.lookup(kept_key);
  ASSERT_TRUE(still);
  EXPECT_EQ(still->view(), "studio secret");
  h.frame();
  EXPECT_FALSE(h.app->dialogs.notice) << *h.app->dialogs.notice;
}

}  // namespace
