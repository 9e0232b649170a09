// The program's entry: the launch record it hands the runtime, and the
// callbacks in it. app_main fills the record and enters the runtime's
// launcher, which owns the process from then on. Main thread.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/ui/drivers/launch.h"
#include "runtime/ui/drivers/launch_record.h"

namespace cadrel {

// The screenshot scenarios, in the order the runtime lists them.
inline constexpr std::string_view kShotScenarios[] = {
    "file",          "format",   "more",         "docsettings", "editing",    "pointmode",    "summary",
    "multiselect",   "tabmenu",  "fbarselect",   "commandpalette", "fillseries", "scrollbars", "pasteformula",
    "loading",       "error",    "conflict",     "reducedmotion", "charts",   "comments"};

std::unique_ptr<orvo::AppInterface> create_app();
void register_actions_hook(orvo::App& app);
orvo::WindowSize default_window_size();
bool launch_default_true();
// The screenshot renderer lives above the application (shot/render_shot.h),
// and the window beside it (runtime/ui/sdl): the program's entry passes both in.
using ShotRenderer = std::function<orvo::Expected<void, std::string>(const orvo::ShotRequest&)>;
orvo::LaunchRecord launch_record(ShotRenderer render_shot = {});
int app_main(ShotRenderer render_shot, orvo::launch::WindowRunner window);

}  // namespace cadrel
