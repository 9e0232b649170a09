// CadrelAction: the document-changing action, one variant per kind of edit,
// with its element records CellWrite, FormatWrite and ImportedSheet.
//
// Plain values that own their texts and lists. The order of the variants and
// of the fields inside each one is an external format (the JSON form writes
// fields in this order, the array form reads them in it, and the unknown-
// variant error lists the variants in it): append, never reorder. Texts are
// valid UTF-8 (builders repair outside text where it enters). Positions
// (`sheet`, `idx`, `at` of InsertSheet, `from`, `to`) are informative; a
// sheet is found by its identity `sheet_id`.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>
#include <vector>

#include "actions/record_fields.h"
#include "model/number_format.h"

namespace cadrel {

// One cell's input: text to store and optional canonical format key.
struct CellWrite {
  // Zero-based column, as the tests' "A1" giving 0 shows; together with row it identifies the
  // cell.
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  std::string raw;
  // Null means that the write sets no format key. When present, validation requires
  // format_key_is_valid to accept it.
  std::optional<std::string> fmt;

  // The record's name text, spelled like the type. Each fields() returns (name, member pointer)
  // pairs whose names equal the member names.
  static constexpr std::string_view kName = "CellWrite";
  static constexpr auto fields() {
    return std::tuple{field("col", &CellWrite::col), field("row", &CellWrite::row), field("raw", &CellWrite::raw),
                      field("fmt", &CellWrite::fmt)};
  }
};

// One cell's number format key.
struct FormatWrite {
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  // Not optional, unlike CellWrite::fmt: a format write always carries a key.
  std::string fmt;

  static constexpr std::string_view kName = "FormatWrite";
  static constexpr auto fields() {
    return std::tuple{field("col", &FormatWrite::col), field("row", &FormatWrite::row),
                      field("fmt", &FormatWrite::fmt)};
  }
};

// One sheet of an import, with the identity of the sheet to be created.
struct ImportedSheet {
  std::string name;
  // The identity the created sheet will have. The import supplies it, and import_cadrel_action
  // keeps it as given.
  std::string sheet_id;
  // Checked like the cells of SetCells when the import is validated only as far as its validation
  // uses validate_cell_writes.
  std::vector<CellWrite> cells;

  static constexpr std::string_view kName = "ImportedSheet";
  static constexpr auto fields() {
    return std::tuple{field("name", &ImportedSheet::name), field("sheet_id", &ImportedSheet::sheet_id),
                      field("cells", &ImportedSheet::cells)};
  }
};

struct ImportSheets {
  // Sheets in the order the import produced them; import_cadrel_action keeps that order.
  std::vector<ImportedSheet> sheets;

  static constexpr std::string_view kName = "ImportSheets";
  static constexpr auto fields() { return std::tuple{field("sheets", &ImportSheets::sheets)}; }
};

struct SetCell {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  // Repaired to valid UTF-8 by set_cell_action, and limited to kMaxCellInputBytes by
  // validate_cell_write.
  std::string raw;
  std::optional<std::string> fmt;

  static constexpr std::string_view kName = "SetCell";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &SetCell::sheet), field("sheet_id", &SetCell::sheet_id),
                      field("col", &SetCell::col),     field("row", &SetCell::row),
                      field("raw", &SetCell::raw),     field("fmt", &SetCell::fmt)};
  }
};

// Checked by validate_cell_write with an empty input, so its only limits are the grid, the key and
// the sheet.
struct SetFormat {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  std::string fmt;

  static constexpr std::string_view kName = "SetFormat";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &SetFormat::sheet), field("sheet_id", &SetFormat::sheet_id),
                      field("col", &SetFormat::col), field("row", &SetFormat::row), field("fmt", &SetFormat::fmt)};
  }
};

struct SetCells {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  // At most kMaxWritesPerAction writes, no cell twice, each inside the grid, all checked in list
  // order by validate_cell_writes.
  std::vector<CellWrite> cells;

  static constexpr std::string_view kName = "SetCells";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &SetCells::sheet), field("sheet_id", &SetCells::sheet_id),
                      field("cells", &SetCells::cells)};
  }
};

struct SetFormats {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  // Checked by validate_format_writes with the same count, grid and repeat rules as SetCells, but
  // with no input size.
  std::vector<FormatWrite> cells;

  static constexpr std::string_view kName = "SetFormats";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &SetFormats::sheet), field("sheet_id", &SetFormats::sheet_id),
                      field("cells", &SetFormats::cells)};
  }
};

struct AddSheet {
  std::string name;
  // Made by new_identity in add_sheet_action, so two AddSheet actions with the same name still
  // create distinct sheets.
  std::string new_sheet_id;

  static constexpr std::string_view kName = "AddSheet";
  static constexpr auto fields() {
    return std::tuple{field("name", &AddSheet::name), field("new_sheet_id", &AddSheet::new_sheet_id)};
  }
};

struct InsertSheet {
  std::uint64_t at = 0;
  // Optional neighbour identities beside the informative position `at`.
  std::optional<std::string> before_sheet_id;
  std::optional<std::string> after_sheet_id;
  std::string name;
  std::string new_sheet_id;

  static constexpr std::string_view kName = "InsertSheet";
  static constexpr auto fields() {
    return std::tuple{field("at", &InsertSheet::at), field("before_sheet_id", &InsertSheet::before_sheet_id),
                      field("after_sheet_id", &InsertSheet::after_sheet_id), field("name", &InsertSheet::name),
                      field("new_sheet_id", &InsertSheet::new_sheet_id)};
  }
};

struct DeleteSheet {
  std::uint64_t idx = 0;
  std::string sheet_id;

  static constexpr std::string_view kName = "DeleteSheet";
  static constexpr auto fields() {
    return std::tuple{field("idx", &DeleteSheet::idx), field("sheet_id", &DeleteSheet::sheet_id)};
  }
};

struct RenameSheet {
  std::uint64_t idx = 0;
  std::string sheet_id;
  std::string name;

  static constexpr std::string_view kName = "RenameSheet";
  static constexpr auto fields() {
    return std::tuple{field("idx", &RenameSheet::idx), field("sheet_id", &RenameSheet::sheet_id),
                      field("name", &RenameSheet::name)};
  }
};

struct MoveSheet {
  std::uint64_t from = 0;
  std::string sheet_id;
  std::uint64_t to = 0;
  // Like InsertSheet, the destination is given both as the informative `to` and as optional
  // neighbour identities.
  std::optional<std::string> before_sheet_id;
  std::optional<std::string> after_sheet_id;

  static constexpr std::string_view kName = "MoveSheet";
  static constexpr auto fields() {
    return std::tuple{field("from", &MoveSheet::from), field("sheet_id", &MoveSheet::sheet_id),
                      field("to", &MoveSheet::to), field("before_sheet_id", &MoveSheet::before_sheet_id),
                      field("after_sheet_id", &MoveSheet::after_sheet_id)};
  }
};

struct DuplicateSheet {
  std::uint64_t idx = 0;
  std::string sheet_id;
  // A fresh identity for the copy, made by duplicate_sheet_action; sheet_id names the source.
  std::string new_sheet_id;

  static constexpr std::string_view kName = "DuplicateSheet";
  static constexpr auto fields() {
    return std::tuple{field("idx", &DuplicateSheet::idx), field("sheet_id", &DuplicateSheet::sheet_id),
                      field("new_sheet_id", &DuplicateSheet::new_sheet_id)};
  }
};

struct SetSheetColor {
  std::uint64_t idx = 0;
  std::string sheet_id;
  std::optional<std::uint32_t> color;  // index into the tab palette

  static constexpr std::string_view kName = "SetSheetColor";
  static constexpr auto fields() {
    return std::tuple{field("idx", &SetSheetColor::idx), field("sheet_id", &SetSheetColor::sheet_id),
                      field("color", &SetSheetColor::color)};
  }
};

struct InsertRow {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  // Zero-based position of the row; the column actions below use the same u32 coordinate type as
  // CellWrite.
  std::uint32_t at = 0;

  static constexpr std::string_view kName = "InsertRow";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &InsertRow::sheet), field("sheet_id", &InsertRow::sheet_id),
                      field("at", &InsertRow::at)};
  }
};

struct DeleteRow {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  std::uint32_t at = 0;

  static constexpr std::string_view kName = "DeleteRow";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &DeleteRow::sheet), field("sheet_id", &DeleteRow::sheet_id),
                      field("at", &DeleteRow::at)};
  }
};

struct InsertColumn {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  std::uint32_t at = 0;

  static constexpr std::string_view kName = "InsertColumn";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &InsertColumn::sheet), field("sheet_id", &InsertColumn::sheet_id),
                      field("at", &InsertColumn::at)};
  }
};

struct DeleteColumn {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  std::uint32_t at = 0;

  static constexpr std::string_view kName = "DeleteColumn";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &DeleteColumn::sheet), field("sheet_id", &DeleteColumn::sheet_id),
                      field("at", &DeleteColumn::at)};
  }
};

struct SetDocSettings {
  // Each of the three settings is optional on its own.
  std::optional<Currency> currency;
  std::optional<DateFormat> date_format;
  std::optional<TimeFormat> time_format;

  static constexpr std::string_view kName = "SetDocSettings";
  static constexpr auto fields() {
    return std::tuple{field("currency", &SetDocSettings::currency),
                      field("date_format", &SetDocSettings::date_format),
                      field("time_format", &SetDocSettings::time_format)};
  }
};

struct PutChart {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  // A fresh identity from put_chart_action; chart_edit_action instead reuses the id of an existing
  // chart.
  std::string chart_id;
  std::string title;
  std::string kind;  // "line" or "column"; other texts are refused by validation
  // From put_chart_action the corners are stored as given, so c0 may exceed c1. chart_edit_action
  // always yields c0 <= c1 and r0 <= r1.
  std::uint32_t c0 = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c1 = 0;
  std::uint32_t r1 = 0;

  static constexpr std::string_view kName = "PutChart";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &PutChart::sheet), field("sheet_id", &PutChart::sheet_id),
                      field("chart_id", &PutChart::chart_id), field("title", &PutChart::title),
                      field("kind", &PutChart::kind), field("c0", &PutChart::c0), field("r0", &PutChart::r0),
                      field("c1", &PutChart::c1), field("r1", &PutChart::r1)};
  }
};

struct DeleteChart {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  std::string chart_id;

  static constexpr std::string_view kName = "DeleteChart";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &DeleteChart::sheet), field("sheet_id", &DeleteChart::sheet_id),
                      field("chart_id", &DeleteChart::chart_id)};
  }
};

struct PutComment {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  // Made by put_comment_action; the anchor corners c0..r1 are copied from its CellRange as given.
  std::string comment_id;
  std::uint32_t c0 = 0;
  std::uint32_t r0 = 0;
  std::uint32_t c1 = 0;
  std::uint32_t r1 = 0;
  std::string author;
  std::string body;

  static constexpr std::string_view kName = "PutComment";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &PutComment::sheet), field("sheet_id", &PutComment::sheet_id),
                      field("comment_id", &PutComment::comment_id), field("c0", &PutComment::c0),
                      field("r0", &PutComment::r0), field("c1", &PutComment::c1), field("r1", &PutComment::r1),
                      field("author", &PutComment::author), field("body", &PutComment::body)};
  }
};

struct ReplyComment {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  // The comment being replied to, copied by reply_comment_action; reply_id is the reply's own
  // fresh identity.
  std::string comment_id;
  std::string reply_id;
  std::string author;
  std::string body;

  static constexpr std::string_view kName = "ReplyComment";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &ReplyComment::sheet), field("sheet_id", &ReplyComment::sheet_id),
                      field("comment_id", &ReplyComment::comment_id), field("reply_id", &ReplyComment::reply_id),
                      field("author", &ReplyComment::author), field("body", &ReplyComment::body)};
  }
};

struct EditComment {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  std::string comment_id;
  // Only the body changes; author and anchor are not part of this record.
  std::string body;

  static constexpr std::string_view kName = "EditComment";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &EditComment::sheet), field("sheet_id", &EditComment::sheet_id),
                      field("comment_id", &EditComment::comment_id), field("body", &EditComment::body)};
  }
};

struct DeleteComment {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  std::string comment_id;

  static constexpr std::string_view kName = "DeleteComment";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &DeleteComment::sheet), field("sheet_id", &DeleteComment::sheet_id),
                      field("comment_id", &DeleteComment::comment_id)};
  }
};

struct SetCommentResolved {
  std::uint64_t sheet = 0;
  std::string sheet_id;
  std::string comment_id;
  // The state to set, not a toggle.
  bool resolved = false;

  static constexpr std::string_view kName = "SetCommentResolved";
  static constexpr auto fields() {
    return std::tuple{field("sheet", &SetCommentResolved::sheet), field("sheet_id", &SetCommentResolved::sheet_id),
                      field("comment_id", &SetCommentResolved::comment_id),
                      field("resolved", &SetCommentResolved::resolved)};
  }
};

using CadrelAction =
    std::variant<ImportSheets, SetCell, SetFormat, SetCells, SetFormats, AddSheet, InsertSheet, DeleteSheet,
                 RenameSheet, MoveSheet, DuplicateSheet, SetSheetColor, InsertRow, DeleteRow, InsertColumn,
                 DeleteColumn, SetDocSettings, PutChart, DeleteChart, PutComment, ReplyComment, EditComment,
                 DeleteComment, SetCommentResolved>;

// The literal 24 must match the make_index_sequence<24> below. Adding a variant means updating
// both, or the fold would skip the new record.
static_assert(std::variant_size_v<CadrelAction> == 24);
static_assert(kFieldTableComplete<CellWrite> && kFieldTableComplete<FormatWrite> &&
              kFieldTableComplete<ImportedSheet>);
// An immediately invoked templated lambda folds kFieldTableComplete over every alternative.
// Compilation stops if any action has a member missing from its fields() table.
static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
  return (kFieldTableComplete<std::variant_alternative_t<I, CadrelAction>> && ...);
}(std::make_index_sequence<24>{}), "every action field must be in its record's field table");

// The variant's name ("SetCell"), as its JSON key and history labels use it.
std::string_view action_variant_name(const CadrelAction& action);

}  // namespace cadrel
