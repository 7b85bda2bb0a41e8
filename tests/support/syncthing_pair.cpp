/*
 * Starts two Syncthing instances that share one folder over loopback and drives them through their
 * REST APIs. start generates each side's home to learn its device id and picks two free ports per
 * side. Once both ids are known, it writes each config.xml naming the other side, forks the two
 * servers and waits until each reports the other as connected. api builds a raw HTTP/1.0 request
 * carrying the shared API key, and http sends it over a plain socket. The destructor stops both
 * processes and escalates to SIGKILL after 10 s.
 */
#include "support/syncthing_pair.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>
#include <vector>

#include "support/free_port.hpp"
#include "support/process.hpp"

namespace test_support {

namespace fs = std::filesystem;

namespace {

constexpr const char* kSyncthing = "/usr/bin/syncthing";
constexpr const char* kFolderId = "profiles";

// One HTTP/1.0 exchange with a server on 127.0.0.1; the body of a 2xx answer.
std::expected<std::string, std::string> http(std::uint16_t port, const std::string& request) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // SO_RCVTIMEO bounds each read to 10 s, so a server that never answers cannot hang the test.
  timeval timeout{10, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return std::unexpected("cannot connect to port " + std::to_string(port));
  }
  std::string answer;
  // MSG_NOSIGNAL turns a peer that already closed into a send error rather than SIGPIPE. A short
  // send leaves answer empty, which the check below rejects.
  bool sent = ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
  char buffer[65536];
  // Under HTTP/1.0 the server closes the connection after its answer, so reading until read
  // returns 0 collects all of it.
  for (ssize_t n; sent && (n = ::read(fd, buffer, sizeof buffer)) > 0;) answer.append(buffer, static_cast<std::size_t>(n));
  ::close(fd);
  auto blank = answer.find("\r\n\r\n");
  // Index 9 is the first digit of the status code: in "HTTP/1.0 200 OK" it is '2'. The size check
  // makes sure that digit exists.
  if (!answer.starts_with("HTTP/1.") || answer.size() < 12 || answer[9] != '2' || blank == std::string::npos) {
    return std::unexpected("unexpected answer: " + answer.substr(0, 200));
  }
  // The body starts after the blank line that ends the headers.
  return answer.substr(blank + 4);
}

std::string device_id(const fs::path& home) {
  // Prints this home's device id. Only the first line of output is kept, and a failed run yields
  // an empty id, which start rejects.
  auto r = run_shell(std::string(kSyncthing) + " serve --home=" + shell_quote(home.string()) + " --device-id");
  std::string id = r.out.substr(0, r.out.find_first_of("\r\n"));
  return r.exit_code == 0 ? id : "";
}

}  // namespace

bool SyncthingPair::available() { return ::access(kSyncthing, X_OK) == 0; }

std::expected<std::string, std::string> SyncthingPair::api(const Side& side, const std::string& method,
                                                           const std::string& target, const std::string& body) const {
  // Content-Length comes from the body's size, so a GET with no body sends 0. write_config turns
  // TLS off for the GUI, which lets plain HTTP reach the API.
  return http(side.api_port, method + " " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\nX-API-Key: " + api_key_ +
                                 "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) +
                                 "\r\n\r\n" + body);
}

// Needs both sides' device ids, so start calls it only after both homes are generated. The folder
// lists both devices, and that is what shares it. The peer gets the static address of its listen
// port while this side stays dynamic, and the GUI listens on api_port with the fixture's key.
void SyncthingPair::write_config(int index) const {
  const Side& self = sides_[index];
  const Side& peer = sides_[1 - index];
  std::ofstream config(self.home / "config.xml");
  config << "<configuration version=\"36\">\n"
         << "  <folder id=\"" << kFolderId << "\" label=\"profiles\" path=\"" << self.folder.string()
         << "\" type=\"sendreceive\" rescanIntervalS=\"10\" fsWatcherEnabled=\"true\" fsWatcherDelayS=\"1\">\n"
         << "    <device id=\"" << self.device_id << "\"></device>\n"
         << "    <device id=\"" << peer.device_id << "\"></device>\n"
         << "    <maxConflicts>10</maxConflicts>\n"  // as a folder made in its GUI has; 0 would drop the losing version
         << "  </folder>\n"
         << "  <device id=\"" << self.device_id << "\" name=\"side-" << index << "\"><address>dynamic</address></device>\n"
         << "  <device id=\"" << peer.device_id << "\" name=\"side-" << 1 - index << "\"><address>tcp://127.0.0.1:"
         << peer.listen_port << "</address></device>\n"
         << "  <gui enabled=\"true\" tls=\"false\"><address>127.0.0.1:" << self.api_port << "</address><apikey>"
         << api_key_ << "</apikey></gui>\n"
         << "  <options>\n"
         << "    <listenAddress>tcp://127.0.0.1:" << self.listen_port << "</listenAddress>\n"
         << "    <globalAnnounceEnabled>false</globalAnnounceEnabled>\n"
         << "    <localAnnounceEnabled>false</localAnnounceEnabled>\n"
         << "    <relaysEnabled>false</relaysEnabled>\n"
         << "    <natEnabled>false</natEnabled>\n"
         << "    <urAccepted>-1</urAccepted>\n"
         << "    <crashReportingEnabled>false</crashReportingEnabled>\n"
         << "    <autoUpgradeIntervalH>0</autoUpgradeIntervalH>\n"
         << "    <startBrowser>false</startBrowser>\n"
         << "    <reconnectionIntervalS>1</reconnectionIntervalS>\n"
         << "  </options>\n"
         << "</configuration>\n";
}

std::expected<void, std::string> SyncthingPair::start(const fs::path& root) {
  for (int i = 0; i < 2; ++i) {
    Side& side = sides_[i];
    side.home = root / ("syncthing-" + std::to_string(i));
    side.folder = root / ("folder-" + std::to_string(i));
    fs::create_directories(side.folder / ".stfolder");  // the marker Syncthing wants in a folder
    // generate creates the home with its keys and a config, which write_config later overwrites.
    auto made = run_shell(std::string(kSyncthing) + " generate --no-default-folder --home=" + shell_quote(side.home.string()));
    if (made.exit_code != 0) return std::unexpected("syncthing generate failed: " + made.err + made.out);
    side.device_id = device_id(side.home);
    side.listen_port = test_support::free_port();
    side.api_port = test_support::free_port();
    // A zero port from free_port or an empty id aborts before any process is forked.
    if (side.device_id.empty() || !side.listen_port || !side.api_port) {
      return std::unexpected("no device id or free port for side " + std::to_string(i));
    }
  }
  // Configs are written only now, when both device ids are known.
  for (int i = 0; i < 2; ++i) {
    write_config(i);
    Side& side = sides_[i];
    std::string log = (side.home / "log.txt").string(), home = "--home=" + side.home.string();
    side.pid = ::fork();
    // In the child, output and errors go to log.txt in the home, which logs() reads.
    // PR_SET_PDEATHSIG with SIGKILL ends the instance if the test process dies.
    if (side.pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      int fd = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      ::dup2(fd, 1);
      ::dup2(fd, 2);
      ::setenv("STNODEFAULTFOLDER", "1", 1);
      ::setenv("STNOUPGRADE", "1", 1);
      ::execl(kSyncthing, kSyncthing, "serve", home.c_str(), "--no-browser", "--no-restart", "--no-upgrade",
              static_cast<char*>(nullptr));
      ::_exit(127);
    }
  }
  return wait_until_connected();
}

std::expected<void, std::string> SyncthingPair::wait_until_connected() {
  // Polls both APIs every 100 ms for up to 60 s. A failed request parses as an empty string, which
  // nlohmann marks as discarded and which counts as not connected yet.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (std::chrono::steady_clock::now() < deadline) {
    bool both = true;
    for (int i = 0; i < 2 && both; ++i) {
      auto answer = api(sides_[i], "GET", "/rest/system/connections");
      auto parsed = nlohmann::json::parse(answer.value_or(""), nullptr, false);
      const std::string& peer = sides_[1 - i].device_id;
      // Each side must list the other's device id with connected set to true; one side seeing the
      // link is not enough.
      both = !parsed.is_discarded() && parsed["connections"][peer].value("connected", false);
    }
    if (both) return {};
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  // The logs of both sides go into the error so it shows why they did not connect.
  return std::unexpected("the two Syncthing instances did not connect:\n" + logs());
}

std::expected<void, std::string> SyncthingPair::set_paused(bool paused) {
  for (const Side& side : sides_) {
    // A PATCH that sets only the paused field. The first side that fails returns its error at
    // once, so side 0 may already be changed when side 1 fails.
    auto done = api(side, "PATCH", std::string("/rest/config/folders/") + kFolderId,
                    paused ? R"({"paused":true})" : R"({"paused":false})");
    if (!done) return std::unexpected(done.error());
  }
  return {};
}

std::string SyncthingPair::logs() const {
  std::string out;
  // Each side's log.txt is added under a header line naming its home.
  for (const Side& side : sides_) out += "--- " + side.home.string() + "\n" + slurp(side.home / "log.txt");
  return out;
}

SyncthingPair::~SyncthingPair() {
  for (Side& side : sides_) {
    // Sides whose fork never happened keep pid -1 and are skipped.
    if (side.pid <= 0) continue;
    ::kill(side.pid, SIGTERM);
    // Sends SIGTERM first and gives Syncthing 10 s to exit, polled every 20 ms; after that comes
    // SIGKILL and a blocking reap.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(side.pid, nullptr, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > deadline) {
        ::kill(side.pid, SIGKILL);
        ::waitpid(side.pid, nullptr, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
}

}  // namespace test_support
