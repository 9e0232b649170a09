#include "interchange/formats/sheet_names.h"

#include "interchange/formats/xml/xml_text.h"
#include "model/cell_address.h"
#include "model/unicode.h"

namespace cadrel {
namespace {

// Office suites read an apostrophe at either end of a sheet name as the
// quote around a name in a formula, and refuse it there.
void replace_edge_apostrophes(std::string& name) {
  if (!name.empty() && name.front() == '\'') name.front() = '_';
  if (!name.empty() && name.back() == '\'') name.back() = '_';
}

}  // namespace

std::string unique_file_sheet_name(std::string_view name, std::size_t max_chars, std::unordered_set<std::string>& used) {
  // A name is escaped where it is written, but XML has no escape for some
  // characters: those become U+FFFD.
  std::string clean = xml_safe_text(sanitize_sheet_name(name));
  if (clean.empty()) clean = "Sheet";
  std::string base(first_chars(clean, max_chars));
  replace_edge_apostrophes(base);
  std::string chosen = base;
  for (unsigned n = 2; used.count(to_lower(chosen)); ++n) {
    const std::string suffix = " (" + std::to_string(n) + ")";
    chosen = std::string(first_chars(base, max_chars > suffix.size() ? max_chars - suffix.size() : 0));
    replace_edge_apostrophes(chosen);
    chosen += suffix;
  }
  used.insert(to_lower(chosen));
  return chosen;
}

std::vector<std::string> file_sheet_names(const std::vector<SheetGrid>& grids, std::size_t max_chars) {
  std::vector<std::string> names;
  names.reserve(grids.size());
  std::unordered_set<std::string> used;
  for (const SheetGrid& grid : grids) names.push_back(unique_file_sheet_name(grid.name, max_chars, used));
  return names;
}

std::vector<RenamedSheet> renamed_sheets(const std::vector<SheetGrid>& grids, const std::vector<std::string>& names) {
  std::vector<RenamedSheet> renamed;
  for (std::size_t i = 0; i < grids.size() && i < names.size(); ++i) {
    if (grids[i].name != names[i]) renamed.push_back(RenamedSheet{grids[i].name, names[i]});
  }
  return renamed;
}

std::string renamed_sheets_text(const std::vector<RenamedSheet>& renamed) {
  if (renamed.empty()) return "";
  std::string text = "renamed " + std::to_string(renamed.size()) + (renamed.size() == 1 ? " sheet: " : " sheets: ");
  for (std::size_t i = 0; i < renamed.size(); ++i) {
    if (i > 0) text += ", ";
    text += "\"" + renamed[i].from + "\" as \"" + renamed[i].to + "\"";
  }
  return text;
}

}  // namespace cadrel
