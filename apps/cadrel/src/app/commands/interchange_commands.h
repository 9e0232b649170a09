// The import and export commands, each once: its command, the operation
// record it dispatches, the direction and format of its job, its File menu
// label and its palette and workbook resource entry. The command table makes
// their entries from these rows; the request an operation starts, the check
// that an action writes a file, the workbook resource's actions and the File
// menu read them too. A new format is a row here and its operation record.
//
// Constant data, readable from any thread; nothing fails. Checks at compile
// time keep every import and export record in exactly one row, and no other.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "actions/operation_records.h"
#include "app/commands/command_table.h"
#include "interchange/interchange_job.h"

namespace cadrel {

struct InterchangeCommand {
  CommandId id;
  std::size_t operation;  // the CadrelOperation alternative it dispatches
  InterchangeDirection direction;
  InterchangeFormat format;
  std::string_view label;  // as the File menu draws it
  std::string_view resource_id;
  std::string_view resource_label;
  // The operation for `path`; absent lets the user pick the file.
  CadrelOperation (*make)(std::optional<std::string> path);
};

namespace interchange_rows {

template <typename Record, std::size_t I = 0>
consteval std::size_t operation_index() {
  if constexpr (std::is_same_v<std::variant_alternative_t<I, CadrelOperation>, Record>) return I;
  else return operation_index<Record, I + 1>();
}

template <typename Record>
CadrelOperation with_path(std::optional<std::string> path) {
  static_assert(std::is_same_v<decltype(Record::path), std::optional<std::string>>,
                "an import or export record carries an optional path");
  return Record{std::move(path)};
}

template <typename Record>
constexpr InterchangeCommand row(CommandId id, InterchangeDirection direction, InterchangeFormat format,
                                 std::string_view label, std::string_view resource_id,
                                 std::string_view resource_label) {
  return InterchangeCommand{id,    operation_index<Record>(), direction,      format,
                            label, resource_id,               resource_label, with_path<Record>};
}

using enum InterchangeDirection;
using enum InterchangeFormat;

}  // namespace interchange_rows

// In the order of CommandId, which is the File menu's order; the rows' ids
// follow each other there.
inline constexpr std::array kInterchangeCommands = {
    // command, record, direction, format, menu label, resource id and label
    interchange_rows::row<ImportCsv>(CommandId::ImportCsv, interchange_rows::Import, interchange_rows::Csv,
                                     "Import CSV", "import-csv", "Import CSV"),
    interchange_rows::row<ExportCsv>(CommandId::ExportCsv, interchange_rows::Export, interchange_rows::Csv,
                                     "Export CSV", "export-csv", "Export CSV"),
    interchange_rows::row<ImportXlsx>(CommandId::ImportXlsx, interchange_rows::Import, interchange_rows::Xlsx,
                                      "Import Excel (.xlsx)", "import-xlsx", "Import Excel workbook"),
    interchange_rows::row<ExportXlsx>(CommandId::ExportXlsx, interchange_rows::Export, interchange_rows::Xlsx,
                                      "Export Excel (.xlsx)", "export-xlsx", "Export Excel workbook"),
    interchange_rows::row<ImportOds>(CommandId::ImportOds, interchange_rows::Import, interchange_rows::Ods,
                                     "Import Calc (.ods)", "import-ods", "Import OpenDocument spreadsheet"),
    interchange_rows::row<ExportOds>(CommandId::ExportOds, interchange_rows::Export, interchange_rows::Ods,
                                     "Export Calc (.ods)", "export-ods", "Export OpenDocument spreadsheet"),
};

// The row of command `id`; none for a command that is no import or export.
constexpr const InterchangeCommand* interchange_command(CommandId id) {
  for (const InterchangeCommand& command : kInterchangeCommands)
    if (command.id == id) return &command;
  return nullptr;
}

// The row dispatching the CadrelOperation alternative `operation` (its
// index()); none for an operation that is no import or export.
constexpr const InterchangeCommand* interchange_command_of(std::size_t operation) {
  for (const InterchangeCommand& command : kInterchangeCommands)
    if (command.operation == operation) return &command;
  return nullptr;
}

namespace interchange_rows {

// An operation record imports or exports exactly when its name says so.
template <std::size_t I>
consteval bool names_its_row() {
  using Record = std::variant_alternative_t<I, CadrelOperation>;
  constexpr std::string_view name = Record::kName;
  std::size_t rows = 0;
  for (const InterchangeCommand& command : kInterchangeCommands)
    if (command.operation == I) ++rows;
  if (name.starts_with("Import")) return rows == 1 && interchange_command_of(I)->direction == Import;
  if (name.starts_with("Export")) return rows == 1 && interchange_command_of(I)->direction == Export;
  return rows == 0;
}

consteval bool ids_follow_each_other() {
  for (std::size_t i = 1; i < kInterchangeCommands.size(); ++i)
    if (static_cast<std::size_t>(kInterchangeCommands[i].id) != static_cast<std::size_t>(kInterchangeCommands[0].id) + i)
      return false;
  return true;
}

}  // namespace interchange_rows

static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
  return (interchange_rows::names_its_row<I>() && ...);
}(std::make_index_sequence<std::variant_size_v<CadrelOperation>>{}),
              "every import and export record has exactly one interchange row, and no other record has one");
static_assert(interchange_rows::ids_follow_each_other(), "the interchange rows follow CommandId's order");

}  // namespace cadrel
