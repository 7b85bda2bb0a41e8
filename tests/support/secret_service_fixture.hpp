#pragma once
// A real Secret Service for tests, touching nothing of the user's: a private session bus
// (dbus-daemon, nothing activatable on it unless asked) in a temporary directory, and gnome-keyring-daemon's
// secrets component on that bus with a login keyring created and unlocked under a private HOME
// and XDG_DATA_HOME. Both daemons are killed on destruction.
#include <gtest/gtest.h>
#include <sys/types.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>

namespace keyring_test {

class SessionBus {
 public:
  // Throws std::runtime_error when dbus-daemon does not start. With `secrets_exec`, the bus
  // can start a Secret Service on demand by running that command line.
  explicit SessionBus(const std::filesystem::path& dir, const std::string& secrets_exec = "");
  ~SessionBus();
  SessionBus(const SessionBus&) = delete;
  SessionBus& operator=(const SessionBus&) = delete;

  const std::string& address() const { return address_; }

 private:
  std::string address_;
  pid_t pid_ = -1;
};

class SecretServiceFixture {
 public:
  // Throws std::runtime_error when either daemon does not start or the service never appears.
  SecretServiceFixture();
  ~SecretServiceFixture();
  SecretServiceFixture(const SecretServiceFixture&) = delete;
  SecretServiceFixture& operator=(const SecretServiceFixture&) = delete;

  const std::string& bus_address() const { return bus_.address(); }
  // What a process needs to reach this keyring: DBUS_SESSION_BUS_ADDRESS, HOME, XDG_DATA_HOME,
  // XDG_RUNTIME_DIR.
  std::map<std::string, std::string> env() const;
  // Points this process's session bus at the keyring (before any thread of the test starts).
  void export_env() const;
  // Locks the login keyring, as a screen lock or a timeout does; with no prompter on the bus,
  // nothing can unlock it but unlock_login(). Both throw std::runtime_error on failure.
  void lock_login() const;
  void unlock_login() const;

 private:
  std::filesystem::path dir_;
  SessionBus bus_;
  pid_t keyring_pid_ = -1;
};

// A test suite on one keyring for the whole process: libsecret keeps its connection to the
// first bus it meets, so every test of the process must use the same one.
class KeyringSuite : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    service_ = std::make_unique<SecretServiceFixture>();
    service_->export_env();
  }
  static void TearDownTestSuite() { service_.reset(); }
  static inline std::unique_ptr<SecretServiceFixture> service_;
};

}  // namespace keyring_test
