// The names sheets are written under: a name office suites refuse (one of
// [ ] : * ? / \, an apostrophe at either end, nothing at all, for XLSX more
// than 31 characters, or the name of an earlier sheet ignoring case) becomes
// the nearest name they accept, so that every sheet name this program holds
// exports; the export's message names each sheet so renamed.
//
// Pure functions, safe on any thread; none fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "model/sheet_grid.h"

namespace cadrel {

// The longest name an XLSX worksheet may have, in characters.
inline constexpr std::size_t kXlsxSheetNameChars = 31;

// The name for `name`: each forbidden character and an apostrophe at either
// end replaced by "_", what XML cannot hold by U+FFFD, "Sheet" when empty,
// at most `max_chars` characters, made unique against `used` (lower-cased
// names) with " (2)", " (3)" and so on; the chosen name's lower-case form
// joins `used`.
std::string unique_file_sheet_name(std::string_view name, std::size_t max_chars, std::unordered_set<std::string>& used);

// The names of the grids in order, each as unique_file_sheet_name gives it.
std::vector<std::string> file_sheet_names(const std::vector<SheetGrid>& grids, std::size_t max_chars);

struct RenamedSheet {
  std::string from;
  std::string to;
  friend bool operator==(const RenamedSheet&, const RenamedSheet&) = default;
};

// The sheets whose file name differs from their own, in order.
std::vector<RenamedSheet> renamed_sheets(const std::vector<SheetGrid>& grids, const std::vector<std::string>& names);

// "renamed 2 sheets: \"Dup\" as \"Dup (2)\", \"a/b\" as \"a_b\"", or "" when
// none was.
std::string renamed_sheets_text(const std::vector<RenamedSheet>& renamed);

}  // namespace cadrel
