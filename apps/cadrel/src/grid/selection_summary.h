// The status bubble's text: the last status message, the selection's sum,
// average and count when at least two selected cells hold numbers, or else
// the active cell's format label.
//
// selection_summary_text computes it from scratch, walking only the sheet's
// populated values inside the selection. SelectionSummary keeps the last
// answer and its inputs, so a frame whose message, selection, values and
// active format are unchanged costs a few comparisons and no allocation.
// The values are recognised by their owner (the evaluation they belong to),
// which the cache keeps alive so that its address cannot be reused: another
// owner means new values.
//
// Main thread, owned by the application; nothing fails.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formula/cell_maps.h"
#include "grid/grid_view.h"
#include "model/number_format.h"

namespace cadrel {

// The numbers among the selected cells of one sheet.
struct SelectionFigures {
  std::uint64_t count = 0;
  double sum = 0.0;
};
SelectionFigures selection_figures(const GridView& grid, const CellValueMap& values);

// The status message as the bubble shows it: trimmed of white space; nothing
// when that leaves it empty or it is "Ready", which is never shown.
std::optional<std::string_view> shown_status_message(std::string_view message);

// `values` is the open sheet's computed values, or null when no sheet is open.
std::optional<std::string> selection_summary_text(std::string_view message, const GridView& grid,
                                                  const CellValueMap* values, NumberFormat active_format);

class SelectionSummary {
 public:
  // The bubble text, the empty text for none.
  const std::string& text(std::string_view message, const GridView& grid, const CellValueMap* values,
                          const std::shared_ptr<const void>& values_owner, NumberFormat active_format);

 private:
  bool same_selection(const GridView& grid) const;

  bool valid_ = false;
  std::string message_;
  CellAddress anchor_;
  CellAddress cursor_;
  std::vector<CellRange> extra_ranges_;
  std::shared_ptr<const void> values_owner_;
  NumberFormat active_format_;
  std::optional<SelectionFigures> figures_;  // none without an open sheet
  std::string text_;
};

}  // namespace cadrel
