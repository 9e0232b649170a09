// The active sheet's charts and comment threads, as the view cache keeps
// them. Plain owned copies; main thread.
#pragma once

#include <vector>

#include "doc/sheet_annotations.h"

namespace cadrel {

struct ActiveAnnotations {
  std::vector<SheetChart> charts;
  std::vector<CommentThread> comments;
};

}  // namespace cadrel
