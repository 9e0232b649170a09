// The parsed formula: an expression tree stored flat.
//
// An Expr owns every node of one formula in a single vector; children are
// named by index (ExprId) and are always stored before their parent, so the
// root is the last node. Being flat, a tree of any shape is built, copied and
// destroyed without recursion. Plain value, safe to move between threads.
#pragma once

#include <cassert>
#include <cmath>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "model/cell_address.h"

namespace cadrel {

struct FunctionDef;

using ExprId = std::uint32_t;

enum class BinaryOp : std::uint8_t { Add, Sub, Mul, Div, Pow, Concat, Eq, Ne, Lt, Gt, Le, Ge };

// `x op y` for the arithmetic operators (Add to Pow) on two numbers, as
// every evaluation path computes it, so that they give the same doubles.
// False for a division by zero and for an operator that is not arithmetic.
inline bool apply_arithmetic(BinaryOp op, double x, double y, double& out) {
  switch (op) {
    case BinaryOp::Add: out = x + y; return true;
    case BinaryOp::Sub: out = x - y; return true;
    case BinaryOp::Mul: out = x * y; return true;
    case BinaryOp::Div:
      if (y == 0) return false;
      out = x / y;
      return true;
    case BinaryOp::Pow: out = std::pow(x, y); return true;
    default: return false;
  }
}

struct NumberNode {
  double value = 0;
};
struct TextNode {
  std::uint32_t text = 0;  // index into Expr::texts
};
struct BoolNode {
  bool value = false;
};
struct RefNode {
  CellAddress cell;
};
// Corners as written, not reordered.
struct RangeNode {
  CellAddress first;
  CellAddress second;
};
struct UnaryNode {
  char op = '-';  // '-' or '+'
  ExprId operand = 0;
};
struct BinaryNode {
  BinaryOp op = BinaryOp::Add;
  ExprId lhs = 0;
  ExprId rhs = 0;
};
// The name is upper-cased; `function` is the built-in it names, resolved when
// parsing, or null for a name no function group knows (#NAME? when evaluated).
struct CallNode {
  std::uint32_t name = 0;  // index into Expr::texts
  const FunctionDef* function = nullptr;
  std::uint32_t first_arg = 0;  // index into Expr::args
  std::uint32_t arg_count = 0;
};

using ExprNode = std::variant<NumberNode, TextNode, BoolNode, RefNode, RangeNode, UnaryNode, BinaryNode, CallNode>;

// The alternative a node holds, for switches in hot walks (in variant order).
enum class ExprKind : std::uint8_t { Number, Text, Bool, Ref, Range, Unary, Binary, Call };
inline ExprKind kind_of(const ExprNode& node) { return static_cast<ExprKind>(node.index()); }
static_assert(std::variant_size_v<ExprNode> == 8 && std::is_same_v<std::variant_alternative_t<7, ExprNode>, CallNode>,
              "ExprKind follows the order of ExprNode's alternatives");

struct Expr {
  std::vector<ExprNode> nodes;
  std::vector<ExprId> args;         // the arguments of every call, each call's run contiguous
  std::vector<std::string> texts;   // text literals and function names
  ExprId root = 0;

  const ExprNode& node(ExprId id) const {
    assert(id < nodes.size() && "expression id out of range");
    return nodes[id];
  }
  std::string_view text(std::uint32_t index) const { return texts[index]; }
  std::span<const ExprId> call_args(const CallNode& call) const {
    return std::span<const ExprId>(args).subspan(call.first_arg, call.arg_count);
  }
  std::string_view call_name(const CallNode& call) const { return texts[call.name]; }
};

}  // namespace cadrel
