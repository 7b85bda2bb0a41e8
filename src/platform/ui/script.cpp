/*
 * Runs a headless script of launch steps against a Host, one after another, and returns the exit
 * status: 0 on completion or on a stop request, 1 when a screenshot cannot be written, 2 for a key
 * name key_events rejects, and 3 for an action the app refuses. The script calls frame(true)
 * before the first step, and frame() after every step, so each step sees the app as the previous
 * one left it. Dump and screenshot steps call frame(true) before reading the app.
 */
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/ui/host.hpp"

namespace vexa_ui {

namespace {

using Clock = std::chrono::steady_clock;
// About 60 frames per second.
constexpr auto kFrame = std::chrono::microseconds(16667);
constexpr auto kDocumentPoll = std::chrono::milliseconds(500);

// Keeps the loop alive as a window would: paced frames while the app wants them, document
// polling on its timer, sleeping otherwise.
void run_for(Host& host, std::chrono::milliseconds duration) {
  auto end = Clock::now() + duration;
  auto next_poll = Clock::now() + kDocumentPoll;
  while (Clock::now() < end && !launch::stop_requested()) {
    auto now = Clock::now();
    if (now >= next_poll) {
      host.poll_document();
      next_poll = now + kDocumentPoll;
    }
    host.frame();
    // While the app wants frames, the loop wakes one period after this pass began; otherwise it
    // sleeps until the next poll or the end. With 100 ms to run and no frames wanted, it wakes at
    // the end and leaves the loop.
    auto wake = host.wants_frame() ? now + kFrame : std::min(next_poll, end);
    std::this_thread::sleep_until(std::min(wake, end));
  }
}

// The semantic action a --perform step asks for: "ID" activates, "ID=VALUE" sets a value.
std::pair<std::string, SemanticAction> perform_request(const std::string& arg) {
  auto eq = arg.find('=');
  // Splits at the first '='. "ok" activates "ok"; "user=a=b" sets "user" to "a=b".
  if (eq == std::string::npos) return {arg, {SemanticKind::Activate, {}}};
  return {arg.substr(0, eq), {SemanticKind::SetValue, arg.substr(eq + 1)}};
}

}  // namespace

int run_script(Host& host, const std::vector<launch::Step>& steps) {
  host.frame(true);
  for (const auto& step : steps) {
    // A stop request ends the script with status 0.
    if (launch::stop_requested()) return 0;
    switch (step.kind) {
      case launch::Step::Kind::Perform: {
        auto [id, action] = perform_request(step.arg);
        if (!host.app().perform_semantic_action(id, action)) {
          // Only the identifier: the value may be a password.
          std::fprintf(stderr, "vexa-remote: the app refused the action \"%s\"%s\n", id.c_str(),
                       action.kind == SemanticKind::SetValue ? " (a value was given; it is not shown)" : "");
          return 3;
        }
        // Each accepted action is saved at once, before the next step runs.
        host.save_document();
        break;
      }
      case launch::Step::Kind::Type:
        for (const auto& key : launch::typing_events(step.arg)) host.deliver(key);
        break;
      case launch::Step::Kind::Key: {
        auto keys = launch::key_events(step.arg);
        if (!keys) {
          std::fprintf(stderr, "vexa-remote: %s\n", keys.error().c_str());
          return 2;
        }
        for (const auto& key : *keys) host.deliver(key);
        break;
      }
      case launch::Step::Kind::RunMs:
        // The argument is a decimal count of milliseconds.
        run_for(host, std::chrono::milliseconds(std::stoul(step.arg)));
        break;
      case launch::Step::Kind::A11yDump: {
        host.frame(true);
        auto json = host.app().accessibility_tree().to_json();
        std::fwrite(json.data(), 1, json.size(), stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
        break;
      }
      case launch::Step::Kind::Screenshot: {
        host.frame(true);
        if (auto written = write_png(host.rasterize_now(), step.arg); !written) {
          std::fprintf(stderr, "vexa-remote: %s\n", written.error().c_str());
          return 1;
        }
        break;
      }
    }
    host.frame();
  }
  return 0;
}

}  // namespace vexa_ui
