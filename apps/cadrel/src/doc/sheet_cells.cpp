/*
 * Stores and reads a sheet's cells as a map from "column,row" text keys to per-cell maps that hold
 * `raw` and `fmt` texts. `cell_key` and `parse_cell_key` sit under every reader and writer. The
 * writers that take a position find or make the `cells` map and pass it to the `_in` writers,
 * while the `_by` writers act through a batch key writer. Readers skip keys that don't parse,
 * values that are not maps and fields of other kinds. Parsing accepts leading zeros, so several
 * keys can name one address; `sorted_map` and `read_stored_cells` let the first key in entry order
 * win.
 */
#include "doc/sheet_cells.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <utility>
#include <vector>

#include "doc/workbook_layout.h"

namespace cadrel {

namespace {

constexpr std::string_view kCellsKey = "cells";
constexpr std::string_view kRawKey = "raw";
constexpr std::string_view kFormatKey = "fmt";

// Adds up in 64 bits and checks the bound after every digit, so before each multiply the value is
// at most 2^32−1 and `value * 10 + 9` cannot wrap. Leading zeros add nothing, so "0000000007"
// reads as 7 whatever its length.
std::optional<std::uint32_t> parse_u32(std::string_view text) {
  // One pass over the digits (leading zeros allowed).
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    if (value > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

// Builds a sorted map from pairs in any order in linear time after one sort.
template <class T>
std::map<CellAddress, T> sorted_map(std::vector<std::pair<CellAddress, T>>& pairs) {
  // Stable, so pairs for one address keep their entry order. `emplace_hint` then inserts nothing
  // for a key already present, which leaves the first pair of each address in the map. Appending
  // at `end()` after the sort keeps each insertion amortized constant.
  std::stable_sort(pairs.begin(), pairs.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::map<CellAddress, T> out;
  for (auto& [address, value] : pairs) out.emplace_hint(out.end(), address, std::move(value));
  return out;
}

// True when `key`, which parses as a cell key, is the one `cell_key` makes
// for its address: neither number has a leading zero.
bool is_canonical_cell_key(std::string_view key) {
  // The caller guarantees a comma, so `comma + 1` is in range. A lone "0" is canonical, because
  // only a digit string longer than one that starts with '0' counts: "0,5" passes, while "00,5"
  // and "3,05" fail.
  const std::size_t comma = key.find(',');
  const auto leading_zero = [](std::string_view digits) { return digits.size() > 1 && digits.front() == '0'; };
  return !leading_zero(key.substr(0, comma)) && !leading_zero(key.substr(comma + 1));
}

}  // namespace

std::string cell_key(CellAddress at) {
  // Two numbers of at most ten digits and the comma.
  char buffer[24];
  // The column may take up to ten bytes, enough for 4294967295. The comma then lands at index 10
  // at most, and the row's ten digits end by index 21, inside the 24-byte buffer.
  char* comma = std::to_chars(buffer, buffer + 10, at.col).ptr;
  *comma = ',';
  char* end = std::to_chars(comma + 1, buffer + sizeof buffer, at.row).ptr;
  return std::string(buffer, end);
}

// Splits at the first comma only. "1,2,3" leaves "2,3" for the row, which fails on the second
// comma, and an empty side, as in ",1", fails in `parse_u32`.
std::optional<CellAddress> parse_cell_key(std::string_view key) {
  const std::size_t comma = key.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::optional<std::uint32_t> col = parse_u32(key.substr(0, comma));
  const std::optional<std::uint32_t> row = parse_u32(key.substr(comma + 1));
  if (!col || !row) return std::nullopt;
  return CellAddress{*col, *row};
}

std::optional<crdt::ObjId> find_cells_map(const WorkbookDocument& doc, std::size_t position) {
  const std::optional<crdt::ObjId> sheet = sheet_object(doc, position);
  if (!sheet) return std::nullopt;
  return map_under(doc, *sheet, kCellsKey);
}

// Unlike `find_cells_map`, this may write: `ensure_map_under` puts a new `cells` map under a sheet
// that has none, so even an empty-input write that changes nothing else can add that map.
std::optional<crdt::ObjId> sheet_cells_map(WorkbookDocument& doc, std::size_t position) {
  const std::optional<crdt::ObjId> sheet = sheet_object(doc, position);
  if (!sheet) return std::nullopt;
  return ensure_map_under(doc, *sheet, kCellsKey);
}

void write_raw_in(WorkbookDocument& doc, const crdt::ObjId& cells, CellAddress at, std::string_view input) {
  const std::string key = cell_key(at);
  if (!input.empty()) {
    put_text(doc, ensure_map_under(doc, cells, key), kRawKey, input);
    return;
  }
  // Clearing never makes a map: a missing cell, or a key whose value is not a map, returns with
  // nothing written.
  const std::optional<crdt::ObjId> cell = map_under(doc, cells, key);
  if (!cell) return;
  // A value of any kind under `fmt` keeps the cell, emptying its `raw` rather than dropping the
  // key so the format survives. With no `fmt` the whole key goes, and no empty cell map is left
  // behind.
  if (doc.get(*cell, kFormatKey)) {
    put_text(doc, *cell, kRawKey, "");
  } else {
    delete_key(doc, cells, key);
  }
}

void write_format_in(WorkbookDocument& doc, const crdt::ObjId& cells, CellAddress at, NumberFormat format) {
  // Writes even General, as the text "general", so a cell set to General keeps a map with an
  // explicit `fmt`.
  put_text(doc, ensure_map_under(doc, cells, cell_key(at)), kFormatKey, format_key_text(format));
}

void write_raw_by(const WorkbookDocument& doc, crdt::Document::KeyWriter& cell, std::string_view input) {
  if (!input.empty()) {
    cell.put(kRawKey, std::string(input));
    return;
  }
  // Follows the same rules as `write_raw_in`, but the writer answers the cell's existing map
  // itself, so no separate lookup under `cells` is needed.
  const std::optional<crdt::ObjId> map = cell.map();
  if (!map) return;
  if (doc.get(*map, kFormatKey)) {
    cell.put(kRawKey, std::string());
  } else {
    cell.remove();
  }
}

void write_format_by(crdt::Document::KeyWriter& cell, NumberFormat format) {
  cell.put(kFormatKey, format_key_text(format));
}

void write_cell_raw(WorkbookDocument& doc, std::size_t position, CellAddress at, std::string_view input) {
  if (const std::optional<crdt::ObjId> cells = sheet_cells_map(doc, position)) {
    write_raw_in(doc, *cells, at, input);
  }
}

void write_cell_format(WorkbookDocument& doc, std::size_t position, CellAddress at, NumberFormat format) {
  if (const std::optional<crdt::ObjId> cells = sheet_cells_map(doc, position)) {
    write_format_in(doc, *cells, at, format);
  }
}

std::string read_cell_raw(const WorkbookDocument& doc, std::size_t position, CellAddress at) {
  const std::optional<crdt::ObjId> cells = find_cells_map(doc, position);
  if (!cells) return {};
  const std::optional<crdt::ObjId> cell = map_under(doc, *cells, cell_key(at));
  // A missing `cells` map, cell or `raw` all read as an empty string.
  return cell ? text_or_empty(doc, *cell, kRawKey) : std::string();
}

CellContents read_cell_in(const WorkbookDocument& doc, const crdt::ObjId& cells, std::string_view key,
                          Currency default_currency) {
  CellContents contents;
  const std::optional<crdt::ObjId> cell = map_under(doc, cells, key);
  if (!cell) return contents;
  if (std::optional<std::string> text = text_under(doc, *cell, kRawKey)) contents.raw = std::move(*text);
  if (const std::optional<std::string> fmt = text_under(doc, *cell, kFormatKey))
    contents.format = parse_format_key(*fmt, default_currency);
  return contents;
}

std::vector<StoredCell> read_stored_cells(const WorkbookDocument& doc, const crdt::ObjId& cells,
                                          Currency default_currency) {
  // First where each cell map stands, in address order: the map yields its
  // keys in byte order ("10,0" before "2,0"), so they are sorted by packed
  // integer address, the key order breaking ties between keys that name one
  // address. Then each cell map is read, in that order, straight into its
  // place. Records stay small: a large sheet's read touches little memory.
  struct Found {
    // Column in the high 32 bits and row in the low, so ordering the integer orders by column,
    // then row: (1, 900) packs below (2, 0).
    std::uint64_t address;
    // Index in entry order; it breaks ties so that the first key of an address stays first.
    std::uint32_t sequence;
    bool own_key;
    crdt::ObjId map;
  };
  std::vector<Found> found;
  found.reserve(doc.length(cells));
  doc.for_each_entry(cells, [&](std::string_view key, const crdt::Value& value) {
    const std::optional<CellAddress> address = parse_cell_key(key);
    const crdt::ObjectRef* cell = crdt::as_object(value);
    if (!address || !cell || cell->type != crdt::ObjType::Map) return;
    found.push_back(Found{std::uint64_t{address->col} << 32 | address->row, static_cast<std::uint32_t>(found.size()),
                          is_canonical_cell_key(key), cell->id});
  });
  std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
    return a.address != b.address ? a.address < b.address : a.sequence < b.sequence;
  });

  std::vector<StoredCell> read;
  read.reserve(found.size());
  // The `fmt` text under the address's own key, while that address is read.
  std::optional<std::string> own_format;
  // Runs once all keys of an address are read. The flag is true only when the own key's `fmt` text
  // equals the canonical text of the merged format and that format is not General. The held text
  // is then dropped for the next address.
  const auto finish_address = [&] {
    StoredCell& cell = read.back();
    cell.fmt_is_key_text = own_format && !cell.format.is_general() && *own_format == format_key_text(cell.format);
    own_format.reset();
  };
  for (const Found& f : found) {
    const CellAddress at{static_cast<std::uint32_t>(f.address >> 32), static_cast<std::uint32_t>(f.address)};
    // `found` is sorted, so a new address starts a new record, and the previous record is finished
    // first.
    if (read.empty() || read.back().at != at) {
      if (!read.empty()) finish_address();
      read.emplace_back().at = at;
    }
    StoredCell& cell = read.back();
    // Only the canonical key's map is kept, so a writer reaches "2,6" and never "02,6". An address
    // known only by a non-canonical key has no map.
    if (f.own_key) cell.map = f.map;
    doc.for_each_entry(f.map, [&](std::string_view field, crdt::Value content) {
      std::string* text = std::get_if<std::string>(&content);
      if (!text) return;
      if (field == kRawKey) {
        // The first non-empty input wins, and an empty `raw` under an earlier key does not block a
        // later one. With "02,6" holding "a" and "2,6" holding "b", byte order puts "02,6" first,
        // so raw is "a" while `map` comes from "2,6".
        if (cell.raw.empty()) cell.raw = std::move(*text);
      } else if (field == kFormatKey) {
        if (cell.format.is_general()) cell.format = parse_format_key(*text, default_currency);
        // Kept even when the merged format came from another key, so `finish_address` can see that
        // the own text differs.
        if (f.own_key) own_format = std::move(*text);
      }
    });
  }
  if (!read.empty()) finish_address();
  return read;
}

SheetContents read_sheet_contents(const WorkbookDocument& doc, std::size_t position, Currency default_currency) {
  SheetContents contents;
  const std::optional<crdt::ObjId> sheet = sheet_object(doc, position);
  if (!sheet) return contents;
  // Read before `cells`, so a sheet that has a name but no `cells` map still gives its name.
  contents.name = text_or_empty(doc, *sheet, "name");
  const std::optional<crdt::ObjId> cells = map_under(doc, *sheet, kCellsKey);
  if (!cells) return contents;

  std::vector<std::pair<CellAddress, std::string>> raw;
  std::vector<std::pair<CellAddress, NumberFormat>> formats;
  // One walk over the entries of `cells` and of each cell map, rather than
  // a lookup by key for every cell and field.
  for (auto& [key, value] : doc.entries(*cells)) {
    const std::optional<CellAddress> address = parse_cell_key(key);
    const crdt::ObjectRef* cell = crdt::as_object(value);
    if (!address || !cell || cell->type != crdt::ObjType::Map) continue;
    for (auto& [field, content] : doc.entries(cell->id)) {
      std::string* text = std::get_if<std::string>(&content);
      if (!text) continue;
      if (field == kRawKey) {
        // Empty inputs and General formats are left out, so a cell with an empty `raw` and `fmt`
        // "general" appears in neither map.
        if (!text->empty()) raw.emplace_back(*address, std::move(*text));
      } else if (field == kFormatKey) {
        const NumberFormat format = parse_format_key(*text, default_currency);
        if (!format.is_general()) formats.emplace_back(*address, format);
      }
    }
  }
  // Pairs may repeat an address ("2,6" and "02,6"); `sorted_map` keeps the first of each.
  contents.raw = sorted_map(raw);
  contents.formats = sorted_map(formats);
  return contents;
}

bool line_holds_content(const WorkbookDocument& doc, std::size_t position, GridLine line, std::uint32_t index) {
  const std::optional<crdt::ObjId> cells = find_cells_map(doc, position);
  if (!cells) return false;
  // Parses every key but looks up and reads a cell map only for keys on the line; keys that fail
  // to parse are skipped.
  for (const std::string& key : doc.keys(*cells)) {
    const std::optional<CellAddress> address = parse_cell_key(key);
    if (!address || (line == GridLine::Row ? address->row : address->col) != index) continue;
    const std::optional<crdt::ObjId> cell = map_under(doc, *cells, key);
    if (!cell) continue;
    const std::optional<std::string> raw = text_under(doc, *cell, kRawKey);
    if (raw && !raw->empty()) return true;
    // Any currency serves: only General or not matters here.
    const std::optional<std::string> fmt = text_under(doc, *cell, kFormatKey);
    if (fmt && !parse_format_key(*fmt).is_general()) return true;
  }
  return false;
}

}  // namespace cadrel
