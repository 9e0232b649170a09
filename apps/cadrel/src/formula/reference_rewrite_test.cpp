/*
 * Table-driven checks of the reference rewriting functions: structural shifts for inserted and
 * deleted rows and columns, offsets of copied formulas, the reference finder with its character
 * positions and anchor flags, and colour slot assignment. Each row pairs an input with the exact
 * expected text or fields. Failures stream the input formula so the failing row can be found. One
 * case runs a shifted formula through the sheet fixture's evaluator to show that a "#REF!" left by
 * a deletion shows an error when recalculated.
 */
#include "formula/reference_rewrite.h"

#include <gtest/gtest.h>

#include "formula/sheet_fixture.h"

namespace cadrel {
namespace {

// One structural-edit case: the text before, the edit, its zero-based row or column index, and the
// exact text expected after.
struct Shift {
  const char* before;
  StructuralEdit edit;
  std::uint32_t index;
  const char* after;
};

TEST(ReferenceRewrite, StructuralEdits) {
  // Worked case: in "=A1+A3+A4", deleting index 2 (row 3) turns A3 into "#REF!", moves A4 up to A3
  // and leaves A1. In "=A1:B5" only the corner on the deleted row becomes "#REF!". "=sum
  // (a1)+$b$01" deletes a row past every reference yet still comes back upper-cased with the
  // leading zero dropped. "A1B2" is not exactly letters then digits, so it is left alone.
  const Shift rows[] = {
      {"=A1+A3+A4", StructuralEdit::DeleteRow, 2, "=A1+#REF!+A3"},
      {"=SUM(A1:A10)", StructuralEdit::DeleteRow, 2, "=SUM(A1:A9)"},
      {"=A1:B5", StructuralEdit::DeleteRow, 4, "=A1:#REF!"},
      {"=\"A3\"&A3", StructuralEdit::DeleteRow, 2, "=\"A3\"&#REF!"},     // quoted text untouched
      {"5", StructuralEdit::DeleteRow, 0, "5"},
      {"A1", StructuralEdit::InsertRow, 0, "A1"},                       // not a formula
      {"=$A$5", StructuralEdit::DeleteRow, 1, "=$A$4"},                 // anchors do not stop a move
      {"=A1+B1+$C$1", StructuralEdit::InsertColumn, 1, "=A1+C1+$D$1"},
      {"=LOG10(B1)", StructuralEdit::InsertColumn, 1, "=LOG10(C1)"},    // LOG10 is a call, not a cell
      {"=1E5+A1", StructuralEdit::InsertRow, 0, "=1E5+A2"},             // E5 follows a digit
      {"=sum (a1)+$b$01", StructuralEdit::DeleteRow, 4, "=sum (A1)+$B$1"},
      {"=A1048576", StructuralEdit::InsertRow, 0, "=A1048577"},         // no grid bound
      {"=B2", StructuralEdit::DeleteColumn, 1, "=#REF!"},
      {"=C2+TRUE+A1B2+x", StructuralEdit::DeleteColumn, 0, "=B2+TRUE+A1B2+x"},
      {"=A0+A4294967296", StructuralEdit::InsertRow, 0, "=A0+A4294967296"},  // not rows
      {"=A4294967295", StructuralEdit::InsertRow, 0, "=A4294967295"},        // saturates
      {"=\u00e9+A1", StructuralEdit::InsertRow, 0, "=\u00e9+A2"},
      {"=\"open A1", StructuralEdit::InsertRow, 0, "=\"open A1"},
  };
  // The before text is streamed so a failing row names its input.
  for (const Shift& r : rows) EXPECT_EQ(shift_formula_references(r.before, r.edit, r.index), r.after) << r.before;
}

TEST(ReferenceRewrite, DeletedReferenceLeavesAFormulaThatShowsAnError) {
  // A3 is row index 2, so the deletion replaces the only reference. The fixture places the formula
  // in Z99, which this edit does not touch.
  std::string shifted = shift_formula_references("=A3*2", StructuralEdit::DeleteRow, 2);
  EXPECT_EQ(shifted, "=#REF!*2");
  EXPECT_EQ(testing::eval_formula(shifted), "#ERROR!");
}

// "=B5" with -3 and -10: column B (index 1) minus 3 and row index 4 minus 10 both clamp to zero,
// giving "=A1". A huge row offset stops at A4294967295, and INT64_MIN columns clamp to A.
TEST(ReferenceRewrite, Offsets) {
  struct Row {
    const char* before;
    std::int64_t dcol, drow;
    const char* after;
  } rows[] = {
      {"=A1+$B$2+C$3", 1, 1, "=B2+$B$2+D$3"},
      {"=$A1+A$1", 2, 2, "=$A3+C$1"},
      {"=A1", -1, -1, "=A1"},                 // clamped
      {"=B5", -3, -10, "=A1"},
      {"=SUM(A1:A3)", 0, 2, "=SUM(A3:A5)"},
      {"=a1", 0, 0, "=a1"},                   // zero offset: unchanged, not even normalised
      {"A1", 1, 1, "A1"},
      {"=XFD1", 1, 0, "=XFE1"},
      {"=A1", 0, INT64_MAX, "=A4294967295"},
      {"=A1", INT64_MIN, 0, "=A1"},
      {"=\"A1\"&A1", 0, 1, "=\"A1\"&A2"},
  };
  for (const Row& r : rows) EXPECT_EQ(offset_formula_references(r.before, r.dcol, r.drow), r.after) << r.before;
}

TEST(ReferenceRewrite, FindReferences) {
  // Start and end are character indices: "A1" spans 1 to 3, and "B2:C3" spans 6 to 11.
  auto refs = find_formula_references("=A1 + B2:C3");
  ASSERT_EQ(refs.size(), 2u);
  EXPECT_EQ(refs[0], (FormulaReference{"A1", 1, 3, 0, 0, 0, 0}));
  EXPECT_EQ(refs[1], (FormulaReference{"B2:C3", 6, 11, 1, 1, 2, 2}));

  // Spaces around ":" are allowed and stay inside the span (1 to 10). The corners are put in order
  // to "A1:B2", and the marks of "$a$1" move with it into c0 and r0.
  auto reversed = find_formula_references("=b2 : $a$1");
  ASSERT_EQ(reversed.size(), 1u);
  EXPECT_EQ(reversed[0], (FormulaReference{"A1:B2", 1, 10, 0, 0, 1, 1, true, true, false, false}));

  EXPECT_EQ(find_formula_references("=SUM(A1)").size(), 1u);
  EXPECT_TRUE(find_formula_references("=\"B2\"").empty());
  // The second corner "foo" is no reference, so only "A1" is found.
  auto foo = find_formula_references("=A1:foo");
  ASSERT_EQ(foo.size(), 1u);
  EXPECT_EQ(foo[0].text, "A1");
  // Positions count characters, not bytes.
  auto wide = find_formula_references("=\"\u00e9\u00e9\"&C4");
  ASSERT_EQ(wide.size(), 1u);
  EXPECT_EQ(wide[0].start, 6u);
}

// Anchor marks follow the column or row they were written on when the
// corners are put in order.
TEST(ReferenceRewrite, FoundReferencesKeepTheirAnchors) {
  // In "=B$1:$A2" the columns swap, so A's mark becomes c0. The rows are already in order, so row
  // 1's mark stays on r0.
  struct Row {
    const char* formula;
    bool c0, r0, c1, r1;
  } rows[] = {
      {"=A1", false, false, false, false},
      {"=$A$1", true, true, true, true},
      {"=A$1", false, true, false, true},
      {"=$A1:B$2", true, false, false, true},
      {"=$B2:A$1", false, true, true, false},  // both corners swap
      {"=B$1:$A2", true, true, false, false},  // the column swaps, the row does not
      {"=$A1:$A2", true, false, true, false},
  };
  for (const Row& r : rows) {
    auto refs = find_formula_references(r.formula);
    // Exactly one reference is required before refs[0] is read.
    ASSERT_EQ(refs.size(), 1u) << r.formula;
    EXPECT_EQ(refs[0].c0_anchored, r.c0) << r.formula;
    EXPECT_EQ(refs[0].r0_anchored, r.r0) << r.formula;
    EXPECT_EQ(refs[0].c1_anchored, r.c1) << r.formula;
    EXPECT_EQ(refs[0].r1_anchored, r.r1) << r.formula;
  }
}

TEST(ReferenceRewrite, ColourSlots) {
  // "$A$1" normalises to the text "A1" and shares slot 0 with it. "B2:A1" normalises to "A1:B2"
  // and shares slot 2.
  auto refs = find_formula_references("=A1+B1+$A$1+A1:B2+B2:A1");
  EXPECT_EQ(reference_colour_slots(refs), (std::vector<std::uint32_t>{0, 1, 0, 2, 2}));
}

}  // namespace
}  // namespace cadrel
