// The formula parser: tokens to an expression tree (Expr), by recursive
// descent over the levels comparison, "&", "+ -", "* /", then signs, postfix
// "%" and right-associative "^".
//
// Cell references are resolved to addresses and call names upper-cased and
// resolved to their built-in function while parsing. Nesting (parentheses,
// signs, powers, calls within calls) is limited to kMaxFormulaNesting levels
// so that parsing and every walk of the tree stay within a small machine
// stack; a deeper formula is #ERROR!. Left-associative chains ("1+2+3+...")
// are loops, not nesting, and have no limit. Pure, safe on any thread.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formula/expr.h"
#include "formula/tokenizer.h"
#include "model/cell_value.h"
#include "runtime/base/result.h"

namespace cadrel {

inline constexpr int kMaxFormulaNesting = 256;

// The tree of a formula given without its leading "=", or the error value:
// #ERROR! for syntax, #NAME? for an unknown identifier, #REF! for a range
// whose corners are not both addresses.
orvo::Expected<Expr, ErrorValue> parse_formula(std::string_view formula);

// The same into a tree and token buffer that the caller reuses (their
// capacity is kept). Returns the error, or nothing on success.
struct ParseScratch {
  std::vector<Token> tokens;
  std::vector<ExprId> pending_args;
  // Function names resolved lately: a sheet calls few distinct functions.
  std::vector<std::pair<std::string, const FunctionDef*>> recent_functions;
};
[[nodiscard]] std::optional<ErrorValue> parse_formula_into(std::string_view formula, Expr& out, ParseScratch& scratch);

}  // namespace cadrel
