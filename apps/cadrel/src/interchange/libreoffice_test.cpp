// Interoperability with LibreOffice: files that passed through our import
// and export still compute in it. Skipped when LibreOffice (soffice) is not
// installed; it is no part of the build's setup.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formula/cell_maps.h"
#include "formula/sheet_snapshot.h"
#include "interchange/formats/csv/csv_format.h"
#include "interchange/formats/ods/ods_writer.h"
#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/test_files.h"
#include "interchange/formats/value_number.h"
#include "interchange/formats/xlsx/xlsx_writer.h"

namespace cadrel {
namespace {

bool have_soffice() { return std::system("command -v soffice >/dev/null 2>&1") == 0; }

class LibreOffice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_soffice()) GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    ASSERT_FALSE(dir.path().empty());
  }

  // The first sheet of each file as LibreOffice computes it, as CSV fields,
  // from one run (each start costs seconds); a profile of its own keeps it
  // apart from any other LibreOffice running.
  std::vector<CsvFields> computed(const std::vector<std::string>& files) {
    const std::string out = dir.file("csv");
    std::string command = "soffice -env:UserInstallation=file://" + dir.file("profile") +
                          " --headless --convert-to csv --outdir '" + out + "'";
    for (const std::string& file : files) command += " '" + file + "'";
    command += " >'" + dir.file("soffice.log") + "' 2>&1";
    std::vector<CsvFields> fields(files.size());
    if (std::system(command.c_str()) != 0) return fields;
    for (std::size_t i = 0; i < files.size(); ++i) {
      const std::string name = files[i].substr(files[i].rfind('/') + 1);
      fields[i] = parse_csv(test::read_file(out + "/" + name.substr(0, name.rfind('.')) + ".csv"));
    }
    return fields;
  }

  test::ScratchDir dir;
};

// The grids as this program holds them after an import: each cell's input,
// evaluated again.
std::vector<SheetGrid> imported_and_evaluated(const std::vector<SheetGrid>& read) {
  std::vector<SheetGrid> book;
  for (const SheetGrid& grid : read) {
    CellInputMap raw;
    CellFormatMap formats;
    for (const GridRow& row : grid.rows) {
      for (const PlacedCell& placed : row.cells) {
        raw.insert_or_assign(CellAddress{placed.column, row.index}, imported_cell_input(placed.cell));
        if (!placed.cell.format.is_general()) formats.insert_or_assign(CellAddress{placed.column, row.index}, placed.cell.format);
      }
    }
    book.push_back(evaluate_sheet_snapshot(grid.name, raw, formats));
  }
  return book;
}

// Functions this program does not know keep the spelling LibreOffice gave
// them: they show #NAME? here, and LibreOffice computes the source's values
// from our XLSX and ODS, whichever format they came from.
TEST_F(LibreOffice, ComputesFunctionsWeDoNotKnowFromOurExports) {
  const char* expected[] = {"5", "4", "1", "1", "11"};
  std::vector<std::string> files;
  std::vector<SheetGrid> books;
  for (const std::string source : {"xlsx", "ods"}) {
    const std::string path = std::string(INTERCHANGE_TESTDATA) + "/lo_functions." + source;
    auto read = source == "xlsx" ? read_xlsx(path) : read_ods(path);
    ASSERT_TRUE(read) << source << ": " << read.error();
    const std::vector<SheetGrid> book = imported_and_evaluated(*read);
    EXPECT_EQ(grid_cell_at(book[0], {0, 0})->value, "#NAME?") << source;
    for (const std::string target : {"xlsx", "ods"}) {
      files.push_back(dir.file(source + "-to-" + target + "." + target));
      ASSERT_TRUE(target == "xlsx" ? write_xlsx(book, files.back()) : write_ods(book, files.back()));
      books.push_back(book[0]);
    }
  }
  const std::vector<CsvFields> theirs = computed(files);
  for (std::size_t f = 0; f < files.size(); ++f) {
    ASSERT_FALSE(theirs[f].empty()) << files[f] << ": " << test::read_file(dir.file("soffice.log"));
    for (std::uint32_t r = 0; r < std::size(expected); ++r) {
      auto it = theirs[f].find({r, 0});
      ASSERT_NE(it, theirs[f].end()) << files[f] << " row " << r + 1;
      EXPECT_EQ(it->second, expected[r]) << files[f] << " row " << r + 1 << ": " << *grid_cell_at(books[f], {0, r})->formula;
    }
  }
}

// Every sheet name this program accepts exports under a name LibreOffice
// opens: the file converts, whatever its names.
TEST_F(LibreOffice, OpensOurFilesWhateverTheSheetNames) {
  std::vector<SheetGrid> grids;
  for (const char* name : {"Q4 \"Sales\" 'North'", "'quoted'", "a[b]", "a:b", "a*b?", "a/b\\c",
                           "12345678901234567890123456789012", "Dup", "dup", "\xF0\x9F\x93\x88", ""}) {
    grids.emplace_back().name = name;
    put_grid_cell(grids.back(), {0, 0}, GridCell{"7", std::nullopt, NumberFormat::general(), GridValueKind::Number, 7});
  }
  const std::vector<std::string> files = {dir.file("names.xlsx"), dir.file("names.ods")};
  ASSERT_TRUE(write_xlsx(grids, files[0]));
  ASSERT_TRUE(write_ods(grids, files[1]));
  const std::vector<CsvFields> theirs = computed(files);
  for (std::size_t f = 0; f < files.size(); ++f) {
    auto it = theirs[f].find({0, 0});
    ASSERT_NE(it, theirs[f].end()) << files[f] << ": " << test::read_file(dir.file("soffice.log"));
    EXPECT_EQ(it->second, "7") << files[f];
  }
}

}  // namespace
}  // namespace cadrel
