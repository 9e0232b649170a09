// The two chart kinds and their texts, shared by the chart builders, the
// chart check and the workbook layout, which stores a chart's kind as text.
// Pure functions, safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace cadrel {

enum class ChartKind : std::uint8_t { Line, Column };

// "line" or "column".
std::string_view chart_kind_text(ChartKind kind);
// Exactly "line" or "column" (case-sensitive, no trimming); else nothing.
std::optional<ChartKind> chart_kind_from_text(std::string_view text);

}  // namespace cadrel
