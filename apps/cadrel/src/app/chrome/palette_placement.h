// The command palette over the frame: the runtime's orvo::CommandPalette
// and where the application places it, at the content's top centre, as tall
// as its rows ask for. The rectangle is laid out before each frame is drawn,
// so a press lands on what was drawn.
//
// Main thread only; nothing fails.
#pragma once

#include "runtime/draw/scene.h"
#include "runtime/draw/text_renderer.h"
#include "runtime/draw/theme.h"
#include "runtime/ui/core/command_palette.h"

namespace cadrel {

struct PalettePlacement {
  orvo::CommandPalette widget = orvo::CommandPalette::commands();
  orvo::Rect rect;
};

// Places the open palette inside `content` and lays it out there; a closed
// one keeps its last place.
void layout_palette(PalettePlacement& palette, orvo::TextRenderer& text, const orvo::Theme& theme, orvo::Rect content);

}  // namespace cadrel
