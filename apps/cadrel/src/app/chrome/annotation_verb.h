// What a chart or comment card's chip does, and the hit areas a frame's
// drawing leaves behind for the next press.
//
// Plain values: a verb names its chart or thread by id (and a cell by
// address), never by reference, so a card that vanished before the press is
// found missing rather than read stale.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "model/cell_address.h"
#include "runtime/draw/geometry.h"

namespace cadrel {

namespace verb {
// Select a cell: a chart's first source corner, a comment's first anchor corner.
struct Open {
  CellAddress cell;
  friend bool operator==(const Open&, const Open&) = default;
};
struct ChartEdit {
  std::string chart_id;
  friend bool operator==(const ChartEdit&, const ChartEdit&) = default;
};
struct ChartDelete {
  std::string chart_id;
  friend bool operator==(const ChartDelete&, const ChartDelete&) = default;
};
struct Reply {
  std::string comment_id;
  friend bool operator==(const Reply&, const Reply&) = default;
};
struct CommentEdit {
  std::string comment_id;
  friend bool operator==(const CommentEdit&, const CommentEdit&) = default;
};
struct CommentDelete {
  std::string comment_id;
  friend bool operator==(const CommentDelete&, const CommentDelete&) = default;
};
struct SetResolved {
  std::string comment_id;
  bool resolved = false;  // the state the thread is to have
  friend bool operator==(const SetResolved&, const SetResolved&) = default;
};
}  // namespace verb

using AnnotationVerb = std::variant<verb::Open, verb::ChartEdit, verb::ChartDelete, verb::Reply, verb::CommentEdit,
                                    verb::CommentDelete, verb::SetResolved>;

// One hit area of a drawn card.
struct CardTarget {
  orvo::Rect rect;
  AnnotationVerb verb;
};

}  // namespace cadrel
