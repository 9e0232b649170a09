/*
 * Checks the name each sheet gets when exported to XLSX and to ODS, where a name the format
 * refuses becomes the nearest accepted one and stays unique in the file. Both files are then
 * written and read back under those names. The test also checks the text that reports which sheets
 * were renamed. Each expected name depends on the rows before it, because uniqueness is judged
 * against the names already given out.
 */
#include "interchange/formats/sheet_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interchange/formats/ods/ods_writer.h"
#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/test_files.h"
#include "interchange/formats/test_sheets.h"
#include "interchange/formats/xlsx/xlsx_writer.h"

namespace cadrel {
namespace {

// One sheet name and the name each exporter gives it. For example, "a]b" becomes "a_b (2)" because
// "a[b" above it has already taken "a_b".
struct NameCase {
  const char* name;
  const char* xlsx;  // the name written, in order after the names above it
  // Unlike XLSX, ODS keeps names longer than 31 characters, and an apostrophe inside such a name,
  // as the rows of 32 characters show.
  const char* ods;
};

// Every name this program accepts exports: what office suites refuse
// becomes the nearest name they accept, unique in the file.
const NameCase kNames[] = {
    {"Q4 \"Sales\" 'North'", "Q4 \"Sales\" 'North_", "Q4 \"Sales\" 'North_"},
    {"'quoted'", "_quoted_", "_quoted_"},
    {"'", "_", "_"},
    {"a[b", "a_b", "a_b"},
    {"a]b", "a_b (2)", "a_b (2)"},
    {"a:b", "a_b (3)", "a_b (3)"},
    {"a*b", "a_b (4)", "a_b (4)"},
    {"a?b", "a_b (5)", "a_b (5)"},
    {"a/b", "a_b (6)", "a_b (6)"},
    {"a\\b", "a_b (7)", "a_b (7)"},
    {"1234567890123456789012345678901", "1234567890123456789012345678901", "1234567890123456789012345678901"},
    {"12345678901234567890123456789012", "123456789012345678901234567 (2)", "12345678901234567890123456789012"},
    {"123456789012345678901234567890'x", "123456789012345678901234567890_", "123456789012345678901234567890'x"},
    {"Dup", "Dup", "Dup"},
    {"dup", "dup (2)", "dup (2)"},
    {"DUP", "DUP (3)", "DUP (3)"},
    {"\xF0\x9F\x93\x88 Charts", "\xF0\x9F\x93\x88 Charts", "\xF0\x9F\x93\x88 Charts"},
    {"", "Sheet", "Sheet"},
};

// Builds one grid per case, in table order, so that the position of each name matches its expected
// names.
std::vector<SheetGrid> names_book() {
  std::vector<SheetGrid> grids;
  for (const NameCase& c : kNames) {
    grids.emplace_back().name = c.name;
    // A1 holds the original name as text, so a read-back sheet can be matched to its source
    // whatever it is called now.
    put_grid_cell(grids.back(), {0, 0}, GridCell{c.name, std::nullopt, NumberFormat::text()});
  }
  return grids;
}

TEST(SheetNames, EveryNameExportsUnderTheNearestNameTheFormatAllows) {
  const std::vector<SheetGrid> grids = names_book();
  const std::vector<std::string> xlsx = xlsx_sheet_names(grids);
  const std::vector<std::string> ods = ods_table_names(grids);
  // These size checks guard the indexing below.
  ASSERT_EQ(xlsx.size(), std::size(kNames));
  ASSERT_EQ(ods.size(), std::size(kNames));
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    EXPECT_EQ(xlsx[i], kNames[i].xlsx) << kNames[i].name;
    EXPECT_EQ(ods[i], kNames[i].ods) << kNames[i].name;
  }

  // Both files are written and read back under those names.
  test::ScratchDir dir;
  ASSERT_TRUE(write_xlsx(grids, dir.file("names.xlsx")));
  ASSERT_TRUE(write_ods(grids, dir.file("names.ods")));
  auto from_xlsx = read_xlsx(dir.file("names.xlsx"));
  auto from_ods = read_ods(dir.file("names.ods"));
  ASSERT_TRUE(from_xlsx) << from_xlsx.error();
  ASSERT_TRUE(from_ods) << from_ods.error();
  for (std::size_t i = 0; i < std::size(kNames); ++i) {
    // A reader returns each sheet under the name the writer gave it, not the original name.
    EXPECT_EQ((*from_xlsx)[i].name, xlsx[i]);
    EXPECT_EQ((*from_ods)[i].name, ods[i]);
    EXPECT_EQ(grid_cell_at((*from_xlsx)[i], {0, 0})->value, kNames[i].name);
  }
}

// The 46-letter name is cut to the 31 letters XLSX allows. "Dup" keeps its name, and "dup" gets
// "(2)" because names are compared without regard to case.
TEST(SheetNames, TheRenamedSheetsAreNamedInOrder) {
  std::vector<SheetGrid> grids(3);
  grids[0].name = "Dup";
  grids[1].name = "dup";
  grids[2].name = std::string(46, 'n');
  const std::vector<RenamedSheet> renamed = renamed_sheets(grids, xlsx_sheet_names(grids));
  ASSERT_EQ(renamed.size(), 2u);
  EXPECT_EQ(renamed_sheets_text(renamed),
            "renamed 2 sheets: \"dup\" as \"dup (2)\", \"" + std::string(46, 'n') + "\" as \"" + std::string(31, 'n') + "\"");
  // With a single rename the text says "sheet", not "sheets".
  EXPECT_EQ(renamed_sheets_text({RenamedSheet{"a/b", "a_b"}}), "renamed 1 sheet: \"a/b\" as \"a_b\"");
  // ODS has no length limit, so only the duplicate is renamed there.
  EXPECT_EQ(renamed_sheets_text(renamed_sheets(grids, ods_table_names(grids))), "renamed 1 sheet: \"dup\" as \"dup (2)\"");
  // With nothing renamed there is no text at all.
  EXPECT_EQ(renamed_sheets_text({}), "");
}

}  // namespace
}  // namespace cadrel
