/*
 * Builds the launch record the runtime starts from: the app id, screenshot scenarios, the app
 * factory, action registration, the default window size and window options. app_main fills the
 * record and hands it with the window runner to the runtime's launcher.
 */
#include "app/launch_entry.h"

#include "app/commands/action_kind.h"
#include "app/commands/action_labels.h"
#include "app/cadrel_app.h"

namespace cadrel {

std::unique_ptr<orvo::AppInterface> create_app() { return std::make_unique<CadrelApp>(); }

void register_actions_hook(orvo::App& app) { register_action_decoder(app.action_registry_mut()); }

orvo::WindowSize default_window_size() { return {1280, 800}; }

// Used as restore_session, so the previous session is always restored.
bool launch_default_true() { return true; }

orvo::LaunchRecord launch_record(ShotRenderer render_shot) {
  orvo::LaunchRecord record;
  record.app_id = std::string(kAppId);
  for (std::string_view name : kShotScenarios) record.shot_scenarios.emplace_back(name);
  record.create_app = &create_app;
  record.render_shot = std::move(render_shot);
  record.register_actions = &register_actions_hook;
  record.default_window_size = &default_window_size;
  record.restore_session = &launch_default_true;
  record.persistence_opener = &orvo::persist::open;
  record.options = orvo::LaunchOptions{
      .resizable = true, .start_fullscreen = false, .remember_geometry = true, .follow_display_scale = true};
  return record;
}

int app_main(ShotRenderer render_shot, orvo::launch::WindowRunner window) {
  orvo::LaunchRecord record = launch_record(std::move(render_shot));
  orvo::launch::run_or_exit(record, window);
}

}  // namespace cadrel
