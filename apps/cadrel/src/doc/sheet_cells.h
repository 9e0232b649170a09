// A sheet's cells in the document: the `cells` map of a sheet map, keyed by
// "column,row" (zero-based decimals, "2,6" for C7), each value a cell map
// with `raw` (the input as entered, a literal or a formula beginning with
// "=") and `fmt` (a number-format key text).
//
// Readers take the document by const reference, write nothing, and read
// forgivingly: a key that does not parse, a cell value that is not a map, a
// `raw` or `fmt` of another kind count as absent; keys are not checked
// against the grid. `SheetContents` is an owned copy that may go to a
// worker. Writers take a position and do nothing where no sheet map stands.
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "doc/document_values.h"
#include "model/cell_address.h"
#include "model/number_format.h"

namespace cadrel {

// One sheet as read: the stored name (empty when missing), the non-empty
// inputs and the formats other than General, keyed by (column, row).
struct SheetContents {
  std::string name;
  std::map<CellAddress, std::string> raw;
  std::map<CellAddress, NumberFormat> formats;
};

std::string cell_key(CellAddress at);
// "column,row" split at the first comma, each side an unsigned 32-bit decimal.
std::optional<CellAddress> parse_cell_key(std::string_view key);

// The sheet's `cells` map for reading; nothing when it is missing.
std::optional<crdt::ObjId> find_cells_map(const WorkbookDocument& doc, std::size_t position);
// The sheet's `cells` map for writing, put new when missing or not a map;
// nothing when there is no sheet map at the position.
std::optional<crdt::ObjId> sheet_cells_map(WorkbookDocument& doc, std::size_t position);

// Puts `raw` into the cell's map (made when missing). An empty input clears:
// a cell that keeps a `fmt` gets an empty `raw`, a cell without one loses its
// key, and a key that holds no cell map is left alone.
void write_cell_raw(WorkbookDocument& doc, std::size_t position, CellAddress at, std::string_view input);
// Puts the canonical key text of `format` ("general" included) as `fmt`.
void write_cell_format(WorkbookDocument& doc, std::size_t position, CellAddress at, NumberFormat format);

// The same two writes into a `cells` map already at hand, so that a batch
// looks the sheet up once.
void write_raw_in(WorkbookDocument& doc, const crdt::ObjId& cells, CellAddress at, std::string_view input);
void write_format_in(WorkbookDocument& doc, const crdt::ObjId& cells, CellAddress at, NumberFormat format);

// The same two writes through the writer of the cell's key in a batch over
// the `cells` map (`crdt::Document::write_keys`), which finds the cell's map
// once and adds a batch's new cells to the map at once.
void write_raw_by(const WorkbookDocument& doc, crdt::Document::KeyWriter& cell, std::string_view input);
void write_format_by(crdt::Document::KeyWriter& cell, NumberFormat format);

// The cell's `raw` text, empty when absent.
std::string read_cell_raw(const WorkbookDocument& doc, std::size_t position, CellAddress at);
// One cell of the `cells` map at hand, as `read_sheet_contents` reads it:
// its input (empty when none) and its format (General when none or
// unreadable); both empty and General for a key without a cell map.
struct CellContents {
  std::string raw;
  NumberFormat format = NumberFormat::general();
};
CellContents read_cell_in(const WorkbookDocument& doc, const crdt::ObjId& cells, std::string_view key,
                          Currency default_currency);

// One address of the `cells` map at hand, as the structural edits and sheet
// copies read it: what `read_sheet_contents` gives for it, and the cell map
// under the address's own key ("2,6", not "02,6") when that key's winner is
// one, with whether that map's `fmt` is the key text of `format`, so that a
// writer can reach the map and compare its format without a second lookup.
// Several keys may name one address ("2,6" and "02,6"); the first, in key
// order, with an input gives the input, and the first with a format other
// than General the format.
struct StoredCell {
  CellAddress at;
  std::string raw;
  NumberFormat format = NumberFormat::general();
  bool fmt_is_key_text = false;  // only for a format other than General
  std::optional<crdt::ObjId> map;
  bool has_content() const { return !raw.empty() || !format.is_general(); }
};
// Every address of `cells` that holds a readable cell map, in (column, row)
// order.
std::vector<StoredCell> read_stored_cells(const WorkbookDocument& doc, const crdt::ObjId& cells,
                                          Currency default_currency);

// Every readable cell of the sheet; format keys are read with
// `default_currency` for a currency without a code. Empty contents when no
// sheet map stands at the position.
SheetContents read_sheet_contents(const WorkbookDocument& doc, std::size_t position, Currency default_currency);

enum class GridLine : std::uint8_t { Row, Column };

// True when a readable cell on the row (or column) `index` holds an input or
// a format other than General; reads only the keys of the other cells.
bool line_holds_content(const WorkbookDocument& doc, std::size_t position, GridLine line, std::uint32_t index);

}  // namespace cadrel
