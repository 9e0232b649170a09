#include "formula/formula_shapes.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "formula/parser.h"

namespace cadrel {
namespace {

// The nodes of a tree as comparable text: kind and, for references, where
// they point.
std::string layout_of(const Expr& tree) {
  std::string text;
  for (const ExprNode& node : tree.nodes) {
    text += std::to_string(node.index());
    if (const auto* ref = std::get_if<RefNode>(&node)) {
      text += "@" + std::to_string(ref->cell.col) + "," + std::to_string(ref->cell.row);
    } else if (const auto* range = std::get_if<RangeNode>(&node)) {
      text += "@" + std::to_string(range->first.col) + "," + std::to_string(range->first.row) + ":" +
              std::to_string(range->second.col) + "," + std::to_string(range->second.row);
    }
    text += " ";
  }
  return text + "root " + std::to_string(tree.root);
}

std::string plain_parse(std::string_view formula) {
  Expr tree;
  ParseScratch scratch;
  if (parse_formula_into(formula, tree, scratch)) return "error";
  return layout_of(tree);
}

// A formula's kept shape answers as its text does, for every way of asking,
// even after other cells of the same shape moved the shared tree.
TEST(FormulaShapes, HandlesAnswerAsTheirFormulas) {
  struct Case {
    std::string formula;
    CellAddress origin;
  };
  const std::vector<Case> cases = {
      {"B1*2+$A$1", {2, 0}},
      {"B2*2+$A$1", {2, 1}},
      {"SUM(A$1:B7)-C$2", {3, 6}},
      {"SUM(A$1:B8)-C$2", {3, 7}},
      {"VLOOKUP(A9,$D$1:$E$10,2,FALSE)", {1, 8}},
      {"1+", {0, 0}},  // a parse error is kept as the shape's answer
  };
  FormulaShapes shapes;
  ParseScratch scratch;
  std::vector<FormulaShapes::Handle> handles;
  for (const Case& c : cases) {
    FormulaShapes::Handle handle;
    FormulaShapes::View view = shapes.view(c.formula, c.origin, scratch, &handle);
    EXPECT_EQ(view.tree ? layout_of(*view.tree) : "error", plain_parse(c.formula)) << c.formula;
    EXPECT_TRUE(handle) << c.formula;
    handles.push_back(handle);
  }
  // Backwards, so each shared tree has last been moved to another cell.
  for (std::size_t i = cases.size(); i-- > 0;) {
    const Case& c = cases[i];
    const std::string want = plain_parse(c.formula);
    FormulaShapes::View view = shapes.view(handles[i], c.formula, c.origin, scratch);
    EXPECT_EQ(view.tree ? layout_of(*view.tree) : "error", want) << c.formula;
    Expr copy;
    EXPECT_EQ(shapes.parse(handles[i], c.formula, c.origin, copy, scratch) ? "error" : layout_of(copy), want)
        << c.formula;
  }
}

// A cache that moved answers from its own trees: the last view of an
// unshaped formula (not printable ASCII) that calls a function pointed into
// the cache it came from.
TEST(FormulaShapes, AMovedCacheAnswersFromItsOwnTrees) {
  const std::string formula = "LEN(\"\xC3\xA9\")&A1";
  const CellAddress origin{1, 0};
  FormulaShapes first;
  ParseScratch scratch;
  ASSERT_TRUE(first.view(formula, origin, scratch).tree);
  FormulaShapes moved(std::move(first));
  FormulaShapes::View view = moved.view(formula, origin, scratch);
  ASSERT_TRUE(view.tree);
  EXPECT_EQ(layout_of(*view.tree), plain_parse(formula));
  FormulaShapes assigned;
  assigned = std::move(moved);
  view = assigned.view(formula, origin, scratch);
  ASSERT_TRUE(view.tree);
  EXPECT_EQ(layout_of(*view.tree), plain_parse(formula));
}

}  // namespace
}  // namespace cadrel
