/*
 * Finds where the real views put a profile's controls. It copies a saved document to a private
 * folder, loads it into an in-process app, lays the app out at the window's size and draws it. It
 * then reads the rectangles from the hit regions that drawing records. LoadedApp owns the folder,
 * the opened file and the app, and each entry point draws again after a command, so the regions
 * match the new screen. Every entry point returns nothing as soon as the id, the app or a wanted
 * region is missing.
 */
#include "e2e/app_geometry.hpp"

#include <chrono>
#include <cstdlib>
#include <thread>

#include "app/descriptor.hpp"
#include "app/views/terminal_view.hpp"
#include "app/views/views.hpp"
#include "platform/persist/persist.hpp"
#include "support/process.hpp"

namespace e2e {

namespace {

// Returns the first region, in hit_regions order, whose command is a Command carrying this id.
template <typename Command>
std::optional<vexa_ui::Rect> region_of(const app::RemoteApp& a, const profiles::Uuid& id) {
  for (const auto& r : a.hit_regions) {
    if (auto* c = std::get_if<Command>(&r.command); c && c->id == id) return r.rect;
  }
  return std::nullopt;
}

// Matches on the command type alone, for commands such as Confirm that carry no profile id.
template <typename Command>
std::optional<vexa_ui::Rect> region_of(const app::RemoteApp& a) {
  for (const auto& r : a.hit_regions) {
    if (std::holds_alternative<Command>(r.command)) return r.rect;
  }
  return std::nullopt;
}

// The scene is thrown away; only the hit regions and the state that drawing leaves on the app are
// used afterwards.
void draw(app::RemoteApp& a, vexa_ui::TextRenderer& text, vexa_ui::Size window) {
  vexa_ui::Scene scene;
  vexa_ui::DrawContext ctx{scene, text, window, 1.0};
  a.frame_start();
  a.draw(ctx);
}

// The app as the window starts it on this document: synced from a private copy, laid out at
// the window's size, first frame drawn.
class LoadedApp {
 public:
  // The document is copied before it is opened, so syncing never touches the caller's file; if
  // opening fails, app_ stays null and get() returns null, which callers check.
  LoadedApp(const std::filesystem::path& document, vexa_ui::Size window) : window_(window) {
    std::filesystem::copy_file(document, dir_ / "profiles.vexadoc");
    auto file = vexa_ui::persist::open_file(dir_ / "profiles.vexadoc");
    if (!file) return;
    file_.emplace(std::move(*file));
    app_ = std::make_unique<app::RemoteApp>();
    app_->sync_document(file_->document());
    app_->layout({0, 0, window.width, window.height});
    draw();
  }
  // The app is destroyed before the temporary folder is removed.
  ~LoadedApp() {
    app_.reset();
    std::filesystem::remove_all(dir_);
  }
  app::RemoteApp* get() { return app_.get(); }
  void draw() { e2e::draw(*app_, text_, window_); }
  vexa_ui::TextRenderer& text() { return text_; }
  // The session screen of the profile `id`, as a start opens it, without a transport, drawn
  // once; its surface, or nothing when the profile is not listed.
  std::optional<vexa_ui::Rect> session_surface(const std::string& id) {
    auto uuid = profiles::Uuid::parse(id);
    if (!uuid || !app_ || !app_->list.find(*uuid)) return std::nullopt;
    // Setting the target and the screen directly opens the session view without executing Connect,
    // so no transport starts.
    app_->live.target = {true, *uuid};
    app_->window.screen = app::Screen::Session;
    draw();
    return app::views::session_surface(app_->window, app_->list.find(*uuid));
  }

 private:
  // Declared first, so the temporary folder exists before the constructor body copies into it.
  std::filesystem::path dir_ = test_support::temp_dir("vexa-e2e-geometry");
  vexa_ui::Size window_;
  vexa_ui::TextRenderer text_;
  std::optional<vexa_ui::persist::DocumentFile> file_;
  std::unique_ptr<app::RemoteApp> app_;
};

// Sets variables for one scope and puts the old values back.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::map<std::string, std::string>& env) {
    for (const auto& [k, v] : env) {
      const char* old = std::getenv(k.c_str());
      // An unset variable is saved as nullopt, so the destructor unsets it instead of leaving it
      // empty.
      saved_[k] = old ? std::optional<std::string>(old) : std::nullopt;
      ::setenv(k.c_str(), v.c_str(), 1);
    }
  }
  ~ScopedEnv() {
    for (const auto& [k, v] : saved_) {
      if (v) ::setenv(k.c_str(), v->c_str(), 1); else ::unsetenv(k.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace

std::optional<ConnectionControls> controls_for(const std::filesystem::path& document, const std::string& id,
                                               vexa_ui::Size window) {
  auto uuid = profiles::Uuid::parse(id);
  if (!uuid) return std::nullopt;
  LoadedApp loaded(document, window);
  auto* a = loaded.get();
  if (!a) return std::nullopt;
  // The row and Edit button are read from the list's first draw; Delete appears only after the
  // edit form is opened and drawn.
  auto row = region_of<app::cmd::Select>(*a, *uuid);
  auto edit = region_of<app::cmd::OpenEditForm>(*a, *uuid);
  if (!row || !edit) return std::nullopt;
  a->execute(app::cmd::OpenEditForm{*uuid});
  loaded.draw();
  auto del = region_of<app::cmd::AskDelete>(*a, *uuid);
  if (!del) return std::nullopt;
  return ConnectionControls{*row, *edit, *del};
}

std::optional<HostKeyControls> host_key_controls_for(const std::filesystem::path& document, const std::string& id,
                                                     vexa_ui::Size window,
                                                     const std::map<std::string, std::string>& env) {
  auto uuid = profiles::Uuid::parse(id);
  if (!uuid) return std::nullopt;
  LoadedApp loaded(document, window);
  auto* a = loaded.get();
  if (!a) return std::nullopt;
  {
    // The inner block limits the changed variables to the Connect call, and the destructor
    // restores the previous values as soon as it returns.
    ScopedEnv scoped(env);  // read when the session starts
    a->execute(app::cmd::Connect{*uuid});
  }
  // The worker stores the verdict just before it reports the failure, and a card drawn in
  // between still says "Connecting…" (shorter, so its button sits higher): wait for the failure.
  auto failed = [&] {
    auto status = a->live.sessions.status();
    return status && status->kind == vexa::sys::SessionStatus::Kind::Failed;
  };
  // Polls every 20 ms for up to 20 s, drawing each turn. The extra draw after the loop makes the
  // regions match the final state even when the loop ended at the deadline.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!failed() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    loaded.draw();
  }
  loaded.draw();
  auto trust = region_of<app::cmd::AskTrustKey>(*a, *uuid);
  auto forget = region_of<app::cmd::AskForgetKey>(*a, *uuid);
  // A timeout, or a card offering neither button, gives nothing; one of the two buttons is enough.
  if (!failed() || (!trust && !forget)) return std::nullopt;
  // The tree is taken before the dialog opens, so the status is the card's label and not the
  // dialog's.
  auto tree = a->accessibility_tree();
  auto* status = tree.find("remote.session.status");
  if (trust) a->execute(app::cmd::AskTrustKey{*uuid}); else a->execute(app::cmd::AskForgetKey{*uuid});
  loaded.draw();
  auto confirm = region_of<app::cmd::Confirm>(*a);
  if (!confirm || !status) return std::nullopt;
  return HostKeyControls{trust ? *trust : *forget, *confirm, status->label};
}

std::optional<DesktopPlacement> desktop_for(const std::filesystem::path& document, const std::string& id,
                                              vexa_ui::Size window, double width, double height) {
  LoadedApp loaded(document, window);
  auto surface = loaded.session_surface(id);
  if (!surface) return std::nullopt;
  // The image rectangle follows the app's current scale_fit setting.
  return DesktopPlacement{*surface,
                          app::views::fitted_image_rect(*surface, width, height, loaded.get()->live.scale_fit)};
}

std::optional<TerminalCells> terminal_cells_for(const std::filesystem::path& document, const std::string& id,
                                                vexa_ui::Size window) {
  LoadedApp loaded(document, window);
  auto surface = loaded.session_surface(id);
  if (!surface) return std::nullopt;
  auto metrics = app::views::terminal_metrics(loaded.text());
  // The cell size comes from the same text renderer the draw used.
  return TerminalCells{app::views::terminal_origin(*surface), metrics.cell_width, metrics.cell_height};
}

}  // namespace e2e
