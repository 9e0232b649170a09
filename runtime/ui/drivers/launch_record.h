// LaunchRecord: everything an application hands the runtime at start, and
// App, the runtime's own application object that holds the action registry.
//
// The program fills one record on the stack of its entry point and passes it
// to launch::run_or_exit (launch.h). The runtime calls the registration hook
// once with its App, then the factory for each application object it needs
// (one per window or headless run), and the screenshot renderer when asked
// for a screenshot. Entries left empty are simply not called. The four lists
// and the window switches are the runtime's: a program passes them as the
// runtime documents them.
//
// Main thread only; the record must outlive the launcher call.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/actions/action_registry.h"
#include "runtime/base/result.h"
#include "runtime/ui/core/app_interface.h"

namespace orvo {

class App {
 public:
  ActionRegistry& action_registry_mut() { return registry_; }
  const ActionRegistry& action_registry() const { return registry_; }

 private:
  ActionRegistry registry_;
};

// A screenshot the runtime was asked for on its command line.
struct ShotRequest {
  std::optional<std::filesystem::path> output;  // nothing rendered without one
  std::string scenario;
  WindowSize size{1280, 800};
};

namespace persist {
// The directory where the runtime keeps its own state for an application:
// orvo/<app id>/ under the data directory; nothing without a data directory.
std::optional<std::filesystem::path> open(std::string_view app_id);
}  // namespace persist

using LaunchHook = std::function<void()>;

// The runtime's window switches, in the record's order.
struct LaunchOptions {
  bool resizable = false;             // the user may resize the window
  bool start_fullscreen = false;      // the window opens covering the screen
  bool remember_geometry = false;     // the window reopens at its last size and place
  bool follow_display_scale = false;  // the UI scale follows the display's density
  friend bool operator==(const LaunchOptions&, const LaunchOptions&) = default;
};

struct LaunchRecord {
  std::string app_id;                            // reverse-DNS
  std::vector<std::string> mime_types;           // files the application opens
  std::vector<std::string> url_schemes;          // links it handles
  std::vector<std::string> desktop_actions;      // launcher menu entries
  std::vector<std::string> search_keywords;      // extra desktop search words
  std::vector<std::string> shot_scenarios;       // names the screenshot mode knows
  LaunchHook before_window, after_window, on_suspend, on_resume;
  std::function<std::unique_ptr<AppInterface>()> create_app;
  LaunchHook on_focus, on_blur, on_theme_change;
  std::function<Expected<void, std::string>(const ShotRequest&)> render_shot;
  std::function<void(App&)> register_actions;
  LaunchHook on_low_memory, on_settings_change, on_quit_request, on_crash_report;
  std::function<WindowSize()> default_window_size;
  std::function<bool()> restore_session;         // answers whether to reopen the last session
  std::function<std::optional<std::filesystem::path>(std::string_view)> persistence_opener;
  LaunchOptions options;
};

}  // namespace orvo
