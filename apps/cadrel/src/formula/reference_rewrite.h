// Reference rewriting in formula text: the structural rewrite when a row or
// column is inserted or deleted, the offset of a copied formula, and the
// finder behind reference highlighting and the ODS formula export.
//
// Formulas are stored as text, so these walk the text rather than a tree:
// quoted texts are passed over, a run of "$", letters and digits is a
// candidate unless it follows "." or a digit or is followed by "(", and a
// candidate that is exactly [$]letters[$]digits is a reference. Positions are
// Unicode character indices. Pure functions, safe on any thread; none fails.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/cell_address.h"

namespace cadrel {

enum class StructuralEdit : std::uint8_t { DeleteRow, InsertRow, DeleteColumn, InsertColumn };

// The raw input with every reference moved for the edit at zero-based
// `index`; a reference to a deleted row or column becomes "#REF!". A text not
// beginning with "=" comes back unchanged.
std::string shift_formula_references(std::string_view raw, StructuralEdit edit, std::uint32_t index);
// One candidate rewritten for the edit, or nothing when it is no reference.
std::optional<std::string> rewrite_cell_reference(std::string_view candidate, StructuralEdit edit, std::uint32_t index);

// Nothing when the reference's row (column) is the deleted one; one less when
// it lies after it; unchanged otherwise.
std::optional<CellAddress> adjust_index_for_deleted_row(std::uint32_t deleted, CellAddress at);
std::optional<CellAddress> adjust_index_for_deleted_column(std::uint32_t deleted, CellAddress at);

// The raw input as copied `dcol` columns right and `drow` rows down (negative:
// left, up); anchored ("$") parts stay, others move and are clamped to the
// first column and row. Unchanged for a non-formula or a zero offset.
std::string offset_formula_references(std::string_view raw, std::int64_t dcol, std::int64_t drow);

struct FormulaReference {
  std::string text;        // normalised: "B2" or "A1:C4"
  std::uint32_t start = 0; // character index of its first character
  std::uint32_t end = 0;   // character index just past its last character
  std::uint32_t c0 = 0, r0 = 0, c1 = 0, r1 = 0;
  // Which of those carry a "$" anchor mark, each mark kept with the column
  // or row it was written on ("$B2:A1" anchors c1, the column B).
  bool c0_anchored = false, r0_anchored = false, c1_anchored = false, r1_anchored = false;
  friend bool operator==(const FormulaReference&, const FormulaReference&) = default;
};

std::vector<FormulaReference> find_formula_references(std::string_view formula);
// One colour slot per reference: equal texts share a slot, new texts take the next.
std::vector<std::uint32_t> reference_colour_slots(const std::vector<FormulaReference>& references);

}  // namespace cadrel
