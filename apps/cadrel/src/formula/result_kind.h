// Result format inference: the display format a formula cell without an
// explicit format takes from the structure of its formula and the explicit
// formats of the cells it references (never from its computed value).
//
// Pure functions over the formula text and the sheet's explicit format map
// (read, not copied); safe on any thread. Nothing fails: a formula that does
// not parse has no inferred format. Ranges fold only the cells that carry an
// explicit format, so a whole-column range costs its formatted cells only.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "formula/cell_maps.h"
#include "formula/expr.h"
#include "model/number_format.h"

namespace cadrel {

struct ResultKind {
  enum class Tag : std::uint8_t { None, Currency, Percent, Date, Time, Mixed };
  Tag tag = Tag::None;
  std::uint8_t param = 0;  // the Currency, DateFormat or TimeFormat

  static constexpr ResultKind none() { return {}; }
  static constexpr ResultKind mixed() { return {Tag::Mixed, 0}; }
  // Equal members, and for Currency, Date and Time equal parameters.
  friend bool operator==(ResultKind a, ResultKind b) {
    if (a.tag != b.tag) return false;
    return !(a.tag == Tag::Currency || a.tag == Tag::Date || a.tag == Tag::Time) || a.param == b.param;
  }
};

// The inferred format of the formula `formula` (the text after its "="), or
// nothing (General applies).
std::optional<NumberFormat> formula_result_kind(std::string_view formula, const CellFormatMap& formats);

ResultKind format_result_kind(NumberFormat format);
ResultKind combine_result_kinds(BinaryOp op, ResultKind left, ResultKind right);
ResultKind expression_kind(const Expr& tree, ExprId id, const CellFormatMap& formats);
ResultKind function_result_kind(std::string_view upper_name, const Expr& tree, std::span<const ExprId> args,
                                const CellFormatMap& formats);

}  // namespace cadrel
