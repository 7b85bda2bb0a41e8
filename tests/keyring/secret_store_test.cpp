// The keyring store against a real Secret Service: gnome-keyring-daemon on a private bus.
#include <gtest/gtest.h>
#include <libsecret/secret.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "platform/keyring/secret_store.hpp"
#include "support/secret_service_fixture.hpp"

namespace {

using vexa::keyring::SecretKey;
using vexa::keyring::SecretKind;
using vexa::keyring::SecretStore;
using vexa::sys::SecretText;

// Shares service_ with its base suite; the locked-keyring test uses it to lock and unlock the
// login keyring behind the store's back.
class SecretStoreTest : public keyring_test::KeyringSuite {
 protected:
  // Uses EXPECT rather than ASSERT because GoogleTest's ASSERT macros only compile in functions
  // returning void; an unavailable store still comes back, and the test's own checks then fail.
  static SecretStore connected() {
    SecretStore store = SecretStore::connect(std::chrono::seconds(5));
    EXPECT_TRUE(store.available());
    return store;
  }

  // Copies the secret out as a std::string so EXPECT_EQ can compare and print it; nullopt when
  // lookup finds nothing.
  static std::optional<std::string> found(const SecretStore& store, const SecretKey& key) {
    auto secret = store.lookup(key);
    if (!secret) return std::nullopt;
    return std::string(secret->view());
  }

};

// Every combination of two profiles, two hosts and the three kinds, each with its own secret.
std::vector<std::pair<SecretKey, std::string>> spread(const std::string& tag) {
  // 2 profiles × 2 hosts × 3 kinds gives 12 keys, each secret spelling out its own key (profile,
  // host, then the kind's integer, joined by "|"), so a lookup that answers for the wrong key
  // shows which one it read; the tag keeps one test's profiles apart from another's in the shared
  // keyring.
  std::vector<std::pair<SecretKey, std::string>> keys;
  for (const std::string& profile : {tag + "-profile-a", tag + "-profile-b"}) {
    for (const char* host : {"db.example.org", "10.0.0.7"}) {
      for (auto kind : {SecretKind::ssh_password, SecretKind::ssh_key_passphrase, SecretKind::vnc_password}) {
        std::string secret = profile + "|" + host + "|" + std::to_string(static_cast<int>(kind));
        keys.push_back({SecretKey{profile, host, kind}, secret});
      }
    }
  }
  return keys;
}

TEST_F(SecretStoreTest, EachKeyGetsBackItsOwnSecretAndAStoreReplaces) {
  SecretStore store = connected();
  auto keys = spread("own");
  for (const auto& [key, secret] : keys) {
    ASSERT_TRUE(store.store(key, "alice@" + key.host, SecretText(secret)).has_value()) << secret;
  }
  for (const auto& [key, secret] : keys) EXPECT_EQ(found(store, key), secret);

  // An unknown profile finds nothing, and neither does the known host with ":22" added: the host
  // must match exactly.
  EXPECT_EQ(found(store, {"own-profile-c", "db.example.org", SecretKind::ssh_password}), std::nullopt);
  EXPECT_EQ(found(store, {"own-profile-a", "db.example.org:22", SecretKind::ssh_password}), std::nullopt);

  const SecretKey first = keys.front().first;
  // Unicode, spaces and an empty password are all passwords someone has.
  for (const char* secret : {"pässwörd with spaces ✓", ""}) {
    // Each store over the same key replaces the secret, and lookup returns the latest, the empty
    // string included.
    ASSERT_TRUE(store.store(first, "alice@db.example.org", SecretText(secret)).has_value());
    EXPECT_EQ(found(store, first), secret);
  }
  // A fresh connection, as the next session's worker makes, finds the same secrets.
  EXPECT_EQ(found(connected(), keys.back().first), keys.back().second);
}

TEST_F(SecretStoreTest, ErasingAProfileRemovesAllItsSecretsAndNoOtherProfiles) {
  SecretStore store = connected();
  auto keys = spread("erase");
  for (const auto& [key, secret] : keys) ASSERT_TRUE(store.store(key, "bob@" + key.host, SecretText(secret)));

  // Erasing profile a must leave all six of profile b's secrets (2 hosts × 3 kinds) in place.
  ASSERT_TRUE(store.erase_profile("erase-profile-a").has_value());
  for (const auto& [key, secret] : keys) {
    if (key.profile_id == "erase-profile-a") {
      EXPECT_EQ(found(store, key), std::nullopt) << secret;
    } else {
      EXPECT_EQ(found(store, key), secret);
    }
  }
  // A profile with nothing stored, or already erased, erases without complaint.
  EXPECT_TRUE(store.erase_profile("erase-profile-a").has_value());
  // Erase treats finding nothing to remove as success, not as an error.
  EXPECT_TRUE(store.erase_profile("erase-profile-never-stored").has_value());
}

// A keyring locked behind the user's back (screen lock, timeout) and not unlocked: nothing is
// found, and a store or an erase that did not happen says so instead of passing for done.
TEST_F(SecretStoreTest, ALockedKeyringFindsNothingAndFailuresAreReported) {
  SecretStore store = connected();
  const SecretKey key{"locked-profile", "db.example.org", SecretKind::ssh_password};
  ASSERT_TRUE(store.store(key, "frank@db.example.org", SecretText("before-lock")));
  // Locks the login keyring through the suite's service while the store keeps the connection it
  // already has.
  service_->lock_login();
  EXPECT_FALSE(store.lookup(key).has_value());
  auto stored = store.store({"locked-profile", "other.example.org", SecretKind::ssh_password}, "frank@other",
                            SecretText("while-locked"));
  ASSERT_FALSE(stored.has_value());
  // Only the prefix is checked; what follows it is not.
  EXPECT_TRUE(stored.error().starts_with("the keyring did not store it: ")) << stored.error();
  auto erased = store.erase_profile("locked-profile");
  ASSERT_FALSE(erased.has_value());
  EXPECT_TRUE(erased.error().starts_with("the keyring did not erase it: ")) << erased.error();
  service_->unlock_login();
  // After unlocking, the secret stored before the lock is back, and the one stored while locked
  // never landed.
  EXPECT_EQ(found(store, key), "before-lock");
  EXPECT_EQ(found(store, {"locked-profile", "other.example.org", SecretKind::ssh_password}), std::nullopt);
}

// What a keyring browser shows: one item per key (a second store replaces the first), our
// schema, the key's attributes, a label naming the login, and the secret only as the secret.
TEST_F(SecretStoreTest, StoredItemCarriesSchemaAttributesAndAReadableLabel) {
  SecretStore store = connected();
  const SecretKey key{"label-profile", "vnc.example.org", SecretKind::vnc_password};
  ASSERT_TRUE(store.store(key, "old-name:5901", SecretText("old-secret")));
  // Same key with a new login: the second store replaces the item, so the label below names
  // vnc.example.org:5901, not old-name.
  ASSERT_TRUE(store.store(key, "vnc.example.org:5901", SecretText("s3cret-vnc")));

  // Keys and values are string literals cast to char*; the table has no free functions, so unref
  // frees only the table.
  GHashTable* wanted = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(wanted, const_cast<char*>("profile-id"), const_cast<char*>("label-profile"));
  // Talks to the Secret Service directly through libsecret, as a keyring browser would, without
  // going through SecretStore.
  SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, nullptr);
  ASSERT_NE(service, nullptr);
  // SEARCH_ALL returns every matching item rather than the first, so a duplicate would show in the
  // count; LOAD_SECRETS fetches the secrets so secret_item_get_secret has one to return.
  auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_LOAD_SECRETS);
  GList* items = secret_service_search_sync(service, nullptr, wanted, flags, nullptr, nullptr);
  // Exactly one item for the profile: the second store replaced the first instead of adding
  // another.
  ASSERT_EQ(g_list_length(items), 1u);
  auto* item = SECRET_ITEM(items->data);
  gchar* label = secret_item_get_label(item);
  EXPECT_STREQ(label, "Remote: VNC password for vnc.example.org:5901");
  GHashTable* attributes = secret_item_get_attributes(item);
  EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(attributes, "xdg:schema")), "org.vexa.Remote.Credential");
  EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(attributes, "host")), "vnc.example.org");
  EXPECT_STREQ(static_cast<const char*>(g_hash_table_lookup(attributes, "kind")), "vnc-password");
  // secret_item_get_secret hands back a reference the caller releases with secret_value_unref.
  SecretValue* value = secret_item_get_secret(item);
  ASSERT_NE(value, nullptr);
  EXPECT_STREQ(secret_value_get_text(value), "s3cret-vnc");
  secret_value_unref(value);
  g_hash_table_unref(attributes);
  g_free(label);
  g_list_free_full(items, g_object_unref);
  g_object_unref(service);
  g_hash_table_unref(wanted);
}

// Session workers look secrets up while connecting, several at once.
TEST_F(SecretStoreTest, WorkerThreadsStoreAndLookUpAtTheSameTime) {
  SecretStore store = connected();
  constexpr int kThreads = 4, kRounds = 5;
  // One slot per thread, so no two threads write the same string; a thread keeps only its last
  // failed round.
  std::vector<std::string> failures(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int round = 0; round < kRounds; ++round) {
        // Each thread and round has its own key, so a lookup must return that thread's own store,
        // not another's.
        SecretKey key{"threads-" + std::to_string(t), "host-" + std::to_string(round), SecretKind::ssh_password};
        std::string secret = "secret-" + std::to_string(t) + "-" + std::to_string(round);
        auto stored = store.store(key, "carol@host", SecretText(secret));
        auto back = store.lookup(key);
        if (!stored || !back || back->view() != secret) failures[t] = "round " + std::to_string(round) + " lost " + secret;
      }
    });
  }
  for (auto& worker : workers) worker.join();
  for (const auto& failure : failures) EXPECT_EQ(failure, "");
}

TEST_F(SecretStoreTest, ForgettingInTheBackgroundErasesTheProfile) {
  SecretStore store = connected();
  const SecretKey key{"forget-profile", "db.example.org", SecretKind::ssh_key_passphrase};
  ASSERT_TRUE(store.store(key, "dave@db.example.org", SecretText("passphrase")));
  ASSERT_TRUE(store.lookup(key).has_value());

  // Returns at once with a one-shot channel the result will arrive on.
  auto outcome = vexa::keyring::forget_profile_in_background("forget-profile");
  std::optional<std::expected<void, std::string>> result;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  // Polls every 10 ms until try_recv reports something other than Empty or 30 s pass; on timeout
  // result stays empty and the ASSERT below fails.
  while (outcome.try_recv(result) == vexa::sys::OneshotState::Empty && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_TRUE(result.has_value());
  // The outer optional says a result arrived; the inner expected says the erase succeeded.
  EXPECT_TRUE(result->has_value()) << result->error();
  EXPECT_FALSE(store.lookup(key).has_value());
}

TEST(SecretTextTest, MovingLeavesTheSourceEmpty) {
  // A short and a 200-character text are each moved once by construction and once by assignment,
  // and each time the source must read back empty.
  for (const std::string& text : {std::string("short"), std::string(200, 'x')}) {
    SecretText source(text);
    SecretText moved(std::move(source));
    EXPECT_EQ(moved.view(), text);
    EXPECT_EQ(source.view(), "");  // NOLINT(bugprone-use-after-move): the point of the test
    SecretText assigned("other");
    assigned = std::move(moved);
    EXPECT_EQ(assigned.view(), text);
    EXPECT_EQ(moved.view(), "");  // NOLINT(bugprone-use-after-move)
  }
}

}  // namespace
