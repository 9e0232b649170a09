// Interoperability with another spreadsheet program: Gnumeric's ssconvert
// reads what we write and writes what we read. Skipped when ssconvert is
// missing (scripts/setup installs it).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <set>

#include "interchange/formats/csv/csv_format.h"
#include "interchange/import_conversion.h"
#include "interchange/formats/test_sheets.h"
#include "interchange/interop_fixture.h"
#include "interchange/formats/ods/ods_writer.h"
#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/test_files.h"
#include "interchange/formats/zip/test_zip.h"
#include "interchange/formats/value_number.h"
#include "interchange/formats/xlsx/xlsx_writer.h"
#include "model/cell_address.h"
#include "model/date_time_text.h"
#include "model/typed_input.h"
#include "model/unicode.h"

namespace cadrel {
namespace {

bool have_ssconvert() { return std::system("command -v ssconvert >/dev/null 2>&1") == 0; }

// Runs ssconvert; its chatter goes to a log beside the output.
bool ssconvert(const std::string& from, const std::string& to, const std::string& options = "") {
  const std::string command = "ssconvert " + options + " '" + from + "' '" + to + "' >'" + to + ".log' 2>&1";
  return std::system(command.c_str()) == 0;
}

// The number a field reads back as: our CSV writes dates and times as ISO
// text ("2024-01-01", "12:00:00"), ssconvert's raw CSV as serials.
std::optional<double> field_number(const std::string& field) {
  if (auto n = finite_value_number(field)) return n;
  TypedInput typed = parse_typed_input(field, Currency::USD);
  if (typed.number_format.kind == FormatKind::Text) {
    if (auto date_time = parse_date_time_input(field)) typed = *date_time;
  }
  if (typed.number_format.kind != FormatKind::Date && typed.number_format.kind != FormatKind::Time) return std::nullopt;
  return parse_number_text(typed.raw);
}

// Values are equal when their texts are, or when both are numbers within a
// rounding of each other (one writer prints 15 digits, another 17).
bool same_value(const std::string& a, const std::string& b) {
  if (a == b) return true;
  auto x = field_number(a), y = field_number(b);
  return x && y && std::fabs(*x - *y) <= 1e-9 * std::max(1.0, std::fabs(*x));
}

void expect_same_fields(const CsvFields& ours, const CsvFields& theirs, const std::string& what) {
  for (const auto& [at, value] : ours) {
    auto it = theirs.find(at);
    const std::string other = it == theirs.end() ? "" : it->second;
    EXPECT_TRUE(same_value(value, other)) << what << " row " << at.first + 1 << " column " << at.second + 1
                                          << ": ours \"" << value << "\", ssconvert \"" << other << "\"";
  }
  for (const auto& [at, value] : theirs) {
    EXPECT_TRUE(ours.count(at)) << what << " has an extra \"" << value << "\" at row " << at.first + 1;
  }
}

class Interop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_ssconvert()) GTEST_SKIP() << "ssconvert (Debian package gnumeric) is not installed; scripts/setup installs it";
    ASSERT_FALSE(dir.path().empty());
  }
  test::ScratchDir dir;
  std::vector<SheetGrid> grids = test::interop_workbook();
};

TEST_F(Interop, SsconvertReadsOurXlsxAndOdsAsOurCsv) {
  ASSERT_TRUE(write_xlsx(grids, dir.file("book.xlsx")));
  ASSERT_TRUE(write_ods(grids, dir.file("book.ods")));
  EXPECT_EQ(test::first_malformed_xml_part(test::read_file(dir.file("book.xlsx"))), "");
  EXPECT_EQ(test::first_malformed_xml_part(test::read_file(dir.file("book.ods"))), "");
  const std::string ours = write_csv(grids[0]).value();
  for (const std::string ext : {"xlsx", "ods"}) {
    // Gnumeric computes every formula itself (--recalc) rather than trusting
    // our cached results, so a formula it cannot read shows as a difference.
    // Raw values, so that formats do not change the text; the first sheet.
    const std::string csv = dir.file(ext + ".csv");
    ASSERT_TRUE(ssconvert(dir.file("book." + ext), csv,
                          "--recalc -T Gnumeric_stf:stf_assistant -O 'format=raw sheet=Fixture'"))
        << test::read_file(csv + ".log");
    const std::string theirs = test::read_file(csv);
    ASSERT_FALSE(theirs.empty()) << test::read_file(csv + ".log");
    expect_same_fields(parse_csv(ours), parse_csv(theirs), ext);
    EXPECT_THAT(test::read_file(csv + ".log"), ::testing::Not(::testing::HasSubstr("rror"))) << ext;
  }
}

// Office suites read a sign before a power, and a chain of powers, otherwise
// than we do: our exports spell out the parentheses, so Gnumeric, computing
// every formula itself, finds our values. Anchored references stay anchored
// through ODS.
TEST_F(Interop, SsconvertComputesOurSignsAndPowers) {
  CellInputMap raw;
  raw.insert_or_assign(CellAddress{1, 0}, "3");
  const std::pair<const char*, const char*> rows[] = {
      {"=-2^2", "-4"}, {"=2^3^2", "512"}, {"=-B1^2", "-9"}, {"=2^-1", "0.5"}, {"=$B$1*2+SUM(B$1:$B1)", "9"}};
  std::uint32_t r = 0;
  for (const auto& [formula, value] : rows) raw.insert_or_assign(CellAddress{0, r++}, formula);
  const std::vector<SheetGrid> book = {evaluate_sheet_snapshot("Powers", raw, CellFormatMap{})};
  ASSERT_TRUE(write_xlsx(book, dir.file("powers.xlsx")));
  ASSERT_TRUE(write_ods(book, dir.file("powers.ods")));
  for (const std::string ext : {"xlsx", "ods"}) {
    const std::string csv = dir.file("powers-" + ext + ".csv");
    ASSERT_TRUE(ssconvert(dir.file("powers." + ext), csv, "--recalc -T Gnumeric_stf:stf_assistant -O 'format=raw'"))
        << test::read_file(csv + ".log");
    const CsvFields theirs = parse_csv(test::read_file(csv));
    r = 0;
    for (const auto& [formula, value] : rows) {
      EXPECT_EQ(grid_cell_at(book[0], {0, r})->value, value) << formula;  // ours
      auto it = theirs.find({r++, 0});
      ASSERT_NE(it, theirs.end()) << ext << " " << formula;
      EXPECT_EQ(it->second, value) << ext << " " << formula;
    }
  }
}

// Gnumeric reads our CSV as the numbers we wrote, to the last bit, and our
// dates, times and date-times as the same serials (to the second we write).
TEST_F(Interop, SsconvertReadsOurCsvNumbersExactly) {
  const SheetGrid sheet = test::exact_values_sheet();
  const std::string ours = dir.file("exact.csv");
  test::write_file(ours, write_csv(sheet).value());
  const std::string csv = dir.file("theirs.csv");
  ASSERT_TRUE(ssconvert(ours, csv, "-T Gnumeric_stf:stf_assistant -O 'format=raw'")) << test::read_file(csv + ".log");
  const CsvFields theirs = parse_csv(test::read_file(csv));
  const CsvFields written = parse_csv(test::read_file(ours));
  for (const GridRow& row : sheet.rows) {
    const GridCell& cell = row.cells.at(0).cell;
    // Gnumeric counts a 1900-02-29, as Excel does, so its serials of earlier
    // days differ from ours, and it reads the year 1 as text.
    if (cell.format.kind == FormatKind::Date && cell.number < 61) continue;
    auto it = theirs.find({row.index, 0});
    ASSERT_NE(it, theirs.end()) << "row " << row.index + 1;
    const std::optional<double> number = finite_value_number(it->second);
    ASSERT_TRUE(number) << "ours \"" << written.at({row.index, 0}) << "\", ssconvert \"" << it->second << "\"";
    const bool date_or_time = cell.format.kind == FormatKind::Date || cell.format.kind == FormatKind::Time;
    if (date_or_time) {
      EXPECT_NEAR(*number, cell.number, 0.5 / 86400) << written.at({row.index, 0}) << " read as " << it->second;
    } else {
      EXPECT_EQ(*number, cell.number) << written.at({row.index, 0}) << " read as " << it->second;  // -0 reads as 0
    }
  }
}

// What ssconvert writes from our file reads back as the grids we wrote.
TEST_F(Interop, WeReadWhatSsconvertWrites) {
  ASSERT_TRUE(write_ods(grids, dir.file("ours.ods")));
  ASSERT_TRUE(write_xlsx(grids, dir.file("ours.xlsx")));
  ASSERT_TRUE(ssconvert(dir.file("ours.ods"), dir.file("theirs.xlsx"))) << test::read_file(dir.file("theirs.xlsx.log"));
  ASSERT_TRUE(ssconvert(dir.file("ours.xlsx"), dir.file("theirs.ods"))) << test::read_file(dir.file("theirs.ods.log"));
  for (const std::string ext : {"xlsx", "ods"}) {
    auto read = ext == "xlsx" ? read_xlsx(dir.file("theirs.xlsx")) : read_ods(dir.file("theirs.ods"));
    ASSERT_TRUE(read) << ext << ": " << read.error();
    ASSERT_EQ(read->size(), 2u) << ext;
    EXPECT_EQ((*read)[0].name, "Fixture");
    EXPECT_EQ((*read)[1].name, "Second sheet");
    for (std::size_t s = 0; s < 2; ++s) {
      const SheetGrid& want = grids[s];
      const SheetGrid& got = (*read)[s];
      for (const GridRow& row : want.rows) {
        for (const PlacedCell& placed : row.cells) {
          const GridCell* cell = grid_cell_at(got, {placed.column, row.index});
          ASSERT_NE(cell, nullptr) << ext << " " << placed.cell.value;
          EXPECT_TRUE(same_value(placed.cell.value, cell->value))
              << ext << " " << row.index + 1 << ":" << placed.column + 1 << " ours \"" << placed.cell.value
              << "\" read \"" << cell->value << "\"";
          EXPECT_EQ(placed.cell.formula.has_value(), cell->formula.has_value()) << ext << " " << cell->value;
        }
      }
    }
  }
}

// The awkward cells (control characters, NUL, U+FFFF, 17-digit numbers):
// ssconvert reads what we write without complaint, the cells after a cached
// control character are all there (office suites once showed only the first
// cell), and what it writes from that reads back with the same names,
// numbers and plain texts. Gnumeric neither decodes nor writes the
// "_xHHHH_" escapes of XLSX texts, so texts that need one are only checked
// to be present.
TEST_F(Interop, AwkwardCellsSurviveARoundTripThroughSsconvert) {
  const SheetGrid sheet = test::awkward_sheet();
  ASSERT_TRUE(write_xlsx({sheet}, dir.file("awkward.xlsx")));
  ASSERT_TRUE(write_ods({sheet}, dir.file("awkward.ods")));
  for (const char* name : {"awkward.xlsx", "awkward.ods"}) {
    EXPECT_EQ(test::first_malformed_xml_part(test::read_file(dir.file(name))), "") << name;
  }
  const std::set<std::string> plain = {"keep", "after", "row 2", "tab\there\nnext line"};
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"xlsx", "ods"}, {"ods", "xlsx"}}) {
    const std::string out = dir.file("theirs-from-" + from + "." + to);
    ASSERT_TRUE(ssconvert(dir.file("awkward." + from), out)) << test::read_file(out + ".log");
    EXPECT_THAT(test::read_file(out + ".log"), ::testing::Not(::testing::HasSubstr("rror"))) << from;
    auto read = to == "xlsx" ? read_xlsx(out) : read_ods(out);
    ASSERT_TRUE(read) << from << ": " << read.error();
    ASSERT_EQ(read->size(), 1u);
    const SheetGrid& got = (*read)[0];
    EXPECT_EQ(got.name, "Notes\uFFFD") << from;
    for (const GridRow& row : sheet.rows) {
      for (const PlacedCell& placed : row.cells) {
        const std::string where = from + " " + cell_address_text(placed.column, row.index);
        const GridCell* cell = grid_cell_at(got, {placed.column, row.index});
        ASSERT_NE(cell, nullptr) << where;
        if (placed.cell.kind == GridValueKind::Number) {
          EXPECT_EQ(cell->number, placed.cell.number) << where << ": " << placed.cell.value << " as " << cell->value;
        } else if (plain.count(placed.cell.value)) {
          EXPECT_EQ(cell->value, placed.cell.value) << where;
        }
      }
    }
  }
}

// The tricky cases (escaping, formulas with string literals, number formats,
// names with quotes and ampersands, an empty sheet, 31-character names):
// ssconvert reads every sheet of our XLSX, computing each formula itself,
// and finds the values of our CSV of that sheet. Texts that need SpreadsheetML's
// "_xHHHH_" escapes (a control character, CR, a literal "_x0041_") are left
// out, as Gnumeric does not decode them.
TEST_F(Interop, SsconvertReadsEverySheetOfTheTrickyWorkbook) {
  const std::vector<SheetGrid> book = test::tricky_workbook();
  ASSERT_TRUE(write_xlsx(book, dir.file("tricky.xlsx")));
  const std::string out = dir.file("tricky.%n.csv");
  ASSERT_TRUE(ssconvert(dir.file("tricky.xlsx"), out, "-S --recalc -T Gnumeric_stf:stf_assistant -O 'format=raw'"))
      << test::read_file(out + ".log");
  EXPECT_THAT(test::read_file(out + ".log"), ::testing::Not(::testing::HasSubstr("rror")));
  auto needs_escape = [](const std::string& text) {
    if (text.find("_x") != std::string::npos) return true;
    for (char c : text) {
      if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') return true;
    }
    return false;
  };
  for (std::size_t i = 0; i < book.size(); ++i) {
    CsvFields ours = parse_csv(write_csv(book[i]).value());
    CsvFields theirs = parse_csv(test::read_file(dir.file("tricky." + std::to_string(i) + ".csv")));
    std::erase_if(ours, [&](const auto& field) {
      if (!needs_escape(field.second)) return false;
      theirs.erase(field.first);
      return true;
    });
    expect_same_fields(ours, theirs, book[i].name);
  }
  EXPECT_FALSE(test::read_file(dir.file("tricky.3.csv")).empty());
}

// Sheets whose names collide (as a workbook's may, its names being the
// user's) are written under unique names that Gnumeric accepts without
// calling the file corrupt, and it writes them all back.
TEST_F(Interop, SheetsWithCollidingNamesOpenWhole) {
  std::vector<SheetGrid> sheets(3);
  const char* names[] = {"Data", "Data", "data"};
  for (std::size_t i = 0; i < sheets.size(); ++i) {
    sheets[i].name = names[i];
    put_grid_cell(sheets[i], {0, 0}, GridCell{"sheet " + std::to_string(i + 1), std::nullopt, NumberFormat::general()});
  }
  ASSERT_TRUE(write_ods(sheets, dir.file("names.ods")));
  ASSERT_TRUE(write_xlsx(sheets, dir.file("names.xlsx")));
  for (const auto& [from, to] : {std::pair<std::string, std::string>{"ods", "xlsx"}, {"xlsx", "ods"}}) {
    const std::string out = dir.file("names-from-" + from + "." + to);
    ASSERT_TRUE(ssconvert(dir.file("names." + from), out)) << test::read_file(out + ".log");
    const std::string log = test::read_file(out + ".log");
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("CORRUPT"))) << from;
    EXPECT_THAT(log, ::testing::Not(::testing::HasSubstr("rror"))) << from;
    auto read = to == "xlsx" ? read_xlsx(out) : read_ods(out);
    ASSERT_TRUE(read) << from << ": " << read.error();
    ASSERT_EQ(read->size(), 3u) << from;
    std::set<std::string> folded;
    for (std::size_t i = 0; i < 3; ++i) {
      const SheetGrid& got = (*read)[i];
      folded.insert(to_lower(got.name));
      // Gnumeric renames a repeated table "Data_IN_CORRUPTED_FILE".
      EXPECT_THAT(got.name, ::testing::Not(::testing::HasSubstr("CORRUPT"))) << from;
      const GridCell* cell = grid_cell_at(got, {0, 0});
      ASSERT_NE(cell, nullptr) << from << " " << got.name;
      EXPECT_EQ(cell->value, "sheet " + std::to_string(i + 1)) << from << " " << got.name;
    }
    EXPECT_EQ(folded.size(), 3u) << from;
  }
}

// Books LibreOffice wrote (testdata/README.md), imported as the application
// imports them and exported again as XLSX and ODS: ssconvert, computing
// every formula itself, reads from each the values of our own CSV export,
// sheet by sheet. A reference to another sheet came in as "#REF!", which
// Gnumeric shows as that error where we show the formula's "#ERROR!".
TEST_F(Interop, ImportedLibreOfficeBooksExportWithTheirValues) {
  for (const std::string from : {"ods", "xlsx"}) {
    const std::string path = std::string(INTERCHANGE_TESTDATA) + "/libreoffice_book." + from;
    auto read = from == "ods" ? read_ods(path) : read_xlsx(path);
    ASSERT_TRUE(read) << from << ": " << read.error();
    auto sheets = convert_imported_sheets(*read, Currency::USD);
    ASSERT_TRUE(sheets) << from << ": " << sheets.error();
    std::vector<SheetGrid> evaluated;
    for (const ImportedSheet& sheet : *sheets) evaluated.push_back(test::evaluate_imported_sheet(sheet));
    ASSERT_EQ(evaluated.size(), 2u);
    const auto value = [&](std::size_t sheet, const char* a1) {
      const GridCell* cell = grid_cell_at(evaluated[sheet], *parse_cell_address(a1));
      return cell ? cell->value : "(missing)";
    };
    EXPECT_EQ(value(0, "B2"), "1234.5") << from;
    EXPECT_EQ(value(0, "B6"), "#ERROR!") << from;
    EXPECT_EQ(value(0, "B7"), "351.5") << from;
    EXPECT_EQ(value(1, "A2"), "#ERROR!") << from;

    for (const std::string to : {"xlsx", "ods"}) {
      const std::string ours = dir.file(from + "-ours." + to);
      ASSERT_TRUE(to == "xlsx" ? write_xlsx(evaluated, ours) : write_ods(evaluated, ours)) << from << " " << to;
      for (const SheetGrid& sheet : evaluated) {
        const std::string csv = dir.file(from + "-" + to + "-" + sheet.name + ".csv");
        ASSERT_TRUE(ssconvert(ours, csv, "--recalc -T Gnumeric_stf:stf_assistant -O 'format=raw sheet=" + sheet.name + "'"))
            << test::read_file(csv + ".log");
        CsvFields theirs = parse_csv(test::read_file(csv));
        for (auto& [at, text] : theirs) {
          const GridCell* cell = grid_cell_at(sheet, {at.second, at.first});
          if (text == "#REF!" && cell && cell->value == "#ERROR!") text = cell->value;
        }
        expect_same_fields(parse_csv(write_csv(sheet).value()), theirs, from + " to " + to + " " + sheet.name);
      }
    }
  }
}

}  // namespace
}  // namespace cadrel
