// Formulas that other spreadsheet programs wrote (testdata/README.md),
// imported as the application imports them, compute what they computed
// where they were written.
#include <gtest/gtest.h>

#include <string>

#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/import_conversion.h"
#include "interchange/interop_fixture.h"
#include "model/cell_address.h"

namespace cadrel {
namespace {

// LibreOffice writes the formulas as typed; Gnumeric spells out their
// parentheses. Both come in as the same formulas, computing the same values
// as there, and the anchored references stay anchored.
TEST(PeerFormulas, SignsPowersAndAnchorsMeanWhatTheirFileMeant) {
  struct Cell {
    const char* a1;
    const char* formula;
    const char* value;
  };
  const Cell cells[] = {
      {"A1", "=(-2)^2", "4"},
      {"A2", "=(2^3)^2", "64"},
      {"A3", "=(-B1)^2", "9"},
      {"A4", "=$B$1*2+SUM(B$1:$B1)", "9"},
  };
  for (const char* file : {"libreoffice_powers.ods", "libreoffice_powers.xlsx", "gnumeric_powers.ods",
                           "gnumeric_powers.xlsx"}) {
    const std::string path = std::string(INTERCHANGE_TESTDATA) + "/" + file;
    const std::string_view ext = std::string_view(file).substr(std::string_view(file).rfind('.') + 1);
    auto read = ext == "ods" ? read_ods(path) : read_xlsx(path);
    ASSERT_TRUE(read) << file << ": " << read.error();
    auto sheets = convert_imported_sheets(*read, Currency::USD);
    ASSERT_TRUE(sheets) << file << ": " << sheets.error();
    ASSERT_EQ(sheets->size(), 1u) << file;
    const SheetGrid evaluated = test::evaluate_imported_sheet((*sheets)[0]);
    for (const Cell& c : cells) {
      const GridCell* cell = grid_cell_at(evaluated, *parse_cell_address(c.a1));
      ASSERT_NE(cell, nullptr) << file << " " << c.a1;
      EXPECT_EQ(cell->formula, c.formula) << file << " " << c.a1;
      EXPECT_EQ(cell->value, c.value) << file << " " << c.a1;
    }
  }
}

}  // namespace
}  // namespace cadrel
