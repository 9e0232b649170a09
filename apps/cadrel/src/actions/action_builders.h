// Builders of the actions the application makes in many places: they copy
// the caller's values, turn number formats into their key texts, and make a
// fresh identity where the action creates a sheet, chart, comment or reply.
//
// Every text a builder copies into a record is repaired to valid UTF-8
// (ill-formed parts become U+FFFD), because typed, pasted and imported text
// enters the workbook here; records are therefore always valid UTF-8.
// None fails except chart_edit_action, which answers nothing for a malformed
// text; validation refuses what the values make invalid. Safe on any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "actions/action_records.h"
#include "actions/chart_kind.h"
#include "model/cell_address.h"
#include "model/number_format.h"

namespace cadrel {

// One cell's typed, pasted or imported input and its optional format (none
// when General): what every input path and the import hand to a builder.
struct CellInput {
  CellAddress cell;
  std::string text;
  std::optional<NumberFormat> format;
};

struct FormatInput {
  CellAddress cell;
  NumberFormat format;
};

// The format's key text, or nothing for no format.
std::optional<std::string> number_format_option_key(std::optional<NumberFormat> format);
// A CellWrite of one input, its text repaired and its format as a key.
CellWrite cell_write_from_input(CellInput input);

SetCell set_cell_action(std::uint64_t sheet, std::string_view sheet_id, CellAddress cell, std::string_view input,
                        std::optional<NumberFormat> format);
// One CellWrite per input, in the given order.
SetCells set_cells_action(std::uint64_t sheet, std::string_view sheet_id, std::vector<CellInput> inputs);
SetFormats set_formats_action(std::uint64_t sheet, std::string_view sheet_id, std::span<const FormatInput> inputs);

AddSheet add_sheet_action(std::string_view name);
RenameSheet rename_sheet_action(std::uint64_t sheet, std::string_view sheet_id, std::string_view name);
DuplicateSheet duplicate_sheet_action(std::uint64_t sheet, std::string_view sheet_id);
// The sheets carry their own fresh ids, made by the import.
ImportSheets import_cadrel_action(std::vector<ImportedSheet> sheets);

// Corners are stored as given.
PutChart put_chart_action(std::uint64_t sheet, std::string_view sheet_id, std::string_view title, ChartKind kind,
                          CellRange source);
// The chart editor's "title | type | range" text as a PutChart for an
// existing chart: three "|"-separated pieces, trimmed; the type read without
// regard to ASCII case; the range one address or two joined by ":", corners
// put in order. Nothing for any other text. No grid bound is applied here.
std::optional<PutChart> chart_edit_action(std::uint64_t sheet, std::string_view sheet_id, std::string_view chart_id,
                                          std::string_view text);

PutComment put_comment_action(std::uint64_t sheet, std::string_view sheet_id, CellRange anchor,
                              std::string_view author, std::string_view body);
ReplyComment reply_comment_action(std::uint64_t sheet, std::string_view sheet_id, std::string_view comment_id,
                                  std::string_view author, std::string_view body);
EditComment edit_comment_action(std::uint64_t sheet, std::string_view sheet_id, std::string_view comment_id,
                                std::string_view body);

}  // namespace cadrel
