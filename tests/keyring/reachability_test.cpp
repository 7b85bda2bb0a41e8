// Whether a keyring is there is found out at once and without starting anything; without one,
// every call does nothing: a desktop without a keyring, a dead or silent bus, never a hang.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <optional>

#include "platform/keyring/bus_probe.hpp"
#include "platform/keyring/secret_store.hpp"
#include "support/process.hpp"
#include "support/secret_service_fixture.hpp"

namespace {

namespace fs = std::filesystem;
using vexa::keyring::SecretKey;
using vexa::keyring::SecretKind;
using vexa::keyring::SecretStore;
using vexa::sys::SecretText;

// Sets the two variables the bus address comes from for one scope, then puts them back.
class BusEnv {
 public:
  // Reads both variables before writing either, so the destructor can put back exactly what was
  // there; a nullopt argument unsets the variable rather than setting it empty, which lets a case
  // stand for a session with no address at all.
  BusEnv(std::optional<std::string> address, std::optional<std::string> runtime_dir)
      : saved_address_(get("DBUS_SESSION_BUS_ADDRESS")), saved_runtime_(get("XDG_RUNTIME_DIR")) {
    put("DBUS_SESSION_BUS_ADDRESS", address);
    put("XDG_RUNTIME_DIR", runtime_dir);
  }
  // Runs at the end of each loop iteration below, so one case's address or runtime directory never
  // leaks into the next case or a later test; a variable that was unset before is unset again.
  ~BusEnv() {
    put("DBUS_SESSION_BUS_ADDRESS", saved_address_);
    put("XDG_RUNTIME_DIR", saved_runtime_);
  }

 private:
  // Keeps unset (nullopt) apart from set but empty (""), two states the address test checks
  // separately.
  static std::optional<std::string> get(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  }
  static void put(const char* name, const std::optional<std::string>& value) {
    if (value) setenv(name, value->c_str(), 1); else unsetenv(name);
  }
  std::optional<std::string> saved_address_, saved_runtime_;
};

// A socket that takes connections into its backlog and never says a word.
int silent_socket(const fs::path& path) {
  // Binds and listens but never accepts or writes: a client's connect succeeds into the backlog of
  // 8, and anything that then waits for a reply waits until it gives up on its own.
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
  EXPECT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  EXPECT_EQ(listen(fd, 8), 0);
  return fd;
}

// One way for the keyring to be out of reach; address builds the bus address from the scratch
// directory, and nullopt leaves DBUS_SESSION_BUS_ADDRESS unset.
struct UnreachableCase {
  const char* name;
  std::function<std::optional<std::string>(const fs::path& dir)> address;
};

TEST(KeyringReachabilityTest, EveryCallDoesNothingAndNothingHangs) {
  const fs::path dir = test_support::temp_dir("vexa-keyring-unreachable");
  fs::create_directories(dir / "runtime");
  // Opened once before the loop and closed after it, so the socket keeps listening for the "never
  // answers" case.
  const int silent = silent_socket(dir / "silent");
  keyring_test::SessionBus empty_bus(dir / "empty-bus");
  const UnreachableCase cases[] = {
      {"no bus address at all", [](const fs::path&) { return std::nullopt; }},
      {"a socket that is not there", [](const fs::path& d) { return "unix:path=" + (d / "missing").string(); }},
      {"a socket that never answers", [](const fs::path& d) { return "unix:path=" + (d / "silent").string(); }},
      {"a bus with no Secret Service", [&](const fs::path&) { return empty_bus.address(); }},
      {"an address GLib would autolaunch", [](const fs::path&) { return "autolaunch:"; }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The runtime directory is created empty, so it offers no bus socket to fall back on.
    BusEnv env(c.address(dir), (dir / "runtime").string());
    const auto started = std::chrono::steady_clock::now();
    // The 300 ms limit bounds the connect; the store that comes back must then refuse a lookup, a
    // store and an erase, the last two with the fixed message.
    SecretStore store = SecretStore::connect(std::chrono::milliseconds(300));
    // A hang check, not a speed figure: without the time limit the silent socket blocks forever.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    EXPECT_FALSE(store.available());
    const SecretKey key{"profile", "host", SecretKind::ssh_password};
    EXPECT_FALSE(store.lookup(key).has_value());
    EXPECT_EQ(store.store(key, "eve@host", SecretText("pw")), std::unexpected(std::string("no keyring is reachable")));
    EXPECT_EQ(store.erase_profile("profile"), std::unexpected(std::string("no keyring is reachable")));
  }
  close(silent);
  fs::remove_all(dir);
}

// A desktop whose keyring is started by the bus on first use counts as having one; finding
// that out starts nothing.
TEST(KeyringReachabilityTest, AServiceTheBusCanStartCountsAndIsNotStartedByTheProbe) {
  const fs::path dir = test_support::temp_dir("vexa-keyring-activatable");
  const fs::path started = dir / "started";
  // The bus would run this command to start the service, and the command only creates the marker
  // file, so the file existing afterwards would mean a probe started it.
  keyring_test::SessionBus activatable(dir / "activatable", "/usr/bin/touch " + started.string());
  keyring_test::SessionBus empty(dir / "empty");
  EXPECT_TRUE(vexa::keyring::secret_service_reachable(activatable.address(), std::chrono::seconds(5)));
  EXPECT_FALSE(vexa::keyring::secret_service_reachable(empty.address(), std::chrono::seconds(5)));
  // Checked after both probes, so neither one may have activated the service.
  EXPECT_FALSE(fs::exists(started));
  fs::remove_all(dir);
}

TEST(KeyringReachabilityTest, BusAddressComesFromTheEnvironmentOrTheRuntimeDirectory) {
  const fs::path dir = test_support::temp_dir("vexa-keyring-address");
  fs::create_directories(dir / "with bus");
  fs::create_directories(dir / "file not socket");
  const int socket_fd = silent_socket(dir / "with bus" / "bus");
  std::ofstream(dir / "file not socket" / "bus") << "not a socket";
  // The space in "with bus" appears as %20: an address built from the runtime directory escapes
  // the path.
  const std::string escaped_bus = "unix:path=" + (dir / "with%20bus" / "bus").string();
  // Each row holds the address variable, the runtime directory and the address expected back: an
  // explicit address wins, an unset or empty one falls back to the runtime directory's bus socket,
  // a regular file named bus does not count, and a list that includes autolaunch gives nothing
  // even with a unix path ahead of it.
  struct Case {
    std::optional<std::string> address, runtime;
    std::optional<std::string> expected;
  } cases[] = {
      {"unix:path=/run/user/1000/bus", (dir / "with bus").string(), "unix:path=/run/user/1000/bus"},
      {std::nullopt, (dir / "with bus").string(), escaped_bus},
      {"", (dir / "with bus").string(), escaped_bus},
      {std::nullopt, (dir / "file not socket").string(), std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
      {"unix:path=/nowhere;autolaunch:", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.address.value_or("(unset)") + " / " + c.runtime.value_or("(unset)"));
    BusEnv env(c.address, c.runtime);
    EXPECT_EQ(vexa::keyring::session_bus_address(), c.expected);
  }
  close(socket_fd);
  fs::remove_all(dir);
}

}  // namespace
