#include "platform/keyring/bus_probe.hpp"

#include <sys/stat.h>

#include <cstring>

#include "platform/keyring/glib_ptr.hpp"
#include "platform/sys/env.hpp"

namespace vexa::keyring {

namespace {

using Clock = std::chrono::steady_clock;
using detail::ObjectPtr;
using detail::VariantPtr;

constexpr const char* kServiceName = "org.freedesktop.secrets";

struct PendingConnection {
  GDBusConnection* connection = nullptr;
  bool done = false;
};

void on_connected(GObject*, GAsyncResult* result, gpointer data) {
  auto* pending = static_cast<PendingConnection*>(data);
  pending->connection = g_dbus_connection_new_for_address_finish(result, nullptr);
  pending->done = true;
}

gboolean on_time_up(gpointer cancellable) {
  g_cancellable_cancel(static_cast<GCancellable*>(cancellable));
  return G_SOURCE_REMOVE;
}

// A private connection on a private main context, so the time limit can cancel a bus that
// accepts the socket and then never answers. Private connections never end the process when
// the bus goes away.
ObjectPtr<GDBusConnection> connect_within(const std::string& address, Clock::time_point deadline) {
  GMainContext* context = g_main_context_new();
  g_main_context_push_thread_default(context);
  ObjectPtr<GCancellable> cancellable(g_cancellable_new());
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  GSource* timer = g_timeout_source_new(static_cast<guint>(std::max<long>(1, left.count())));
  g_source_set_callback(timer, on_time_up, cancellable.get(), nullptr);
  g_source_attach(timer, context);
  PendingConnection pending;
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  g_dbus_connection_new_for_address(address.c_str(), flags, nullptr, cancellable.get(), on_connected, &pending);
  // Cancelling ends the attempt promptly (every socket read and write in it takes the
  // cancellable), so this loop is bounded by the deadline.
  while (!pending.done) g_main_context_iteration(context, TRUE);
  g_source_destroy(timer);
  g_source_unref(timer);
  g_main_context_pop_thread_default(context);
  g_main_context_unref(context);
  return ObjectPtr<GDBusConnection>(pending.connection);
}

VariantPtr call_bus(GDBusConnection* bus, const char* method, GVariant* args, const char* reply_type,
                    Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  return VariantPtr(g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", method, args,
      G_VARIANT_TYPE(reply_type), G_DBUS_CALL_FLAGS_NO_AUTO_START, static_cast<int>(std::max<long>(1, left.count())),
      nullptr, nullptr));
}

bool name_owned(GDBusConnection* bus, Clock::time_point deadline) {
  VariantPtr reply = call_bus(bus, "NameHasOwner", g_variant_new("(s)", kServiceName), "(b)", deadline);
  gboolean owned = FALSE;
  if (reply) g_variant_get(reply.get(), "(b)", &owned);
  return owned;
}

bool name_activatable(GDBusConnection* bus, Clock::time_point deadline) {
  VariantPtr reply = call_bus(bus, "ListActivatableNames", nullptr, "(as)", deadline);
  if (!reply) return false;
  VariantPtr names(g_variant_get_child_value(reply.get(), 0));
  gsize count = 0;
  const gchar** listed = g_variant_get_strv(names.get(), &count);
  bool found = false;
  for (gsize i = 0; i < count && !found; ++i) found = std::strcmp(listed[i], kServiceName) == 0;
  g_free(listed);
  return found;
}

}  // namespace

std::optional<std::string> session_bus_address() {
  if (auto address = sys::env("DBUS_SESSION_BUS_ADDRESS"); address && !address->empty()) {
    if (address->find("autolaunch:") != std::string::npos) return std::nullopt;
    return address;
  }
  auto runtime = sys::env("XDG_RUNTIME_DIR");
  if (!runtime || runtime->empty()) return std::nullopt;
  const std::string path = *runtime + "/bus";
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0 || !S_ISSOCK(info.st_mode)) return std::nullopt;
  gchar* escaped = g_dbus_address_escape_value(path.c_str());
  std::string address = std::string("unix:path=") + escaped;
  g_free(escaped);
  return address;
}

bool secret_service_reachable(const std::string& address, std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  auto bus = connect_within(address, deadline);
  if (!bus) return false;
  bool reachable = name_owned(bus.get(), deadline) || name_activatable(bus.get(), deadline);
  g_dbus_connection_close_sync(bus.get(), nullptr, nullptr);
  return reachable;
}

}  // namespace vexa::keyring
