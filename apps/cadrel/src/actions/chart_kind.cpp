/*
 * Maps each of the two chart kinds to its text and back; any other text maps to nothing.
 */
#include "actions/chart_kind.h"

namespace cadrel {

std::string_view chart_kind_text(ChartKind kind) { return kind == ChartKind::Line ? "line" : "column"; }

std::optional<ChartKind> chart_kind_from_text(std::string_view text) {
  if (text == "line") return ChartKind::Line;
  if (text == "column") return ChartKind::Column;
  return std::nullopt;
}

}  // namespace cadrel
