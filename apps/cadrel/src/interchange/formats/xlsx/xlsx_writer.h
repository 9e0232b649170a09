// XLSX export: every grid as one worksheet of an Office Open XML workbook.
//
// Each cell becomes a formula with its cached result, a number, a boolean or
// a text, with a number-format code for its NumberFormat. libxlsxwriter
// writes the package, the styles and empty worksheets (in its constant-memory
// mode); the cells are then written into the worksheet parts by us
// (xlsx_sheet_data.h), so that every text keeps every character and every
// number reads back as the same double. Each worksheet's cells are built in
// memory for that pass. Runs on any thread; each call owns its workbook.
// Fails with libxlsxwriter's or libzip's error text.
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

// The worksheet name for `name`: each of [ ] : * ? / \ replaced by "_", what XML cannot hold by U+FFFD, "Sheet" when
// empty, at most 31 characters, made unique against `used` (lower-cased names) with " (2)",
// " (3)" and so on; the chosen name's lower-case form joins `used`.
std::string unique_xlsx_sheet_name(std::string_view name, std::unordered_set<std::string>& used);

}  // namespace cadrel
