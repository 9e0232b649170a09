// The accessibility tree: what assistive tools see of the window. Every
// control is named with the id that control activation understands
// ("cadrel.toolbar.file", "cadrel.name-box", "cadrel.tab:{sheet identity}",
// "cadrel.annotation:chart:{id}:open" ...); the worksheet is announced as a
// grid of rows and cells limited to the visible window (or a small window
// around the cursor when no cell area is shown); the sheet tabs and the
// cards follow with their verbs.
//
// Rebuilt from the view state and the last frame's layout on every request;
// it changes nothing. Main thread.
#pragma once

#include <cstdint>
#include <optional>

#include "app/chrome/toolbar.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

class CadrelApp;

// The positions start ..< end of a window of at most `window` positions out
// of `count`, centred on `active` where the ends allow; empty for count 0.
struct PositionWindow {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  friend bool operator==(const PositionWindow&, const PositionWindow&) = default;
};
PositionWindow visible_window(std::uint32_t active, std::uint32_t count, std::uint32_t window);

// The node of a menu button or of the AutoSum and settings buttons; none
// for any other button.
std::optional<orvo::AccessNode> toolbar_access_node(const ToolbarButton& button);

orvo::AccessNode build_access_tree(const CadrelApp& app);

}  // namespace cadrel
