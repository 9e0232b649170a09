/*
 * Checks the formula parser by writing each parsed tree back as fully parenthesised text and
 * comparing it with expected strings or error names. `shape` does the printing and `parsed` adds
 * the error path. Further tests press the nesting limit with deep input, show that long left
 * chains are loops rather than nesting, and check that call nodes carry the resolved built-in or
 * null.
 */
#include "formula/parser.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "formula/function_api.h"

namespace cadrel {
namespace {

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view p : parts) s += p;
  return s;
}

// The tree written back fully parenthesised, or the error's name.
std::string shape(const Expr& t, ExprId id) {
  const ExprNode& n = t.node(id);
  // Numbers go through std::to_string and are then trimmed: 0.5 gives "0.500000", then "0.5"; 100
  // gives "100.000000", then "100.", then "100".
  if (auto* x = std::get_if<NumberNode>(&n)) {
    std::string s = std::to_string(x->value);
    s.erase(s.find_last_not_of('0') + 1);
    if (s.back() == '.') s.pop_back();
    return s;
  }
  if (auto* x = std::get_if<TextNode>(&n)) return cat({"\"", t.text(x->text), "\""});
  if (auto* x = std::get_if<BoolNode>(&n)) return x->value ? "TRUE" : "FALSE";
  // References get an "R" prefix so a single cell can be told apart from a range corner or a call
  // name: "a1" prints as "RA1".
  if (auto* x = std::get_if<RefNode>(&n)) return cat({"R", cell_address_text(x->cell)});
  if (auto* x = std::get_if<RangeNode>(&n)) return cat({cell_address_text(x->first), ":", cell_address_text(x->second)});
  if (auto* x = std::get_if<UnaryNode>(&n)) return cat({std::string(1, x->op), "(", shape(t, x->operand), ")"});
  if (auto* x = std::get_if<BinaryNode>(&n)) {
    // This table is read by the BinaryOp value, so its order must follow the enum's order for the
    // printed operators to be right.
    static const char* ops[] = {"+", "-", "*", "/", "^", "&", "=", "<>", "<", ">", "<=", ">="};
    return cat({"(", shape(t, x->lhs), ops[static_cast<int>(x->op)], shape(t, x->rhs), ")"});
  }
  const auto& c = std::get<CallNode>(n);
  // Calls print with square brackets so that their argument lists cannot be confused with grouping
  // parentheses.
  std::string s = cat({t.call_name(c), "["});
  bool first = true;
  for (ExprId a : t.call_args(c)) {
    if (!first) s += ",";
    first = false;
    s += shape(t, a);
  }
  return s + "]";
}

std::string parsed(std::string_view formula) {
  auto tree = parse_formula(formula);
  if (!tree) return std::string(error_value_name(tree.error()));
  return shape(*tree, tree->root);
}

TEST(Parser, PrecedenceAndAssociativity) {
  struct Row {
    const char* formula;
    const char* tree;
  } rows[] = {
      {"1+2*3", "(1+(2*3))"},
      {"(1+2)*3", "((1+2)*3)"},
      {"1-2-3", "((1-2)-3)"},
      {"1=1=1", "((1=1)=1)"},
      {"2*3&4", "((2*3)&4)"},
      {"1+2=3", "((1+2)=3)"},
      {"2^3^2", "(2^(3^2))"},                // right-associative
      {"-2^2", "-((2^2))"},                  // the sign takes the power with it
      {"2^-1", "(2^-(1))"},
      {"50%", "(50/100)"},
      {"50%%", "((50/100)/100)"},
      {"-50%", "-((50/100))"},
      {"2%^2", "((2/100)^2)"},
      {"2^50%", "(2^(50/100))"},
      {"--1", "-(-(1))"},
      {"+A1", "+(RA1)"},
      {"a1+$B$2", "(RA1+RB2)"},
      {"b2:a1", "B2:A1"},                     // corners kept as written
      {"sum(1,2)", "SUM[1,2]"},
      {"SUM()", "SUM[]"},
      {"foo(1)", "FOO[1]"},
      {"TRUE", "TRUE"},
      {"False", "FALSE"},
      {"TRUE()", "TRUE[]"},
      {"XFD1048577+ZZZ1", "(RXFD1048577+RZZZ1)"},  // no grid bound
      {"$a$01+MWLQKWU4294967295", "(RA1+RMWLQKWU4294967295)"},  // the largest address
      {"IF(A1>0,\"y\",\"n\")", "IF[(RA1>0),\"y\",\"n\"]"},
  };
  // Streaming the formula into the expectation names the failing row in the test output.
  for (const Row& row : rows) EXPECT_EQ(parsed(row.formula), row.tree) << row.formula;
}

TEST(Parser, Failures) {
  struct Row {
    const char* formula;
    const char* error;
  } rows[] = {
      {"foo", "#NAME?"}, {"A1B", "#NAME?"}, {"A0", "#NAME?"}, {"x.y", "#NAME?"},
      {"MWLQKWV1", "#NAME?"}, {"A4294967296", "#NAME?"}, {"$$A1", "#NAME?"}, {"A$$1", "#NAME?"}, {"$", "#NAME?"},
      {"A1:foo", "#REF!"}, {"A1:", "#REF!"}, {"A1:5", "#REF!"}, {"A:A", "#REF!"},
      {"1:1", "#ERROR!"},  // a number, then tokens left over
      {"SUM(1,2", "#ERROR!"}, {"SUM(1,,2)", "#ERROR!"}, {"SUM(,1)", "#ERROR!"}, {"SUM(1,)", "#ERROR!"},
      {"1 2", "#ERROR!"}, {")", "#ERROR!"}, {"A1)", "#ERROR!"}, {"1+", "#ERROR!"}, {"(1", "#ERROR!"},
      {"A1=>B1", "#ERROR!"},
      {"foo+#", "#ERROR!"},  // the tokenizer's failure comes before the parser's
  };
  for (const Row& row : rows) EXPECT_EQ(parsed(row.formula), row.error) << row.formula;
}

TEST(Parser, NestingPastTheLimitIsAnErrorNotACrash) {
  // 255 parentheses plus the outermost parse_unary frame make 256 levels, which is exactly
  // kMaxFormulaNesting, so this is the deepest formula that still parses.
  std::string open(kMaxFormulaNesting - 1, '(');
  std::string close(kMaxFormulaNesting - 1, ')');
  EXPECT_EQ(parsed(cat({open, "1", close})), "1");
  std::string deep(20000, '(');
  EXPECT_EQ(parsed(cat({deep, "1", std::string(20000, ')')})), "#ERROR!");
  // Each sign is its own parse_unary frame, so a long run of signs trips the same depth check as
  // parentheses do.
  EXPECT_EQ(parsed(cat({std::string(30000, '-'), "1"})), "#ERROR!");
  std::string powers = "1";
  for (int i = 0; i < 5000; ++i) powers += "^1";
  EXPECT_EQ(parsed(powers), "#ERROR!");  // "^" is right-associative: nesting
  std::string calls;
  // Each call argument descends through parse_unary again, so nested calls count toward the limit.
  for (int i = 0; i < 3000; ++i) calls += "ABS(";
  EXPECT_EQ(parsed(cat({calls, "1", std::string(3000, ')')})), "#ERROR!");
}

TEST(Parser, LongLeftChainsAreNotNesting) {
  std::string chain = "1";
  for (int i = 0; i < 8000; ++i) chain += "+1";
  auto tree = parse_formula(chain);
  ASSERT_TRUE(tree);
  // 8001 number nodes and 8000 Add nodes make 16001 nodes, with no extra nodes for grouping.
  EXPECT_EQ(tree->nodes.size(), 16001u);
}

TEST(Parser, CallsResolveTheirFunction) {
  auto tree = parse_formula("sum(1)+nosuch(2)");
  ASSERT_TRUE(tree);
  const auto& add = std::get<BinaryNode>(tree->node(tree->root));
  // Unknown function names still parse into a call node whose function is null; SUM resolves to
  // the same pointer that find_function returns.
  EXPECT_EQ(std::get<CallNode>(tree->node(add.lhs)).function, find_function("SUM"));
  EXPECT_EQ(std::get<CallNode>(tree->node(add.rhs)).function, nullptr);
}

}  // namespace
}  // namespace cadrel
