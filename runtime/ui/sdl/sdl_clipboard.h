// The desktop's clipboard through SDL, which the window lends the system
// clipboard (core/text_selection.h) before it opens.
//
// It uses SDL while SDL's video subsystem runs (a window is open) and keeps
// the text in the process before that, after it, and when SDL refuses it.
// Main thread only (SDL's clipboard is).
#pragma once

#include <memory>

#include "runtime/ui/core/text_selection.h"

namespace orvo {

std::shared_ptr<text_selection::Clipboard> make_sdl_clipboard();

}  // namespace orvo
