#pragma once
// The real application as a process of its own, running a headless script on a given profile
// document; its standard output is read back as accessibility dumps. Also the script steps that
// edit profiles the way a user does, through the list and the form.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <map>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/process.hpp"

namespace test_support {

inline std::string app_binary() { return binary_dir() + "/src/app/vexa-remote"; }

struct HeadlessApp {
  pid_t pid = -1;
  int out = -1;
  std::string output;
  bool killed = false;

  // Runs `script` with no display; VEXA_REMOTE_DOCUMENT names `file`.
  HeadlessApp(const std::filesystem::path& file, const std::vector<std::string>& script) {
    std::vector<std::string> args{app_binary()};
    args.insert(args.end(), script.begin(), script.end());
    int fds[2];
    if (::pipe(fds) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(fds[1], 1);
      ::close(fds[0]);
      ::setenv("VEXA_REMOTE_DOCUMENT", file.c_str(), 1);
      ::unsetenv("DISPLAY");
      ::unsetenv("WAYLAND_DISPLAY");
      std::vector<char*> argv;
      for (auto& a : args) argv.push_back(a.data());
      argv.push_back(nullptr);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    ::close(fds[1]);
    out = fds[0];
  }

  // Reads a piece of output, waiting for it unless the pipe was made non-blocking; false at the
  // end of the output (or when nothing is there to read without waiting).
  bool pump() {
    char buffer[65536];
    ssize_t n = ::read(out, buffer, sizeof buffer);
    if (n > 0) output.append(buffer, static_cast<std::size_t>(n));
    return n > 0;
  }

  // Reads whatever output is there without waiting; false once the output has ended.
  bool read_available() {
    ::fcntl(out, F_SETFL, O_NONBLOCK);
    ssize_t n = 0;
    char buffer[65536];
    while ((n = ::read(out, buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(n));
    ::fcntl(out, F_SETFL, 0);
    return n != 0;
  }

  // Complete dumps printed so far: each is an object from a line "{" to a line "}".
  std::vector<std::string> dumps() const {
    std::vector<std::string> found;
    std::size_t at = 0;
    while (true) {
      std::size_t start = output.find("{\n", at);
      std::size_t end = output.find("\n}\n", at);
      if (start == std::string::npos || end == std::string::npos) break;
      found.push_back(output.substr(start, end + 3 - start));
      at = end + 3;
    }
    return found;
  }

  // Reads output until `count` dumps are complete; false when the output ends first or after 30 s.
  bool wait_for_dumps(std::size_t count) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (dumps().size() < count && std::chrono::steady_clock::now() < deadline && read_available()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    read_available();
    return dumps().size() >= count;
  }

  // The exit code, or minus the signal that ended it.
  int finish() {
    while (pump()) {
    }
    ::close(out);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  }
};

// A script from its parts, in order.
inline std::vector<std::string> script(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

inline std::vector<std::string> add_steps(const std::string& name) {
  return {"--perform", "remote.connection.new", "--perform", "remote.field:name=" + name,
          "--perform", "remote.field:host=" + name + ".example", "--perform", "remote.form.save"};
}

inline std::vector<std::string> rename_steps(const std::string& id, const std::string& name) {
  return {"--perform", "remote.connection:" + id + ":edit", "--perform", "remote.field:name=" + name,
          "--perform", "remote.form.save"};
}

inline std::vector<std::string> delete_steps(const std::string& id) {
  return {"--perform", "remote.connection:" + id + ":delete", "--perform", "remote.confirmation.confirm"};
}

inline std::vector<std::string> favourite_steps(const std::string& id) {
  return {"--perform", "remote.connection:" + id + ":favorite"};
}

// The list of a dump, by profile id: each row's name (its label up to the first comma), with a
// star for a favourite.
inline std::map<std::string, std::string> rows(const std::string& dump) {
  std::map<std::string, std::string> out;
  std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& node) {
    std::string id = node.value("id", "");
    auto children = node.value("children", nlohmann::json::array());
    constexpr std::string_view prefix = "remote.connection:", suffix = ":select";
    if (id.starts_with(prefix) && id.ends_with(suffix)) {
      std::string label = node.value("label", "");
      std::string name = label.substr(0, label.find(", "));
      for (const auto& child : children) {
        if (child.value("label", "") == "Remove from favourites") name += "*";
      }
      out[id.substr(prefix.size(), id.size() - prefix.size() - suffix.size())] = name;
    }
    for (const auto& child : children) walk(child);
  };
  walk(nlohmann::json::parse(dump));
  return out;
}

inline std::set<std::string> row_names(const std::string& dump) {
  std::set<std::string> out;
  for (const auto& [id, name] : rows(dump)) out.insert(name);
  return out;
}

inline std::string id_named(const std::string& dump, const std::string& name) {
  for (const auto& [id, row] : rows(dump)) {
    if (row == name) return id;
  }
  return "<no row " + name + ">";
}

// The notice the window shows, if any.
inline std::string notice_in(const std::string& dump) {
  static const std::regex alert(R"re("id": ?"remote.action.notice",\s*"label": ?"([^"]*)")re");
  std::smatch found;
  return std::regex_search(dump, found, alert) ? std::string(found[1]) : std::string("<no notice>");
}

}  // namespace test_support
