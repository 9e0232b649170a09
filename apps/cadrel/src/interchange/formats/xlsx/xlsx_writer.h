// XLSX export: every grid as one worksheet of an Office Open XML workbook.
//
// Each cell becomes a formula with its cached result, a number, a boolean or
// a text, with a number-format code for its NumberFormat. The whole package
// (content types, relationships, workbook, styles, document properties and
// the worksheets) is written in one pass into one ZIP file (zip_output.h);
// each worksheet's XML is streamed into its part row by row
// (xlsx_sheet_data.h), so memory stays bounded by a piece of XML, not a
// sheet. Every text keeps every character and every number reads back as
// the same double. Every sheet name and cell is checked before the first
// byte is written. Runs on any thread; each call owns its file. Fails with
// a refusal naming the sheet or cell ("Data!B3: ...") or with the file
// system's error text; the caller removes a partly written file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/sheet_grid.h"
#include "model/number_format.h"
#include "runtime/base/result.h"

namespace cadrel {

[[nodiscard]] orvo::Expected<void, std::string> write_xlsx(const std::vector<SheetGrid>& grids, const std::string& path);

// The XLSX number-format code of a format; nothing for General, Boolean and Text.
std::optional<std::string_view> xlsx_number_format_code(NumberFormat format);

// The worksheet name for `name`: unique_file_sheet_name (sheet_names.h) of
// at most 31 characters.
std::string unique_xlsx_sheet_name(std::string_view name, std::unordered_set<std::string>& used);

// The worksheet names write_xlsx gives the grids, in order.
std::vector<std::string> xlsx_sheet_names(const std::vector<SheetGrid>& grids);

}  // namespace cadrel
