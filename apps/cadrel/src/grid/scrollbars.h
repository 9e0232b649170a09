// The grid's two scrollbars: their tracks along the viewport's bottom and
// right edges and the thumb that painting draws and input grabs.
//
// Pure geometry over the GridView; main thread; nothing fails.
#pragma once

#include "grid/grid_view.h"

namespace cadrel {

// Column: the horizontal bar under the cells; Row: the vertical bar.
orvo::Rect scrollbar_track(const GridView& grid, GridAxis bar);

// The thumb's length along the bar: the track length L, or, when the
// content C is longer than the viewport V, V x L / C but at least 28 x zoom
// and never more than L (a track shorter than the minimum gets a thumb as
// long as the track).
double scrollbar_thumb_length(double track, double viewport, double content, double zoom);

// The thumb inside its track, offset along the bar in proportion to the scroll.
orvo::Rect scrollbar_thumb(const GridView& grid, GridAxis bar);

}  // namespace cadrel
