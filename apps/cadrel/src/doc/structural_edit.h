// Inserting and deleting a whole row or column of one sheet: its cells move,
// every formula of the sheet has its references rewritten, and its charts
// and comment threads shift, shrink, collapse or go.
//
// The document changes only where the result differs: a cell whose key keeps
// the same input and format is not touched, a key that receives other
// content gets only the fields that changed, and a key left without content
// is deleted. So an edit costs about one operation per moved cell rather
// than a clear and a rewrite of each. Bounds that would leave the grid when
// a row (column) is inserted stay on its last row (column); validation has
// already refused an insertion that would push cells off the grid.
//
// The caller has found the sheet; nothing here fails. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "doc/document_values.h"
#include "formula/reference_rewrite.h"

namespace cadrel {

// The whole edit: cells, formulas, then charts and comments.
void apply_structural_edit(WorkbookDocument& doc, std::size_t position, StructuralEdit edit, std::uint32_t index);

// The chart and comment part of each edit.
void shift_annotations_for_row_insert(WorkbookDocument& doc, std::size_t position, std::uint32_t row);
void shift_annotations_for_row_delete(WorkbookDocument& doc, std::size_t position, std::uint32_t row);
void shift_annotations_for_column_insert(WorkbookDocument& doc, std::size_t position, std::uint32_t col);
void shift_annotations_for_column_delete(WorkbookDocument& doc, std::size_t position, std::uint32_t col);

}  // namespace cadrel
