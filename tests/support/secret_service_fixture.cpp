/*
 * Builds a private Secret Service for tests from two child processes. SessionBus writes a bus
 * configuration, and optionally an activation file, into a directory, starts dbus-daemon there and
 * waits for its socket to appear. SecretServiceFixture then starts gnome-keyring-daemon against
 * that bus, feeds it the keyring password through a pipe and polls until the Secret Service name
 * is owned. spawn starts each child and stop ends it with SIGTERM and reaps it. lock_login and
 * unlock_login each open their own bus connection and make synchronous D-Bus calls to the running
 * keyring.
 */
#include "support/secret_service_fixture.hpp"

#include <fcntl.h>
#include <gio/gio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include "support/process.hpp"

namespace keyring_test {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// The daemon creates the login keyring with this password at start, and unlock_login sends it
// again, so both rely on this one constant.
constexpr const char* kKeyringPassword = "test";

// Runs argv with `env` added; stdin from `stdin_fd` (or /dev/null), output into `log`. The
// child ends with the test process even when no destructor runs.
pid_t spawn(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
            const fs::path& log, int stdin_fd = -1) {
  // Recorded before fork so the child can tell whether its parent died before prctl ran, since
  // PR_SET_PDEATHSIG only covers deaths after it is set.
  const pid_t parent = getpid();
  pid_t pid = fork();
  // The parent gets the child's pid, or -1 when fork fails, and returns; only the child goes on.
  if (pid != 0) return pid;
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // A changed parent id means the parent is already gone, so the child quits with 127 instead of
  // running unattended.
  if (getppid() != parent) _exit(127);
  // Each given variable replaces any inherited value; the rest of the parent's environment is
  // kept.
  for (const auto& [k, v] : env) setenv(k.c_str(), v.c_str(), 1);
  if (stdin_fd < 0) stdin_fd = open("/dev/null", O_RDONLY);
  dup2(stdin_fd, 0);
  // Straight to the descriptors: stdio's buffers still hold the parent's unwritten output.
  int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  // Standard output and standard error share one appended log, which the constructors read back
  // with slurp when a daemon fails to start.
  dup2(out, 1);
  dup2(out, 2);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  // execvp searches PATH for argv[0]; the const_cast only satisfies its char* const[] parameter.
  execvp(args[0], args.data());
  // Reached only when exec fails; _exit skips atexit handlers and stdio flushing, which belong to
  // the parent's copy of that state.
  _exit(127);
}

// Pids of -1 or 0 are ignored; otherwise this blocks until the child has exited and been reaped.
void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
}

// Non-blocking: true only when the child has terminated, and the call reaps it.
bool exited(pid_t pid) { return waitpid(pid, nullptr, WNOHANG) == pid; }

// The bus accepts a connection and says the Secret Service name is owned.
bool service_owned(const std::string& address) {
  // A fresh connection per check, authenticated with EXTERNAL and registered on the bus as a
  // message-bus client.
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
  // False rather than a throw, since the bus may still be coming up while the caller polls.
  if (!bus) return false;
  // Asks the bus itself whether any process owns the Secret Service name, with a 2-second limit
  // per call.
  GVariant* reply = g_dbus_connection_call_sync(
      bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "NameHasOwner",
      g_variant_new("(s)", "org.freedesktop.secrets"), G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000,
      nullptr, nullptr);
  gboolean owned = FALSE;
  // A failed call leaves owned FALSE, so the caller's poll simply tries again.
  if (reply) {
    g_variant_get(reply, "(b)", &owned);
    g_variant_unref(reply);
  }
  g_dbus_connection_close_sync(bus, nullptr, nullptr);
  g_object_unref(bus);
  return owned;
}

// Object path of the login collection that lock_login and unlock_login act on.
constexpr const char* kLogin = "/org/freedesktop/secrets/collection/login";

// The caller must unref the returned reply; a floating args variant is consumed by the call. A
// failure throws runtime_error headed by the method name, such as "Lock: " and the D-Bus message.
GVariant* call_keyring(GDBusConnection* bus, const char* interface, const char* method, GVariant* args) {
  GError* error = nullptr;
  GVariant* reply = g_dbus_connection_call_sync(bus, "org.freedesktop.secrets", "/org/freedesktop/secrets", interface,
                                                method, args, nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
  if (!reply) {
    // Copied before g_error_free, because the message lives inside the GError.
    std::string message = error->message;
    g_error_free(error);
    throw std::runtime_error(std::string(method) + ": " + message);
  }
  return reply;
}

// Same connection set-up as service_owned, except that failure throws, since callers expect the
// bus to be up.
GDBusConnection* open_bus(const std::string& address) {
  auto flags = static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                 G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION);
  GDBusConnection* bus = g_dbus_connection_new_for_address_sync(address.c_str(), flags, nullptr, nullptr, nullptr);
  if (!bus) throw std::runtime_error("the test bus does not answer");
  return bus;
}

// home, data and runtime become HOME, XDG_DATA_HOME and XDG_RUNTIME_DIR in env(); bus holds the
// SessionBus files.
fs::path make_dir() {
  fs::path dir = test_support::temp_dir("vexa-keyring");
  for (const char* sub : {"home", "data", "runtime", "bus"}) fs::create_directories(dir / sub);
  // owner_all alone gives mode 0700, the mode XDG_RUNTIME_DIR is expected to have.
  fs::permissions(dir / "runtime", fs::perms::owner_all);
  return dir;
}

// Only the services in `services` are activatable: a test decides what runs on its bus.
void write_bus_config(const fs::path& path, const fs::path& socket, const fs::path& services) {
  // The socket goes to a known path, which SessionBus polls for; EXTERNAL matches the client flags
  // used here, and the default policy allows every send and every name ownership.
  std::ofstream(path) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                         " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                         "<busconfig>\n  <type>session</type>\n"
                      << "  <listen>unix:path=" << socket.string() << "</listen>\n"
                      << "  <servicedir>" << services.string() << "</servicedir>\n"
                      << "  <auth>EXTERNAL</auth>\n"
                         "  <policy context=\"default\">\n"
                         "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                         "    <allow eavesdrop=\"true\"/>\n    <allow own=\"*\"/>\n"
                         "  </policy>\n</busconfig>\n";
}

}  // namespace

SessionBus::SessionBus(const fs::path& dir, const std::string& secrets_exec) {
  fs::create_directories(dir / "services");
  const fs::path socket = dir / "socket";
  write_bus_config(dir / "bus.conf", socket, dir / "services");
  // Without secrets_exec the services directory stays empty, so nothing can be started by
  // activation.
  if (!secrets_exec.empty()) {
    std::ofstream(dir / "services" / "org.freedesktop.secrets.service")
        << "[D-BUS Service]\nName=org.freedesktop.secrets\nExec=" << secrets_exec << "\n";
  }
  // --nofork keeps the spawned pid the daemon's own, so stop signals and reaps the right process.
  pid_ = spawn({"dbus-daemon", "--config-file=" + (dir / "bus.conf").string(), "--nofork", "--nopidfile"}, {},
               dir / "dbus.log");
  address_ = "unix:path=" + socket.string();
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // Ready once the listen socket exists; the loop also ends early when the daemon exits, and the
  // exception below then carries its log.
  while (Clock::now() < deadline && !exited(pid_)) {
    struct stat info {};
    if (::stat(socket.c_str(), &info) == 0 && S_ISSOCK(info.st_mode)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // A constructor that throws never runs its destructor, so the daemon is stopped here.
  stop(pid_);
  throw std::runtime_error("dbus-daemon did not start: " + test_support::slurp(dir / "dbus.log"));
}

SessionBus::~SessionBus() { stop(pid_); }

SecretServiceFixture::SecretServiceFixture() : dir_(make_dir()), bus_(dir_ / "bus") {
  // password[0] becomes the daemon's stdin; password[1] is the write end kept here.
  int password[2];
  // Close-on-exec, so the daemon holds no write end of its own and sees the end of input.
  if (pipe2(password, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  const fs::path log = dir_ / "keyring.log";
  // --unlock makes the daemon read its password from stdin; env() points it at the private bus and
  // directories.
  keyring_pid_ = spawn({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"}, env(), log,
                       password[0]);
  // Closed once spawn has returned, so the child's stdin is the only read end left open.
  close(password[0]);
  // --unlock reads the password until end of input; a new login keyring is made with it.
  (void)!write(password[1], kKeyringPassword, std::char_traits<char>::length(kKeyringPassword));
  // Closing the only write end gives the daemon its end of input.
  close(password[1]);
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  // Ready once the daemon owns the Secret Service name, checked every 20 ms for up to 10 s.
  while (Clock::now() < deadline && !exited(keyring_pid_)) {
    if (service_owned(bus_.address())) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Only the daemon needs stopping here: bus_, already built, is destroyed as a member even though
  // the constructor throws.
  stop(keyring_pid_);
  throw std::runtime_error("gnome-keyring-daemon did not start: " + test_support::slurp(log));
}

// The keyring daemon is stopped before its files are removed; bus_ is destroyed after this body,
// stopping dbus-daemon.
SecretServiceFixture::~SecretServiceFixture() {
  stop(keyring_pid_);
  std::error_code ignored;
  fs::remove_all(dir_, ignored);
}

std::map<std::string, std::string> SecretServiceFixture::env() const {
  return {{"DBUS_SESSION_BUS_ADDRESS", bus_.address()},
          {"HOME", (dir_ / "home").string()},
          {"XDG_DATA_HOME", (dir_ / "data").string()},
          {"XDG_RUNTIME_DIR", (dir_ / "runtime").string()}};
}

void SecretServiceFixture::export_env() const {
  // Sets only the bus address, while env() also hands HOME and the XDG directories to child
  // processes.
  setenv("DBUS_SESSION_BUS_ADDRESS", bus_.address().c_str(), 1);
}

void SecretServiceFixture::lock_login() const {
  GDBusConnection* bus = open_bus(bus_.address());
  const char* collections[] = {kLogin};
  // Lock takes an array of object paths, here just the login collection; the reply is dropped at
  // once.
  GVariant* args = g_variant_new("(@ao)", g_variant_new_objv(collections, 1));
  g_variant_unref(call_keyring(bus, "org.freedesktop.Secret.Service", "Lock", args));
  g_object_unref(bus);
}

// gnome-keyring's own unlock with the password, over a plain (unencrypted) session: there is no
// prompter on a test bus to ask anyone.
void SecretServiceFixture::unlock_login() const {
  GDBusConnection* bus = open_bus(bus_.address());
  // A plain session with an empty argument; the reply's second child is the session's object path.
  GVariant* opened = call_keyring(bus, "org.freedesktop.Secret.Service", "OpenSession",
                                  g_variant_new("(sv)", "plain", g_variant_new_string("")));
  const gchar* session = nullptr;
  // &o borrows the path from opened, so opened is unreffed only after the last call that uses it.
  g_variant_get_child(opened, 1, "&o", &session);
  // The secret value is the password's bytes; the final 1 is the element size.
  GVariant* value = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, kKeyringPassword,
                                              std::char_traits<char>::length(kKeyringPassword), 1);
  // A Secret struct: the session, empty parameters because a plain session uses no encryption, the
  // value and its content type.
  GVariant* secret = g_variant_new("(o@ay@ays)", session, g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, "", 0, 1),
                                   value, "text/plain");
  GVariant* args = g_variant_new("(o@(oayays))", kLogin, secret);
  g_variant_unref(call_keyring(bus, "org.gnome.keyring.InternalUnsupportedGuiltRiddenInterface",
                               "UnlockWithMasterPassword", args));
  g_variant_unref(opened);
  g_object_unref(bus);
}

}  // namespace keyring_test
