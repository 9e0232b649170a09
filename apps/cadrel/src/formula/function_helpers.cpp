/*
 * These helpers read a function's arguments as text or numbers, bound the length of text results,
 * find character offsets in UTF-8 text, and walk an argument's area by position. The readers
 * evaluate through FunctionArgs::eval and convert with the evaluator's conversions, except that a
 * text literal is read straight from the tree. visit_positions maps each visited cell to its
 * row-major index within the normalised area.
 */
#include "formula/function_helpers.h"

#include "formula/text_limit.h"

namespace cadrel {

std::string arg_text(const FunctionArgs& args, std::size_t i) { return value_to_text(args.eval(i)); }

std::string_view arg_text_view(const FunctionArgs& args, std::size_t i, std::string& scratch) {
  // The view points into the tree. For other arguments it points into scratch, which the caller
  // must keep alive while using the view.
  if (const auto* literal = std::get_if<TextNode>(&args.node(i))) return args.tree().text(literal->text);
  scratch = arg_text(args, i);
  return scratch;
}

std::string owned_text(CellValue value) {
  if (std::string* text = std::get_if<std::string>(&value)) return std::move(*text);
  return value_to_text(value);
}

std::string optional_arg_text(const FunctionArgs& args, std::size_t i) {
  return i < args.size() ? arg_text(args, i) : std::string();
}

std::optional<double> arg_number(const FunctionArgs& args, std::size_t i) {
  if (i >= args.size()) return std::nullopt;
  return value_to_number(args.eval(i));
}

CellValue text_result(std::string text) {
  if (!fits_formula_text(text)) return ErrorValue::Value;
  return CellValue(std::move(text));
}

std::size_t utf8_offset_of_char(std::string_view text, std::uint64_t chars) {
  std::size_t at = 0;
  while (at < text.size()) {
    // Only bytes that are not continuation bytes (10xxxxxx) count as characters. For example, in
    // "éx" with chars=1, the result is 2.
    if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80) {
      if (chars == 0) return at;
      --chars;
    }
    ++at;
  }
  return text.size();
}

PositionedWalk visit_positions(const FunctionArgs& args, std::size_t i,
                               FunctionRef<bool(std::uint64_t, const CellValue&)> visit) {
  const ExprNode& node = args.node(i);
  // Only a Range or a Ref names an area, so the dereference below always has a value.
  if (!std::holds_alternative<RangeNode>(node) && !std::holds_alternative<RefNode>(node)) {
    const CellValue value = args.eval(i);
    return {1, visit(0, value)};
  }
  const CellRange area = *args.area(i);
  const std::uint64_t width = std::uint64_t{area.c1} - area.c0 + 1;
  // length covers the whole area even when the visitor stops early.
  PositionedWalk walk{area_cell_count(area), true};
  walk.completed = args.context().visit_area(area, [&](CellAddress cell, const CellValue& value) {
    // For example, in A1:C2 (width 3), cell B2 maps to 1*3 + 1 = 4.
    return visit((std::uint64_t{cell.row} - area.r0) * width + (cell.col - area.c0), value);
  });
  return walk;
}

}  // namespace cadrel
