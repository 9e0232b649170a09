// The lookup group: VLOOKUP, HLOOKUP, INDEX and MATCH read a cell area as it
// is written in the formula; CHOOSE picks one of its arguments.
#include <cstdint>

#include "formula/function_api.h"
#include "formula/lookup_scan.h"

namespace cadrel {
namespace {

// Whether a lookup's key is a reference or a literal and its other
// arguments after the table are literals: then the key's cell and the table
// are all it names.
bool literal_arguments(const FunctionArgs& args) {
  auto literal = [&](std::size_t i) {
    const ExprKind kind = kind_of(args.node(i));
    return kind == ExprKind::Number || kind == ExprKind::Text || kind == ExprKind::Bool;
  };
  // The key may also be a plain reference. The table at index 1 is not checked, and every argument
  // after it must be a literal.
  if (!literal(0) && kind_of(args.node(0)) != ExprKind::Ref) return false;
  for (std::size_t i = 2; i < args.size(); ++i) {
    if (!literal(i)) return false;
  }
  return true;
}

// VLOOKUP scans the area's first column and takes the index-th column;
// HLOOKUP scans the first row and takes the index-th row.
template <bool kVertical>
CellValue fn_lookup(const FunctionArgs& args) {
  if (args.size() < 3) return ErrorValue::Error;
  const CellValue key = args.eval(0);
  if (const ErrorValue* e = std::get_if<ErrorValue>(&key)) return *e;
  const std::optional<CellRange> area = args.area(1);
  if (!area) return ErrorValue::Ref;
  const std::optional<double> index = value_to_number(args.eval(2));
  if (!index) return ErrorValue::Value;
  // The index is taken as a whole number and must be at least 1.
  const std::int64_t k = whole_number(*index);
  if (k <= 0) return ErrorValue::Value;
  const std::uint64_t first = kVertical ? area->c0 : area->r0;
  const std::uint64_t last = kVertical ? area->c1 : area->r1;
  // The sum is computed in 64 bits so a large index cannot wrap: A1:B3 with index 3 has first 0
  // and last 1, and 0 + 3 - 1 = 2 > 1 gives #REF!.
  if (first + static_cast<std::uint64_t>(k) - 1 > last) return ErrorValue::Ref;
  const auto target = static_cast<std::uint32_t>(first + static_cast<std::uint64_t>(k) - 1);
  bool exact = false;
  if (args.size() >= 4) {
    const std::optional<double> flag = value_to_number(args.eval(3));
    // The lookup is exact only when the flag is a number equal to 0; a flag that does not convert
    // leaves it approximate.
    exact = flag && *flag == 0;
  }
  // VLOOKUP scans the area's first column over rows r0 to r1, and HLOOKUP scans its first row over
  // columns c0 to c1.
  const LookupLine line = kVertical ? LookupLine{true, area->c0, area->r0, area->r1}
                                    : LookupLine{false, area->r0, area->c0, area->c1};
  EvalContext& ctx = args.context();
  const std::optional<std::uint32_t> at =
      exact ? exact_lookup(ctx, line, key)
            : ordered_lookup(ctx, line, key, LookupOrder::CellAtMostKey);
  if (!at) return ErrorValue::NA;
  // Exact lookups that form the whole formula with literal arguments report several things to the
  // context: the area, direction, matched position and target line, plus the key's cell when the
  // key is a reference.
  if (exact && args.whole_formula() && literal_arguments(args)) {
    std::optional<CellAddress> key_cell;
    if (const auto* ref = std::get_if<RefNode>(&args.node(0))) key_cell = ref->cell;
    ctx.note_first_match(FirstMatchRead{*area, kVertical, *at, target, key_cell});
  }
  // Addresses are column then row, so the match becomes the row for VLOOKUP and the column for
  // HLOOKUP.
  return ctx.cell_value(kVertical ? CellAddress{target, *at} : CellAddress{*at, target});
}

CellValue fn_index(const FunctionArgs& args) {
  if (args.empty()) return ErrorValue::Ref;
  const std::optional<CellRange> area = args.area(0);
  if (!area) return ErrorValue::Ref;
  // Row starts at 0, so a missing or non-numeric row index ends in #VALUE!.
  std::int64_t row = 0;
  if (args.size() >= 2) {
    if (std::optional<double> n = value_to_number(args.eval(1))) row = whole_number(*n);
  }
  std::int64_t column = 1;
  std::optional<double> third;
  if (args.size() >= 3) third = value_to_number(args.eval(2));
  if (third) {
    column = whole_number(*third);
  } else if (area->r0 == area->r1) {
    column = row;  // one row: the one index counts columns
    row = 1;
  }
  if (row < 1 || column < 1) return ErrorValue::Value;
  // Offsets are added in 64 bits, and any position past the area's far edge gives #REF!.
  const std::uint64_t col = std::uint64_t{area->c0} + static_cast<std::uint64_t>(column) - 1;
  const std::uint64_t r = std::uint64_t{area->r0} + static_cast<std::uint64_t>(row) - 1;
  if (col > area->c1 || r > area->r1) return ErrorValue::Ref;
  return args.context().cell_value({static_cast<std::uint32_t>(col), static_cast<std::uint32_t>(r)});
}

CellValue fn_match(const FunctionArgs& args) {
  if (args.size() < 2) return ErrorValue::Error;
  const CellValue key = args.eval(0);  // an error key is matched by its text
  const std::optional<CellRange> area = args.area(1);
  // A table that is no area gives #N/A here, where VLOOKUP gives #REF!.
  if (!area) return ErrorValue::NA;
  std::int64_t type = 1;
  if (args.size() >= 3) {
    if (std::optional<double> n = value_to_number(args.eval(2))) type = whole_number(*n);
  }
  // A single-row area is walked across; any other area uses its first column only.
  const LookupLine line = area->r0 == area->r1 ? LookupLine{false, area->r0, area->c0, area->c1}
                                               : LookupLine{true, area->c0, area->r0, area->r1};
  EvalContext& ctx = args.context();
  std::optional<std::uint32_t> at;
  // Type 0 is exact, a positive type seeks a cell at most the key, and a negative one a cell at
  // least the key. A type that does not convert stays 1.
  if (type == 0) {
    at = exact_lookup(ctx, line, key);
  } else if (type > 0) {
    at = ordered_lookup(ctx, line, key, LookupOrder::CellAtMostKey);
  } else {
    at = ordered_lookup(ctx, line, key, LookupOrder::CellAtLeastKey);
  }
  if (!at) return ErrorValue::NA;
  // The result counts from 1 at the line's start: a match at row 4 in a line starting at row 2
  // gives 3.
  return count_to_number(std::uint64_t{*at} - line.lo + 1);
}

CellValue fn_choose(const FunctionArgs& args) {
  if (args.empty()) return ErrorValue::Value;
  const std::optional<double> index = value_to_number(args.eval(0));
  if (!index) return ErrorValue::Value;
  const std::int64_t k = whole_number(*index);
  // args.size() includes the index itself, so k runs from 1 to the number of choices. Only the
  // chosen argument is evaluated.
  if (k < 1 || static_cast<std::uint64_t>(k) >= args.size()) return ErrorValue::Value;
  return args.eval(static_cast<std::size_t>(k));
}

}  // namespace

std::span<const FunctionDef> lookup_functions() {
  static constexpr FunctionDef kTable[] = {
      {"VLOOKUP", &fn_lookup<true>}, {"HLOOKUP", &fn_lookup<false>}, {"INDEX", &fn_index},
      {"MATCH", &fn_match},          {"CHOOSE", &fn_choose},
  };
  return kTable;
}

}  // namespace cadrel
