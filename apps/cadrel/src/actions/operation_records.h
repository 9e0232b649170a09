// CadrelOperation: a request that does something without changing the
// document itself (start an import or export, open the command palette, go
// to or reveal a cell or sheet).
//
// Plain values that own their texts; the order of the variants and fields is
// an external format (see action_records.h). The import and export variants
// carry an optional `path`: absent means the user picks the file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <variant>

#include "actions/record_fields.h"

namespace cadrel {

// The namespace operations are encoded under.
inline constexpr std::string_view kOperationNamespace = "cadrel.operation";

struct ImportCsv {
  std::optional<std::string> path;

  static constexpr std::string_view kName = "ImportCsv";
  static constexpr auto fields() { return std::tuple{field("path", &ImportCsv::path)}; }
};

struct ImportXlsx {
  std::optional<std::string> path;

  static constexpr std::string_view kName = "ImportXlsx";
  static constexpr auto fields() { return std::tuple{field("path", &ImportXlsx::path)}; }
};

struct ImportOds {
  std::optional<std::string> path;

  static constexpr std::string_view kName = "ImportOds";
  static constexpr auto fields() { return std::tuple{field("path", &ImportOds::path)}; }
};

struct ExportCsv {
  std::optional<std::string> path;

  static constexpr std::string_view kName = "ExportCsv";
  static constexpr auto fields() { return std::tuple{field("path", &ExportCsv::path)}; }
};

struct ExportXlsx {
  std::optional<std::string> path;

  static constexpr std::string_view kName = "ExportXlsx";
  static constexpr auto fields() { return std::tuple{field("path", &ExportXlsx::path)}; }
};

struct ExportOds {
  std::optional<std::string> path;

  static constexpr std::string_view kName = "ExportOds";
  static constexpr auto fields() { return std::tuple{field("path", &ExportOds::path)}; }
};

// The two variants without fields, written as their bare names.
struct OpenCommandPalette {
  static constexpr std::string_view kName = "OpenCommandPalette";
  static constexpr auto fields() { return std::tuple<>{}; }
};

struct GoToCell {
  std::string reference;  // A1 text as the user typed it

  static constexpr std::string_view kName = "GoToCell";
  static constexpr auto fields() { return std::tuple{field("reference", &GoToCell::reference)}; }
};

struct ToggleFormulaView {
  static constexpr std::string_view kName = "ToggleFormulaView";
  static constexpr auto fields() { return std::tuple<>{}; }
};

struct RevealSheet {
  std::string sheet_id;

  static constexpr std::string_view kName = "RevealSheet";
  static constexpr auto fields() { return std::tuple{field("sheet_id", &RevealSheet::sheet_id)}; }
};

struct RevealCell {
  std::string sheet_id;
  std::uint32_t col = 0;
  std::uint32_t row = 0;

  static constexpr std::string_view kName = "RevealCell";
  static constexpr auto fields() {
    return std::tuple{field("sheet_id", &RevealCell::sheet_id), field("col", &RevealCell::col),
                      field("row", &RevealCell::row)};
  }
};

using CadrelOperation = std::variant<ImportCsv, ImportXlsx, ImportOds, ExportCsv, ExportXlsx, ExportOds,
                                     OpenCommandPalette, GoToCell, ToggleFormulaView, RevealSheet, RevealCell>;

static_assert(std::variant_size_v<CadrelOperation> == 11);
static_assert([]<std::size_t... I>(std::index_sequence<I...>) {
  return (kFieldTableComplete<std::variant_alternative_t<I, CadrelOperation>> && ...);
}(std::make_index_sequence<11>{}), "every operation field must be in its record's field table");

std::string_view operation_variant_name(const CadrelOperation& operation);

}  // namespace cadrel
