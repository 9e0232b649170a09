/*
 * Computes the scrollbars' tracks from the cell viewport and the grid rectangle, and places each
 * thumb by sizing it with scrollbar_thumb_length and sliding it along the track in proportion to
 * the scroll offset over the laid-out extent.
 */
#include "grid/scrollbars.h"

#include <algorithm>

namespace cadrel {

orvo::Rect scrollbar_track(const GridView& grid, GridAxis bar) {
  const orvo::Rect vp = grid.cell_viewport();
  if (bar == GridAxis::Column) return {vp.x0, vp.y1, vp.x1, grid.grid_rect.y1};
  return {vp.x1, vp.y0, grid.grid_rect.x1, vp.y1};
}

double scrollbar_thumb_length(double track, double viewport, double content, double zoom) {
  const double length = std::max(track, 0.0);
  // The negated comparison also gives the whole track when either size is NaN, and a negative
  // track gives a length of 0.
  if (!(content > viewport) || content <= 0.0) return length;
  return std::min(std::max(viewport * length / content, 28.0 * zoom), length);
}

orvo::Rect scrollbar_thumb(const GridView& grid, GridAxis bar) {
  const orvo::Rect track = scrollbar_track(grid, bar);
  const orvo::Rect vp = grid.cell_viewport();
  const bool horizontal = bar == GridAxis::Column;
  const double length = horizontal ? track.x1 - track.x0 : track.y1 - track.y0;
  const double viewport = horizontal ? vp.x1 - vp.x0 : vp.y1 - vp.y0;
  const double content = horizontal ? grid.last_column_edge() : grid.last_row_edge();
  const double scroll = horizontal ? grid.scroll_x() : grid.scroll_y();
  const double thumb = scrollbar_thumb_length(length, viewport, content, grid.zoom());
  const double travel = content - viewport;
  // Maps scroll 0..travel onto 0..(track − thumb): with a 1208 track and viewport and 5184 of
  // content, the thumb is about 281.5 long, and the full scroll of 3976 gives an offset of 926.5,
  // putting the thumb's end at the track's end.
  const double offset = travel > 0.0 ? scroll * (std::max(length, 0.0) - thumb) / travel : 0.0;
  if (horizontal) return {track.x0 + offset, track.y0 + 2.0, track.x0 + offset + thumb, track.y1 - 2.0};
  return {track.x0 + 2.0, track.y0 + offset, track.x1 - 2.0, track.y0 + offset + thumb};
}

}  // namespace cadrel
