#include "formula/formula_shapes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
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

// Two formulas share a shape exactly when their trees differ only by the
// offset between their cells in the references' relative parts. Each row
// places two formulas; both must still answer as their texts do.
TEST(FormulaShapes, FormulasShareAShapeExactlyWhenTheyMoveAlike) {
  enum Expect { Same, Different, Unshaped };
  struct Case {
    const char* first;
    CellAddress first_origin;
    const char* second;
    CellAddress second_origin;
    Expect expect;
  };
  const CellAddress b1{1, 0}, b2{1, 1}, c2{2, 1}, b3{1, 2}, b4{1, 3};
  const std::vector<Case> cases = {
      {"A1*2+1", b1, "A2*2+1", b2, Same},
      {"A1*2+1", b1, "A2*2+1", b1, Different},  // one row further from its cell
      {"A1*2+1", b1, "A1*2+2", b1, Different},
      {"a1*2+1", b1, "A2*2+1", b2, Same},        // letters in either case
      {"A01*2", b1, "A2*2", b2, Same},           // leading zeros of a row
      {"$A$1+1", b1, "$A$1+1", b2, Same},
      {"$A$1+1", b1, "$A$2+1", b2, Different},   // anchored: the cell itself
      {"A$1+1", b1, "B$1+1", c2, Same},          // row anchored, column moves
      {"A$1+1", b1, "A$1+1", c2, Different},
      {"$A1+1", b1, "$A2+1", c2, Same},          // column anchored, row moves
      {"A1+1", b1, "$A1+1", b1, Different},      // same cell, other anchoring
      {"A1+1", b1, "A$1+1", b1, Different},
      {"A1+B1", b1, "A2+B2", b2, Same},
      {"A1+B1", b1, "B2+A2", b2, Different},
      {"SUM(A1:A3)", b3, "SUM(A2:A4)", b4, Same},
      {"SUM(A$1:A3)", b3, "SUM(A$1:A4)", b4, Same},
      {"SUM(A$1:A4)", b3, "SUM(A$1:A4)", b4, Different},
      {"SUM(A1:A3)", b3, "SUM(A1,A3)", b3, Different},
      {"\"A1\"&A1", b1, "\"A1\"&A2", b2, Same},  // a string that looks like a reference stays text
      {"\"A1\"&A1", b1, "\"A2\"&A2", b2, Different},
      {"\"A1(\"&A1", b1, "\"A1(\"&A2", b2, Same},
      {"A1*1E3", b1, "A2*1E3", b2, Same},        // E3 after a digit is part of the number
      {"A1*1E3", b1, "A2*1E4", b2, Different},
      {"A1*1.5E3", b1, "A2*1.5E3", b2, Same},
      {"A1*.5E3", b1, "A1*.5E4", b1, Different},
      {"LOG10(A1)", b1, "LOG10(A2)", b2, Same},  // a function name that reads as a cell
      {"LOG10 (A1)", b1, "LOG10 (A2)", b2, Same},
      {"SUM(A1)", b1, "MAX(A2)", b2, Different},
      {"SUM(A1)", b1, "sum(A2)", b2, Different},
      {"A1B2+A1", b1, "A1B2+A2", b2, Same},      // not exactly a reference: kept as text
      {"A1B2+A1", b1, "A2B3+A2", b2, Different},
      {"SUM(A:A)", b1, "SUM(A:A)", b2, Same},  // a whole column does not parse: one error
      {"SUM(A:A)+A1", b1, "SUM(A:A)+A2", b2, Same},
      {"SUM(A:A)+A1", b1, "SUM(B:B)+A2", b2, Different},
      // A sheet name does not parse either; one that reads as a cell moves.
      {"Sheet1!A1", b1, "Sheet2!A2", b2, Same},
      {"Sheet1!A1", b1, "Sheet1!A2", b2, Different},
      {"Other!A1", b1, "Other!A2", b2, Same},
      {"XFD1+1", b1, "XFD2+1", b2, Same},
      {"XFD1+1", {0, 0}, "XFE1+1", b1, Same},  // past the last column, still an address
      {"ABCDEFG1+1", b1, "ABCDEFG2+1", b2, Same},      // seven letters still make a column
      {"ABCDEFGH1+1", b1, "ABCDEFGH2+1", b2, Different},  // eight are past the address space
      {"A0+1", b1, "A0+1", b2, Same},            // row 0 is no reference: a name
      {"\"\xC3\xA9\"&A1", b1, "\"\xC3\xA9\"&A2", b2, Unshaped},
      {"1+", b1, "1+", b2, Same},                // a parse error is a shape too
      {"1+", b1, "2+", b2, Different},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first) + " | " + c.second);
    FormulaShapes shapes;
    ParseScratch scratch;
    FormulaShapes::Handle first, second;
    FormulaShapes::View view = shapes.view(c.first, c.first_origin, scratch, &first);
    EXPECT_EQ(view.tree ? layout_of(*view.tree) : "error", plain_parse(c.first));
    view = shapes.view(c.second, c.second_origin, scratch, &second);
    EXPECT_EQ(view.tree ? layout_of(*view.tree) : "error", plain_parse(c.second));
    // The same question asked the way a run asks it: the second formula's
    // key compared with the first one's shape while it is built.
    FormulaShapes run_shapes;
    const FormulaShapes::Handle run = run_shapes.shape_of(c.first, c.first_origin, scratch);
    const FormulaShapes::Handle next = run_shapes.shape_of(c.second, c.second_origin, scratch, run);
    switch (c.expect) {
      case Same:
        EXPECT_TRUE(first && second && first == second);
        EXPECT_TRUE(run && next == run);
        break;
      case Different:
        EXPECT_FALSE(first && second && first == second);
        EXPECT_FALSE(run && next == run);
        break;
      case Unshaped:
        EXPECT_FALSE(first || second);
        EXPECT_FALSE(run || next);
        break;
    }
  }
}

// Random formulas from pieces that border on references (anchors, exponents,
// names with digits, quoted texts, ranges, calls, spaces), placed near each
// other so that many share a shape: every one must answer as its text does,
// so no two formulas of different trees may ever share one.
TEST(FormulaShapes, RandomFormulasAnswerAsTheirTexts) {
  std::mt19937 rng(2612);
  auto pick = [&](std::size_t n) { return static_cast<std::size_t>(rng() % n); };
  const std::vector<std::string> pieces = {
      "A", "B", "$A", "$", "1", "2", "$1", "$2", "10", "E3", "1E3", ".5", ".", "+", "*", "-", "&", ":", ",", "(",
      ")", " ", "\"", "\"A1\"", "SUM(", "LOG10(", "AB1", "a2", "_", "TRUE", "X1Y", "0",
  };
  FormulaShapes shapes;
  FormulaShapes run_shapes;  // asked as a run asks: is it the last formula's shape?
  FormulaShapes::Handle last;
  ParseScratch scratch;
  for (int round = 0; round < 20000; ++round) {
    std::string formula;
    const std::size_t count = 1 + pick(7);
    for (std::size_t k = 0; k < count; ++k) formula += pieces[pick(pieces.size())];
    const CellAddress origin{static_cast<std::uint32_t>(pick(3)), static_cast<std::uint32_t>(pick(4))};
    const std::string want = plain_parse(formula);
    FormulaShapes::View view = shapes.view(formula, origin, scratch);
    ASSERT_EQ(view.tree ? layout_of(*view.tree) : "error", want) << formula << " at " << origin.col << "," << origin.row;
    last = last ? run_shapes.shape_of(formula, origin, scratch, last) : run_shapes.shape_of(formula, origin, scratch);
    if (!last) continue;
    view = run_shapes.view(last, formula, origin, scratch);
    ASSERT_EQ(view.tree ? layout_of(*view.tree) : "error", want)
        << formula << " at " << origin.col << "," << origin.row << ", keyed against the last shape";
  }
}

}  // namespace
}  // namespace cadrel
