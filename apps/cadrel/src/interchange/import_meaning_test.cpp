// Files keep their meaning through an import and back out: books that
// LibreOffice and Gnumeric wrote (testdata/README.md), imported as the
// application imports them and computed, and every number format through
// our own writers and back.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

#include "interchange/formats/csv/csv_format.h"
#include "interchange/formats/ods/ods_writer.h"
#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/test_files.h"
#include "interchange/formats/xlsx/xlsx_writer.h"
#include "interchange/import_conversion.h"
#include "interchange/interop_fixture.h"
#include "model/cell_address.h"
#include "model/value_display.h"

namespace cadrel {
namespace {

std::string fixture(const std::string& name) { return std::string(INTERCHANGE_TESTDATA) + "/" + name; }

ImportedBookResult read_book(const std::string& path) {
  auto bytes = test::read_file(path);
  return path.ends_with(".xlsx") ? read_xlsx_book(bytes) : read_ods_book(bytes);
}

// The book's first sheet imported and computed with `extra` inputs (formulas
// over its cells) put beside its own.
struct ImportedFirstSheet {
  ImportedSheet sheet;
  SheetGrid computed;

  const CellWrite* write_at(const char* a1) const {
    const CellAddress at = *parse_cell_address(a1);
    for (const CellWrite& w : sheet.cells) {
      if (w.col == at.col && w.row == at.row) return &w;
    }
    return nullptr;
  }
  std::string value(const char* a1) const {
    const GridCell* cell = grid_cell_at(computed, *parse_cell_address(a1));
    return cell ? cell->value : "(missing)";
  }
};

ImportedFirstSheet import_first_sheet(const std::vector<SheetGrid>& grids,
                                      const std::vector<std::pair<const char*, std::string>>& extra = {}) {
  auto sheets = convert_imported_sheets(grids, Currency::USD);
  EXPECT_TRUE(sheets) << sheets.error();
  ImportedFirstSheet out{sheets ? (*sheets)[0] : ImportedSheet{}, {}};
  ImportedSheet with_extra = out.sheet;
  for (const auto& [a1, input] : extra) {
    const CellAddress at = *parse_cell_address(a1);
    with_extra.cells.push_back(CellWrite{at.col, at.row, input, std::nullopt});
  }
  out.computed = test::evaluate_imported_sheet(with_extra);
  return out;
}

const char* const kTextFixtures[] = {"lo_textcells.ods", "lo_textcells.xlsx", "gnumeric_textcells.ods",
                                     "gnumeric_textcells.xlsx"};

// Cells the file marks as text whose text typing would read as something
// else come in as forced text: they show, compute and export as the text
// they were. Column B holds the number 7 beside each.
TEST(ImportMeaning, TextCellsStayText) {
  struct Row {
    const char* a1;
    const char* text;
    const char* input;  // the stored input: forced text where typing would read another value
  };
  const Row rows[] = {
      {"A1", "007", "'007"},       {"A2", "1E5", "'1E5"},     {"A3", " 42 ", "' 42 "},
      {"A4", "50%", "'50%"},       {"A5", "TRUE", "'TRUE"},   {"A6", "inf", "'inf"},
      {"A7", "=1+1", "'=1+1"},     {"A8", "2024-01-31", "'2024-01-31"},
      {"A9", "$12", "'$12"},       {"A10", "12:30", "'12:30"},
      {"A11", "plain", "plain"},  // typing keeps it a text already
  };
  for (const char* name : kTextFixtures) {
    auto book = read_book(fixture(name));
    ASSERT_TRUE(book) << name << ": " << book.error();
    const ImportedFirstSheet imported = import_first_sheet(
        book->grids, {{"D1", "=COUNT(A1:A11)"}, {"D2", "=COUNT(B1:B11)"}, {"D3", "=LEN(A1)"}, {"D4", "=LEN(A3)"},
                      {"D5", "=A5=\"TRUE\""}, {"D6", "=A1&\"!\""}, {"D7", "=SUM(A1:A11)"}});
    for (const Row& row : rows) {
      const CellWrite* w = imported.write_at(row.a1);
      ASSERT_NE(w, nullptr) << name << " " << row.a1;
      EXPECT_EQ(w->raw, row.input) << name << " " << row.a1;
      EXPECT_EQ(w->fmt, "text") << name << " " << row.a1;
      EXPECT_EQ(imported.value(row.a1), row.text) << name << " " << row.a1;
    }
    EXPECT_EQ(imported.value("D1"), "0") << name;  // no text counts as a number
    EXPECT_EQ(imported.value("D2"), "11") << name;
    EXPECT_EQ(imported.value("D3"), "3") << name;
    EXPECT_EQ(imported.value("D4"), "4") << name;
    EXPECT_EQ(imported.value("D5"), "TRUE") << name;
    EXPECT_EQ(imported.value("D6"), "007!") << name;
    EXPECT_EQ(imported.value("D7"), "0") << name;

    // Exported again, each is still the text, in both formats.
    test::ScratchDir dir;
    for (const std::string ext : {"xlsx", "ods"}) {
      const std::string out = dir.file("again." + ext);
      ASSERT_TRUE(ext == "xlsx" ? write_xlsx({imported.computed}, out) : write_ods({imported.computed}, out));
      auto again = read_book(out);
      ASSERT_TRUE(again) << again.error();
      const ImportedFirstSheet back = import_first_sheet(again->grids);
      for (const Row& row : rows) {
        const CellWrite* w = back.write_at(row.a1);
        ASSERT_NE(w, nullptr) << name << " " << ext << " " << row.a1;
        EXPECT_EQ(w->raw, row.input) << name << " " << ext << " " << row.a1;
      }
    }
  }
}

// 36 hours and minus 6 hours are their days, so that =A1*24 computes the
// hours; a time of day keeps Time. Gnumeric reads LibreOffice's negative
// duration as a text and writes it so: that cell stays the text.
TEST(ImportMeaning, DurationsCompute) {
  struct Book {
    const char* name;
    bool negative_is_number;
  };
  const Book books[] = {{"lo_durations.ods", true},
                        {"lo_durations.xlsx", true},
                        {"gnumeric_durations.ods", false},
                        {"gnumeric_durations.xlsx", false}};
  for (const Book& b : books) {
    auto book = read_book(fixture(b.name));
    ASSERT_TRUE(book) << b.name << ": " << book.error();
    const ImportedFirstSheet imported = import_first_sheet(book->grids);
    EXPECT_EQ(imported.write_at("A1")->raw, "1.5") << b.name;
    EXPECT_EQ(imported.write_at("A1")->fmt, std::nullopt) << b.name;
    EXPECT_EQ(imported.value("B1"), "36") << b.name;
    if (b.negative_is_number) {
      EXPECT_EQ(imported.write_at("A2")->raw, "-0.25") << b.name;
      EXPECT_EQ(imported.write_at("A2")->fmt, std::nullopt) << b.name;
      EXPECT_EQ(imported.value("B2"), "-6") << b.name;
    } else {
      EXPECT_EQ(imported.value("A2"), "-06:00:00") << b.name;
    }
    EXPECT_EQ(imported.write_at("A3")->fmt, "time:H24") << b.name;
    EXPECT_EQ(imported.value("B3"), "13.75") << b.name;
  }
}

// What an import leaves out, counted: a comment, a chart, a merged area, a
// hidden sheet (Gnumeric's XLSX does not keep its hiding) and a reference to
// that sheet.
TEST(ImportMeaning, CountsWhatAnImportLeavesOut) {
  struct Book {
    const char* name;
    ImportLeftOut left_out;
    const char* text;
  };
  const char* const all = "1 comment, 1 chart, 1 merged area, hidden state of 1 sheet, 1 reference to another sheet";
  const char* const shown = "1 comment, 1 chart, 1 merged area, 1 reference to another sheet";
  const Book books[] = {
      {"lo_mergenotes.ods", {1, 1, 0, 1, 1, 1}, all},
      {"lo_mergenotes.xlsx", {1, 1, 0, 1, 1, 1}, all},
      {"gnumeric_mergenotes.ods", {1, 1, 0, 1, 1, 1}, all},
      {"gnumeric_mergenotes.xlsx", {1, 1, 0, 1, 0, 1}, shown},
      // Its two durations are shown in elapsed hours ([HH]:MM), which no format here shows.
      {"libreoffice_book.ods", {0, 0, 0, 0, 0, 2, 2}, "2 references to other sheets, number format of 2 cells"},
      {"lo_textcells.xlsx", {}, ""},
  };
  for (const Book& b : books) {
    auto book = read_book(fixture(b.name));
    ASSERT_TRUE(book) << b.name << ": " << book.error();
    EXPECT_EQ(book->left_out, b.left_out) << b.name;
    EXPECT_EQ(left_out_text(book->left_out), b.text) << b.name;
  }
  // The merged area's content stays in its top-left cell; the others hold nothing.
  auto book = read_book(fixture("lo_mergenotes.ods"));
  ASSERT_TRUE(book);
  EXPECT_EQ(grid_cell_at(book->grids[0], {0, 0})->value, "Costs by month");
  EXPECT_EQ(grid_cell_at(book->grids[0], {1, 0}), nullptr);
}

TEST(ImportMeaning, LeftOutTextNamesEachKindWithItsCount) {
  const std::pair<ImportLeftOut, const char*> cases[] = {
      {{}, ""},
      {{2, 0, 0, 0, 0, 0}, "2 comments"},
      {{0, 3, 1, 0, 0, 0}, "3 charts, 1 drawing"},
      {{0, 0, 2, 2, 2, 0}, "2 drawings, 2 merged areas, hidden state of 2 sheets"},
      {{0, 0, 0, 0, 0, 1}, "1 reference to another sheet"},
  };
  for (const auto& [left_out, text] : cases) EXPECT_EQ(left_out_text(left_out), text);
}

// Every number format through our own XLSX and ODS and back, as the
// application imports them: each comes back with its format and its value.
TEST(ImportMeaning, EveryFormatRoundTripsThroughOurFiles) {
  struct Case {
    const char* input;
    NumberFormat format;
  };
  std::vector<Case> cases = {
      {"12.5", NumberFormat::general()},
      {"1234.5", NumberFormat::number()},
      {"0.125", NumberFormat::percent()},
      {"45292", NumberFormat::date(DateFormat::ISO)},
      {"0.5", NumberFormat::time(TimeFormat::H24)},
      {"45292.75", NumberFormat::time(TimeFormat::H24)},  // a date-time shown as its time
      {"TRUE", NumberFormat::boolean()},
      {"abc", NumberFormat::text()},
      {"'007", NumberFormat::text()},
  };
  for (Currency c : {Currency::USD, Currency::EUR, Currency::GBP, Currency::JPY, Currency::CHF, Currency::CAD,
                     Currency::AUD, Currency::CNY, Currency::INR}) {
    cases.push_back({"1234.5", NumberFormat::currency(c)});
  }
  CellInputMap raw;
  CellFormatMap formats;
  for (std::uint32_t row = 0; row < cases.size(); ++row) {
    raw.insert_or_assign(CellAddress{0, row}, cases[row].input);
    if (!cases[row].format.is_general()) formats.insert_or_assign(CellAddress{0, row}, cases[row].format);
  }
  const SheetGrid ours = evaluate_sheet_snapshot("Formats", raw, formats);
  test::ScratchDir dir;
  for (const std::string ext : {"xlsx", "ods"}) {
    const std::string path = dir.file("formats." + ext);
    ASSERT_TRUE(ext == "xlsx" ? write_xlsx({ours}, path) : write_ods({ours}, path));
    auto book = read_book(path);
    ASSERT_TRUE(book) << ext << ": " << book.error();
    const ImportedFirstSheet back = import_first_sheet(book->grids);
    for (std::uint32_t row = 0; row < cases.size(); ++row) {
      const std::string a1 = cell_address_text(0, row);
      const CellWrite* w = back.write_at(a1.c_str());
      ASSERT_NE(w, nullptr) << ext << " " << a1;
      const std::optional<std::string> key =
          cases[row].format.is_general() ? std::nullopt : std::optional(format_key_text(cases[row].format));
      EXPECT_EQ(w->fmt, key) << ext << " " << cases[row].input << " " << key.value_or("general");
      EXPECT_EQ(back.value(a1.c_str()), grid_cell_at(ours, {0, row})->value) << ext << " " << cases[row].input;
    }
  }
}

// A CSV export imported again gives every number back as the same double,
// and every date, time and date-time as the same serial with its format.
TEST(ImportMeaning, CsvCarriesNumbersDatesAndTimesExactly) {
  const std::vector<test::ExactValue> values = test::exact_values();
  const SheetGrid ours = test::exact_values_sheet();
  const auto text = write_csv(ours);
  ASSERT_TRUE(text) << text.error();
  auto grid = read_csv(*text, "Exact");
  ASSERT_TRUE(grid) << grid.error();
  const ImportedFirstSheet back = import_first_sheet({*grid});
  for (std::uint32_t row = 0; row < values.size(); ++row) {
    const GridCell* before = grid_cell_at(ours, {0, row});
    const GridCell* after = grid_cell_at(back.computed, {0, row});
    ASSERT_TRUE(before && after) << values[row].input;
    const std::string field = parse_csv(*text).at({row, 0});
    ASSERT_EQ(before->kind, GridValueKind::Number) << values[row].input;
    ASSERT_EQ(after->kind, GridValueKind::Number) << values[row].input << " written " << field;
    // Bit for bit: -0 keeps its sign.
    EXPECT_EQ(std::memcmp(&before->number, &after->number, sizeof(double)), 0)
        << values[row].input << " written " << field << " read back " << after->number;
    EXPECT_EQ(after->format, values[row].format) << values[row].input << " written " << field;
  }
}

// A CSV of a date and a time beside formulas over them computes: the date
// and the time are stored as typing them stores them, and compute as typed.
TEST(ImportMeaning, CsvDatesAndTimesCompute) {
  auto grid = read_csv("2024-03-05,12:30,=A1+1,=B1*24,2024-03-05 18:00:00,=E1-A1\n", "Times");
  ASSERT_TRUE(grid) << grid.error();
  const ImportedFirstSheet back = import_first_sheet({*grid});
  EXPECT_EQ(back.write_at("A1")->raw, parse_typed_input("2024-03-05", Currency::USD).raw);
  EXPECT_EQ(back.write_at("A1")->fmt, "date:ISO");
  EXPECT_EQ(back.write_at("B1")->raw, parse_typed_input("12:30", Currency::USD).raw);
  EXPECT_EQ(back.write_at("B1")->fmt, "time:H24");
  EXPECT_EQ(back.write_at("E1")->fmt, "date:ISO");
  const GridCell* next_day = grid_cell_at(back.computed, {2, 0});
  ASSERT_TRUE(next_day);
  EXPECT_EQ(format_cell_value(next_day->number, next_day->format), "2024-03-06");
  // 12.5 hours, to the ten decimals a typed time keeps.
  EXPECT_NEAR(grid_cell_at(back.computed, {3, 0})->number, 12.5, 1e-8);
  EXPECT_EQ(back.value("F1"), "0.75");
  // Every other field keeps its text.
  auto texts = read_csv("2024-03-05 noon,12:30:00:00,12:30 ZZ,1e3\n", "Texts");
  ASSERT_TRUE(texts) << texts.error();
  const ImportedFirstSheet kept = import_first_sheet({*texts});
  EXPECT_EQ(kept.write_at("A1")->raw, "2024-03-05 noon");
  EXPECT_EQ(kept.write_at("B1")->raw, "12:30:00:00");
  EXPECT_EQ(kept.write_at("C1")->raw, "12:30 ZZ");
  EXPECT_EQ(kept.write_at("D1")->raw, "1e3");
}

}  // namespace
}  // namespace cadrel
