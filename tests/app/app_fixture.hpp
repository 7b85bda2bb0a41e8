/*
 * Harness owns a RemoteApp at a fixed logical size and scale, lays it out, and redraws into its
 * own scene after layout and after every input it delivers. Tests therefore read hit regions and
 * state from a frame drawn after the last change. ScopedEnv sets or clears one environment
 * variable and restores the earlier value when destroyed; sample() holds one only while the app is
 * created.
 */
#pragma once
// Drives a RemoteApp the way the framework does, without a window: lay out, draw a frame into a
// scene, deliver events, read the accessibility tree.
#include <stdlib.h>

#include <memory>
#include <string>

#include "app/descriptor.hpp"
#include "app/remote_app.hpp"
#include "platform/ui/launch.hpp"

namespace app_test {

// Keeps only the pointer to name, so the string passed in must outlive the object.
struct ScopedEnv {
  ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied now because a later setenv may invalidate the pointer getenv
    // returned.
    if (const char* old = getenv(name)) old_ = old;
    if (value) setenv(name, value, 1); else unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) setenv(name_, old_->c_str(), 1); else unsetenv(name_);
  }
  const char* name_;
  std::optional<std::string> old_;
};

class Harness {
 public:
  // `size` is in logical pixels; `scale` is the display's (2 on a HiDPI screen).
  explicit Harness(std::unique_ptr<app::RemoteApp> a, vexa_ui::Size size = {1280, 800}, double scale = 1)
      : app(std::move(a)), size_(size), scale_(scale) {
    text.set_scale_factor(scale);
    app->layout({0, 0, size.width, size.height});
    // The first frame is drawn here so hit regions exist before any click or lookup.
    frame();
  }
  static Harness sample(std::optional<std::string> scene = std::nullopt, vexa_ui::Size size = {1280, 800}, double scale = 1) {
    ScopedEnv env("VEXA_REMOTE_SAMPLE", "1");
    // The sample variable is set only while create_app runs; the ScopedEnv puts the earlier value
    // back on return.
    return Harness(app::create_app(std::move(scene)), size, scale);
  }
  void resize(vexa_ui::Size size) {
    size_ = size;
    app->layout({0, 0, size.width, size.height});
    frame();
  }
  const vexa_ui::Scene& frame() {
    // Cleared first so the scene holds only this frame's drawing.
    scene.clear();
    vexa_ui::DrawContext ctx{scene, text, size_, scale_};
    app->frame_start();
    app->draw(ctx);
    return scene;
  }
  void key(const std::string& name) {
    auto keys = vexa_ui::launch::key_events(name);
    // An unknown key name throws with the parser's message instead of sending nothing.
    if (!keys) throw std::runtime_error(keys.error());
    for (const auto& k : *keys) app->handle_event(k);
    frame();
  }
  void type(const std::string& text) {
    for (const auto& k : vexa_ui::launch::typing_events(text)) app->handle_event(k);
    frame();
  }
  // Events carry physical pixels, as the window delivers them.
  void click(vexa_ui::Point p) {
    // Scales logical to physical pixels: at scale 2, (100, 50) is sent as (200, 100).
    vexa_ui::Point at{p.x * scale_, p.y * scale_};
    app->handle_event(vexa_ui::PointerMove{at});
    app->handle_event(vexa_ui::PointerButton{at, 0, true});
    app->handle_event(vexa_ui::PointerButton{at, 0, false});
    frame();
  }
  void wheel(double lines) {
    app->handle_event(vexa_ui::Wheel{{10, 10}, 0, lines, true});
    frame();
  }
  // The region a click at p runs (the topmost), or none.
  const app::HitRegion* region_at(vexa_ui::Point p) const {
    // Walked from the back, so of overlapping regions the one added last wins.
    for (auto it = app->hit_regions.rbegin(); it != app->hit_regions.rend(); ++it) {
      if (it->rect.contains(p)) return &*it;
    }
    return nullptr;
  }
  const app::HitRegion* region_of(std::string_view node) const {
    for (const auto& r : app->hit_regions) {
      // Unlike region_at, returns the first region for the node.
      if (r.node == node) return &r;
    }
    return nullptr;
  }
  bool perform(const std::string& id, vexa_ui::SemanticKind kind = vexa_ui::SemanticKind::Activate, std::string value = {}) {
    bool ok = app->perform_semantic_action(id, {kind, std::move(value)});
    // Redraws even when the action was refused.
    frame();
    return ok;
  }
  vexa_ui::AccessNode tree() { return app->accessibility_tree(); }
  const app::HitRegion* region_for(const std::function<bool(const app::ViewCommand&)>& pred) const {
    for (const auto& r : app->hit_regions) {
      if (pred(r.command)) return &r;
    }
    return nullptr;
  }
  // Returns the first profile with that name and throws when there is none.
  const profiles::ConnectionProfile& named(const std::string& name) const {
    for (const auto& p : app->list.profiles) {
      if (p.name == name) return p;
    }
    throw std::runtime_error("no profile " + name);
  }

  std::unique_ptr<app::RemoteApp> app;
  vexa_ui::Scene scene;
  vexa_ui::TextRenderer text;

 private:
  vexa_ui::Size size_;
  double scale_ = 1;
};

}  // namespace app_test
