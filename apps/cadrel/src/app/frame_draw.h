// One frame in two steps. The layout (CadrelApp::layout_widgets) measures
// every label the layout looks up (relaying the frame when they differ),
// then lays out what presses and drawing read: the caret positions, the
// open name box, rename field and palette, the status bubble, the grid's
// column widths and the cards' hit areas. The drawing then paints the whole
// window in its order (the toolbar, the formula row, the sheet tabs, the
// grid, the cards, the loading veil, the status bubble and the overlays of
// the open panels).
//
// Both read the application's caches and never the document; drawing is
// const and changes nothing. Main thread only; nothing fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/ui/core/status_bubble.h"

namespace cadrel {

class CadrelApp;
struct LayoutMetrics;

// The labels whose widths the layout looks up, in measuring order (sheet
// names after the toolbar's labels).
std::vector<std::string_view> measured_labels(const CadrelApp& app);

// Measures the frame's labels and texts; when anything differs from the
// application's metrics they replace them, the grid takes the new text
// metrics and the frame is laid out again. Answers whether it relaid.
bool refresh_layout_metrics(CadrelApp& app, orvo::TextRenderer& text, const orvo::Theme& theme);

// Lays out, for the frame about to be drawn, what presses and drawing read:
// the formula bar's caret positions, the open name box's field, the open
// palette's rectangle and the status bubble (looked at on `now`).
void layout_frame_widgets(CadrelApp& app, orvo::TextRenderer& text, const orvo::Theme& theme,
                          orvo::StatusBubble::Clock::time_point now);

// Whether the grid is veiled: the screenshot scene's loading flag in the
// screenshot mode, otherwise while the started load has not finished.
bool loading_veil_shown(const CadrelApp& app);

}  // namespace cadrel
