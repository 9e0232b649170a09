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

// True when `key`, which parses as a cell key, is the one `cell_key` makes
// for its address: neither number has a leading zero.
bool is_canonical_cell_key(std::string_view key) {
  const std::size_t comma = key.find(',');
  const auto leading_zero = [](std::string_view digits) { return digits.size() > 1 && digits.front() == '0'; };
  return !leading_zero(key.substr(0, comma)) && !leading_zero(key.substr(comma + 1));
}

}  // namespace

std::string cell_key(CellAddress at) {
  // Two numbers of at most ten digits and the comma.
  char buffer[24];
  char* comma = std::to_chars(buffer, buffer + 10, at.col).ptr;
  *comma = ',';
  char* end = std::to_chars(comma + 1, buffer + sizeof buffer, at.row).ptr;
  return std::string(buffer, end);
}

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
  const std::optional<crdt::ObjId> cell = map_under(doc, cells, key);
  if (!cell) return;
  if (doc.get(*cell, kFormatKey)) {
    put_text(doc, *cell, kRawKey, "");
  } else {
    delete_key(doc, cells, key);
  }
}

void write_format_in(WorkbookDocument& doc, const crdt::ObjId& cells, CellAddress at, NumberFormat format) {
  put_text(doc, ensure_map_under(doc, cells, cell_key(at)), kFormatKey, format_key_text(format));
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
  // One walk over the entries of `cells` and of each cell map, rather than
  // a lookup by key for every cell and field. The map yields its keys in
  // byte order ("10,0" before "2,0"), so the cells are then put in address
  // order by sorting packed integer addresses, not texts; the key order
  // breaks ties between keys that name one address.
  std::vector<StoredCell> read;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order;
  read.reserve(doc.length(cells));
  order.reserve(doc.length(cells));
  doc.for_each_entry(cells, [&](std::string_view key, const crdt::Value& value) {
    const std::optional<CellAddress> address = parse_cell_key(key);
    const crdt::ObjectRef* cell = crdt::as_object(value);
    if (!address || !cell || cell->type != crdt::ObjType::Map) return;
    StoredCell& stored = read.emplace_back();
    stored.at = *address;
    const bool own_key = is_canonical_cell_key(key);
    if (own_key) stored.map = cell->id;
    doc.for_each_entry(cell->id, [&](std::string_view field, crdt::Value content) {
      std::string* text = std::get_if<std::string>(&content);
      if (!text) return;
      if (field == kRawKey) {
        stored.raw = std::move(*text);
      } else if (field == kFormatKey) {
        stored.format = parse_format_key(*text, default_currency);
        if (own_key) stored.stored_format = std::move(*text);
      }
    });
    order.emplace_back(std::uint64_t{address->col} << 32 | address->row, static_cast<std::uint32_t>(read.size() - 1));
  });
  std::sort(order.begin(), order.end());

  std::vector<StoredCell> cells_in_order;
  cells_in_order.reserve(read.size());
  for (const auto& [packed, at] : order) {
    StoredCell& next = read[at];
    if (cells_in_order.empty() || cells_in_order.back().at != next.at) {
      cells_in_order.push_back(std::move(next));
      continue;
    }
    // Another key naming the same address.
    StoredCell& first = cells_in_order.back();
    if (first.raw.empty()) first.raw = std::move(next.raw);
    if (first.format.is_general()) first.format = next.format;
    if (next.map) {
      first.map = next.map;
      first.stored_format = std::move(next.stored_format);
    }
  }
  return cells_in_order;
}

SheetContents read_sheet_contents(const WorkbookDocument& doc, std::size_t position, Currency default_currency) {
  SheetContents contents;
  const std::optional<crdt::ObjId> sheet = sheet_object(doc, position);
  if (!sheet) return contents;
  contents.name = text_or_empty(doc, *sheet, "name");
  const std::optional<crdt::ObjId> cells = map_under(doc, *sheet, kCellsKey);
  if (!cells) return contents;
  for (StoredCell& cell : read_stored_cells(doc, *cells, default_currency)) {
    if (!cell.raw.empty()) contents.raw.emplace_hint(contents.raw.end(), cell.at, std::move(cell.raw));
    if (!cell.format.is_general()) contents.formats.emplace_hint(contents.formats.end(), cell.at, cell.format);
  }
  return contents;
}

bool line_holds_content(const WorkbookDocument& doc, std::size_t position, GridLine line, std::uint32_t index) {
  const std::optional<crdt::ObjId> cells = find_cells_map(doc, position);
  if (!cells) return false;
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
