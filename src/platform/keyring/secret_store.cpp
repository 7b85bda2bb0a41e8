#include "platform/keyring/secret_store.hpp"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <mutex>

#include "platform/keyring/bus_probe.hpp"
#include "platform/keyring/glib_ptr.hpp"

namespace vexa::keyring {

namespace {

using detail::ErrorPtr;
using detail::HashTablePtr;
using detail::ObjectPtr;

// One keyring call at a time across the process: libsecret shares one service proxy between
// threads, and a call may sit waiting for the user to unlock the keyring.
std::mutex& keyring_mutex() {
  static std::mutex mutex;
  return mutex;
}

const SecretSchema* credential_schema() {
  static const SecretSchema schema = [] {
    SecretSchema s{};
    s.name = "org.vexa.Remote.Credential";
    s.flags = SECRET_SCHEMA_NONE;
    s.attributes[0] = {"profile-id", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[1] = {"host", SECRET_SCHEMA_ATTRIBUTE_STRING};
    s.attributes[2] = {"kind", SECRET_SCHEMA_ATTRIBUTE_STRING};
    return s;
  }();
  return &schema;
}

const char* kind_attribute(SecretKind kind) {
  switch (kind) {
    case SecretKind::ssh_password: return "ssh-password";
    case SecretKind::ssh_key_passphrase: return "ssh-key-passphrase";
    case SecretKind::vnc_password: return "vnc-password";
  }
  return "ssh-password";
}

const char* kind_label(SecretKind kind) {
  switch (kind) {
    case SecretKind::ssh_password: return "password";
    case SecretKind::ssh_key_passphrase: return "key passphrase";
    case SecretKind::vnc_password: return "VNC password";
  }
  return "password";
}

// Values are borrowed from the caller's strings, which outlive every use of the table.
HashTablePtr attributes(std::initializer_list<std::pair<const char*, const char*>> pairs) {
  HashTablePtr table(g_hash_table_new(g_str_hash, g_str_equal));
  for (const auto& [name, value] : pairs) {
    g_hash_table_insert(table.get(), const_cast<char*>(name), const_cast<char*>(value));
  }
  return table;
}

HashTablePtr attributes_of(const SecretKey& key) {
  return attributes({{"profile-id", key.profile_id.c_str()}, {"host", key.host.c_str()},
                     {"kind", kind_attribute(key.kind)}});
}

std::string failure(const char* what, GError* error) {
  return fmt::format("{}: {}", what, error ? error->message : "no reason given");
}

const std::string kUnavailable = "no keyring is reachable";

// libsecret talks over GLib's shared session-bus connection, which by default ends the whole
// process when the bus goes away; whether the application lives is not the keyring's call.
bool prepare_shared_bus() {
  static const bool prepared = [] {
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    if (!bus) return false;
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    return true;  // the reference is kept: the setting lasts as long as the connection
  }();
  return prepared;
}

}  // namespace

SecretStore SecretStore::connect(std::chrono::milliseconds timeout) {
  SecretStore store;
  auto address = session_bus_address();
  if (!address || !secret_service_reachable(*address, timeout)) return store;
  std::lock_guard lock(keyring_mutex());
  store.available_ = prepare_shared_bus();
  return store;
}

std::optional<SecretText> SecretStore::lookup(const SecretKey& key) const {
  if (!available_) return std::nullopt;
  auto wanted = attributes_of(key);
  std::lock_guard lock(keyring_mutex());
  gchar* found = secret_password_lookupv_sync(credential_schema(), wanted.get(), nullptr, nullptr);
  if (!found) return std::nullopt;
  std::optional<SecretText> secret(std::in_place, found);
  secret_password_free(found);  // wipes libsecret's copy
  return secret;
}

std::expected<void, std::string> SecretStore::store(const SecretKey& key, std::string_view account,
                                                    const SecretText& secret) const {
  if (!available_) return std::unexpected(kUnavailable);
  auto wanted = attributes_of(key);
  const std::string label = fmt::format("Remote: {} for {}", kind_label(key.kind), account);
  std::lock_guard lock(keyring_mutex());
  GError* raw_error = nullptr;
  bool stored = secret_password_storev_sync(credential_schema(), wanted.get(), SECRET_COLLECTION_DEFAULT,
                                            label.c_str(), secret.c_str(), nullptr, &raw_error);
  ErrorPtr error(raw_error);
  if (!stored) return std::unexpected(failure("the keyring did not store it", error.get()));
  return {};
}

std::expected<void, std::string> SecretStore::erase_profile(std::string_view profile_id) const {
  if (!available_) return std::unexpected(kUnavailable);
  const std::string id(profile_id);
  auto wanted = attributes({{"profile-id", id.c_str()}});
  std::lock_guard lock(keyring_mutex());
  GError* raw_error = nullptr;
  ObjectPtr<SecretService> service(secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &raw_error));
  ErrorPtr error(raw_error);
  if (!service) return std::unexpected(failure("the keyring did not answer", error.get()));
  // Locked items too: unlocking may ask the user, and a deleted profile must not leave a secret
  // behind because its keyring happened to be locked.
  auto flags = static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK);
  GList* items = secret_service_search_sync(service.get(), credential_schema(), wanted.get(), flags, nullptr, &raw_error);
  error.reset(raw_error);
  if (error) return std::unexpected(failure("the keyring did not search", error.get()));
  std::string problem;
  for (GList* item = items; item; item = item->next) {
    GError* delete_error = nullptr;
    if (!secret_item_delete_sync(SECRET_ITEM(item->data), nullptr, &delete_error) && problem.empty()) {
      problem = failure("the keyring did not erase it", delete_error);
    }
    if (delete_error) g_error_free(delete_error);
  }
  g_list_free_full(items, g_object_unref);
  if (!problem.empty()) return std::unexpected(problem);
  return {};
}

}  // namespace vexa::keyring
