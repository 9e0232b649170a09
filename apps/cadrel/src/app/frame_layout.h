// The frame's measured constants and its split into regions: the toolbar,
// the formula row, the grid and the sheet-tab strip, in which each widget
// lays out what it holds (the toolbar its buttons, the name box and the
// formula bar their fields, the sheet tabs their tabs).
//
// LayoutMetrics is measured by the frame drawing (frame_draw.cpp) once per
// painted frame; until then it holds the values the default theme gives, so
// the first layout needs no text renderer. Layout code measures labels only
// by looking them up in `width_cache` (an estimate for texts not in it), so
// laying out never shapes text. layout_frame recomputes every region from
// the content rectangle each frame, reusing the lists' storage: a frame
// whose sheets did not change allocates nothing.
//
// Main thread only; nothing fails.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <string_view>

#include "grid/grid_view.h"
#include "model/locale.h"
#include "runtime/ui/core/ui_records.h"

namespace cadrel {

class CadrelApp;

struct LayoutMetrics {
  std::map<std::string, double, std::less<>> width_cache;  // label text -> width, body style at weight 2
  double text_scale = 1.0;
  double caption_line = 12.5;
  double body_line = 15.0;
  double input_line = 17.5;
  double fx_width = 13.0;
  double name_box_text_width = 70.0;
  double plus_width = 10.0;
  double plus_height = 20.0;
  double space_xs = 4.0;
  double space_sm = 8.0;
  double space_md = 12.0;
  double space_lg = 16.0;
  double space_xl = 24.0;
  GridTextMetrics grid_text;
  float caption_size = 10.0f;
  float body_size = 12.0f;
  float input_size = 14.0f;
  float heading_size = 16.0f;
  friend bool operator==(const LayoutMetrics&, const LayoutMetrics&) = default;
};

// The values before the first measurement.
LayoutMetrics layout_metrics();

// The cached width of `text`, else an estimate of 0.6 x the body size per
// character (counted in code points), scaled by the text scale.
double label_width(const LayoutMetrics& metrics, std::string_view text);
double button_width(const LayoutMetrics& metrics, std::string_view text);
// How much the body line grew over its default, never below 1.
double metrics_factor(const LayoutMetrics& metrics);

// What every frame is laid out and drawn in: the measured metrics, the
// interface scale, the content rectangle, whether the frame must be painted
// again, the host's and the screenshot scene's options, and the user's locale.
struct FrameEnvironment {
  LayoutMetrics metrics = layout_metrics();
  double ui_scale = 1.0;
  orvo::Rect content_rect;
  bool repaint = true;
  bool reduced_motion = false;
  bool screenshot_mode = false;
  bool loading_indicator = false;  // the screenshot scene's stand-in for the load state
  bool first_poll = false;         // the first poll has started the load
  Locale user_locale;
};

// The cell area's top-right corner: y under the column headers, x left of
// the vertical scrollbar. The side cards are placed from it.
orvo::Point cell_area_corner(const GridView& grid);

// Lays out the whole frame inside app.env.content_rect: splits it into the
// toolbar's bar, the formula row, the grid rectangle and the tab strip,
// keeps the grid's scroll inside the new viewport, and has each widget lay
// out what its region holds (the toolbar its buttons; the name box and then
// the formula bar, "fx" and the field; the tabs and the add button).
void layout_frame(CadrelApp& app);

}  // namespace cadrel
