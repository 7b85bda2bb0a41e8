/*
 * Fills the vexa_ui::AppDescriptor for the remote app: its id, review scene names, default size, a
 * limit of one instance, the document store opener and action registration. create_app builds a
 * RemoteApp and, when VEXA_REMOTE_SAMPLE is "1", fills it with sample data and applies the named
 * review scene, and a "+long" suffix also lengthens the sample texts.
 */
#include "app/descriptor.hpp"

#include "actions/apply_action.hpp"
#include "app/sample.hpp"
#include "platform/ui/persist_store.hpp"
#include "platform/sys/env.hpp"

namespace app {

const std::vector<std::string>& review_scenes() {
  static const std::vector<std::string> scenes = {
      "list", "narrow", "narrow-open", "notice", "form", "form-edit", "form-vexa", "session-ssh", "session-vnc", "session-rdp",
      "session-vexa", "session-connecting", "session-failed", "confirm-connect", "confirm-delete",
      "confirm-ssh-trust", "prompt-password", "prompt-code"};
  return scenes;
}

std::unique_ptr<RemoteApp> create_app(std::optional<std::string> scene) {
  auto app = std::make_unique<RemoteApp>();
  bool sample = vexa::sys::env("VEXA_REMOTE_SAMPLE") == std::optional<std::string>("1");
  // "SCENE+long": the same scene with 80-character names, hosts and groups, for layout review.
  bool long_texts = scene && scene->ends_with("+long");
  // Strips the five-character suffix, so "form+long" becomes "form" before the scene comparisons
  // below.
  if (long_texts) scene->resize(scene->size() - 5);
  if (sample) build_sample_workspace(*app);
  if (sample && long_texts) lengthen_sample_texts(*app);
  // The narrow scenes force the navigation layout even without sample data.
  if (scene == "narrow") app->window.nav_forced = NavForced::NarrowClosed;
  if (scene == "narrow-open") app->window.nav_forced = NavForced::NarrowOpen;
  if (sample && scene) apply_review_scene(*app, *scene);
  return app;
}

vexa_ui::AppDescriptor make_descriptor() {
  vexa_ui::AppDescriptor d;
  d.app_id = kAppId;
  d.review_scenes = review_scenes();
  // make_default builds a bare app with no scene or sample handling, unlike create_app.
  d.make_default = [] { return std::make_unique<RemoteApp>(); };
  d.create_app = [](std::optional<std::string> scene) -> std::unique_ptr<vexa_ui::App> {
    return create_app(std::move(scene));
  };
  d.register_actions = [](vexa_ui::App& app) { actions::register_remote_action(app.action_registry_mut()); };
  d.default_size = {1280, 800};
  d.open_document = [](const std::optional<std::filesystem::path>& named) {
    return vexa_ui::persist::open_store(named);
  };
  d.instance_limit = [] { return 1; };
  d.flags = {1, 0, 1, 1};
  return d;
}

}  // namespace app
