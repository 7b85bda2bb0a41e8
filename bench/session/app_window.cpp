/*
 * Wraps an app in a host window for session benchmarks, keeping a reference to the app that the
 * host owns; connect turns on live sessions and starts one, and the two queries read the current
 * session status.
 */
#include "bench/session/app_window.hpp"

#include <cstdlib>

#include "app/descriptor.hpp"

namespace session_bench {

AppWindow::AppWindow(vexa_ui::Size size, double scale) : AppWindow(app::create_app(std::nullopt), size, scale) {}

AppWindow::AppWindow(std::unique_ptr<app::RemoteApp> app, vexa_ui::Size size, double scale)
    : app_(*app), host_(std::move(app), nullptr, size, scale) {}

void AppWindow::connect(const profiles::ConnectionProfile& profile) {
  ::setenv("REMOTE_LIVE_SESSIONS", "1", 1);
  // A profile whose id is already listed is not added again, so connecting twice with one profile
  // reuses it.
  if (!app_.list.find(profile.id)) app_.list.profiles.push_back(profile);
  app_.execute(app::cmd::Connect{profile.id});
}

bool AppWindow::connected() const {
  auto status = app_.live.sessions.status();
  return status && status->kind == vexa::sys::SessionStatus::Kind::Connected;
}

bool AppWindow::live() const {
  auto status = app_.live.sessions.status();
  return status && status->live();
}

}  // namespace session_bench
