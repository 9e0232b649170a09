#include "interchange/formats/csv/csv_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "model/decimal_number.h"
#include "model/value_display.h"

namespace cadrel {
namespace {

struct ParseCase {
  const char* text;
  CsvFields fields;
};

TEST(ParseCsv, ReadsTheFixedDialect) {
  const ParseCase cases[] = {
      {"a,b\n", {{{0, 0}, "a"}, {{0, 1}, "b"}}},
      {",,\nx\n", {{{1, 0}, "x"}}},                            // an all-empty row still counts
      {"a\r\nb\r\n", {{{0, 0}, "a"}, {{1, 0}, "b"}}},          // CR LF reads like LF
      // A CR alone ends a line too, as old Mac files end theirs.
      {"name,amount\rrent,1200\rgas,300\r",
       {{{0, 0}, "name"}, {{0, 1}, "amount"}, {{1, 0}, "rent"}, {{1, 1}, "1200"}, {{2, 0}, "gas"}, {{2, 1}, "300"}}},
      {"a\r\rb", {{{0, 0}, "a"}, {{2, 0}, "b"}}},                // two CRs: an empty line between
      {"a\n\rb\r\n\nc", {{{0, 0}, "a"}, {{2, 0}, "b"}, {{4, 0}, "c"}}},  // LF CR is two line ends
      {"\"q\"\rx", {{{0, 0}, "q"}, {{1, 0}, "x"}}},              // right after a closing quote
      {"\"in\rside\"\r", {{{0, 0}, "in\rside"}}},             // inside quotes a CR is text
      {"ab\"c,d\"e", {{{0, 0}, "abc,de"}}},                    // quotes anywhere in a field
      {"\"say \"\"hi\"\"\"", {{{0, 0}, "say \"hi\""}}},
      {"\"line\r\nbreak\",z", {{{0, 0}, "line\r\nbreak"}, {{0, 1}, "z"}}},
      {"\"\",x", {{{0, 1}, "x"}}},                              // a quoted empty field stores nothing
      {"\"open, never closed\nrest", {{{0, 0}, "open, never closed\nrest"}}},
      {"\xEF\xBB\xBFh", {{{0, 0}, "\xEF\xBB\xBFh"}}},            // a byte-order mark stays in the field
      {" sp ,", {{{0, 0}, " sp "}}},                            // no trimming
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_csv(c.text), c.fields) << c.text;
}

TEST(ParseCsv, StopsOnceOverTheFieldCap) {
  EXPECT_EQ(parse_csv("a,b,c,d,e,f", 2).size(), 3u);
  // A field longer than the byte cap ends the scan, kept one byte past it.
  EXPECT_EQ(parse_csv("ab,\"cdefgh\",i\nj", SIZE_MAX, 3), (CsvFields{{{0, 0}, "ab"}, {{0, 1}, "cdef"}}));
}

TEST(CsvWriter, QuotesOnlyWhenNeeded) {
  EXPECT_EQ(quote_csv_field("plain"), "plain");
  EXPECT_EQ(quote_csv_field(""), "");
  EXPECT_EQ(quote_csv_field("a,\"b\""), "\"a,\"\"b\"\"\"");
  EXPECT_EQ(quote_csv_field("cr\r"), "\"cr\r\"");
  EXPECT_EQ(csv_text_from_rows({{"a", "b"}, {"", "c,d"}}), "a,b\n,\"c,d\"\n");
}

TEST(CsvWriter, WritesTheWholeRectangle) {
  SheetGrid grid;
  put_grid_cell(grid, {2, 1}, GridCell{"x", std::nullopt, NumberFormat::general()});
  EXPECT_EQ(write_csv(grid).value(), ",,\n,,x\n");

  SheetGrid two;
  put_grid_cell(two, {0, 0}, GridCell{"1", "=1", NumberFormat::general()});
  put_grid_cell(two, {1, 3}, GridCell{"a\"b", std::nullopt, NumberFormat::general()});
  EXPECT_EQ(write_csv(two).value(), "1,\n,\n,\n,\"a\"\"b\"\n");  // computed values, never formulas

  SheetGrid empty;
  empty.width = empty.height = 1;
  EXPECT_EQ(write_csv(empty).value(), "\n");
}

GridCell number_cell(double number, NumberFormat format = NumberFormat::general()) {
  return GridCell{general_number_text(number), std::nullopt, format, GridValueKind::Number, number};
}

// The value text is rounded for display; the file keeps the number itself.
TEST(CsvWriter, NumbersReadBackAsTheSameDouble) {
  struct Case {
    double number;
    const char* field;
  };
  const Case cases[] = {
      {0.1, "0.1"},
      {12345678.9, "12345678.9"},
      {0.1 + 0.2, "0.30000000000000004"},        // seventeen digits, where display shows 0.3
      {1.0 / 3, "0.3333333333333333"},
      {123456789012345678.0, "123456789012345680"},
      {0.000000123456789, "0.000000123456789"},  // display: 0.0000001235
      {1e-7, "0.0000001"},                       // the smallest positional one
      {9.9999999999999e-8, "9.9999999999999e-08"},
      {1e-11, "1e-11"},                           // display: 0
      {-1e-11, "-1e-11"},
      {5e-324, "5e-324"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},                            // the first with an exponent
      {6.02e23, "6.02e+23"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
      {0.0, "0"},
      {-0.0, "-0"},
      {-42.0, "-42"},
  };
  for (const Case& c : cases) {
    const std::optional<std::string> field = csv_number_field(number_cell(c.number));
    ASSERT_TRUE(field) << c.field;
    EXPECT_EQ(*field, c.field);
    const std::optional<double> back = parse_decimal_number(*field);
    ASSERT_TRUE(back) << c.field;
    EXPECT_EQ(std::memcmp(&*back, &c.number, sizeof(double)), 0) << c.field;  // -0 keeps its sign
  }
}

TEST(CsvWriter, DatesAndTimesAreIsoText) {
  const NumberFormat date = NumberFormat::date(DateFormat::EU);  // whatever the style shown
  const NumberFormat time = NumberFormat::time(TimeFormat::H12);
  EXPECT_EQ(csv_number_field(number_cell(45356, date)), "2024-03-05");
  EXPECT_EQ(csv_number_field(number_cell(45356.5, date)), "2024-03-05 12:00:00");
  EXPECT_EQ(csv_number_field(number_cell(0.5, time)), "12:00:00");
  // Where ISO text cannot bring the number back, the number itself.
  EXPECT_EQ(csv_number_field(number_cell(1.5, time)), "1.5");
  EXPECT_EQ(csv_number_field(number_cell(3e6, date)), "3000000");  // past the year 9999
  // Texts, booleans, errors and numbers that are not finite: their value texts.
  EXPECT_EQ(csv_number_field(GridCell{"2024-03-05", std::nullopt, date}), std::nullopt);
  EXPECT_EQ(csv_number_field(GridCell{"TRUE", std::nullopt, NumberFormat::boolean(), GridValueKind::Bool}),
            std::nullopt);
  EXPECT_EQ(csv_number_field(number_cell(std::numeric_limits<double>::infinity())), std::nullopt);

  SheetGrid grid;
  put_grid_cell(grid, {0, 0}, number_cell(12345678.9));
  put_grid_cell(grid, {1, 0}, number_cell(45356.75, date));
  put_grid_cell(grid, {2, 0}, number_cell(std::numeric_limits<double>::quiet_NaN()));
  put_grid_cell(grid, {3, 0}, GridCell{"a, b", std::nullopt, NumberFormat::text()});
  EXPECT_EQ(write_csv(grid).value(), "12345678.9,2024-03-05 18:00:00,#NUM!,\"a, b\"\n");
}

TEST(CsvWriter, RefusesAnAbsurdRectangleBeforeWriting) {
  SheetGrid grid;
  put_grid_cell(grid, {16383, 1048575}, GridCell{"far", std::nullopt, NumberFormat::general()});
  auto out = write_csv(grid);
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "the sheet spans A1:XFD1048576 (17179869184 cells), more than the 50000000 cells a CSV export can hold");
}

// A byte-order mark at the start marks the encoding and is no part of the
// first field; the same character anywhere else is text.
TEST(ReadCsv, DropsALeadingByteOrderMark) {
  const std::pair<const char*, std::vector<std::string>> cases[] = {
      {"\xEF\xBB\xBFName,x\n", {"Name", "x"}},
      {"\xEF\xBB\xBF\"Name\",x\n", {"Name", "x"}},
      {"\xEF\xBB\xBF", {}},
      {"a,\xEF\xBB\xBF" "b\n", {"a", "\xEF\xBB\xBF" "b"}},
      {"\xEF\xBB\xBF\xEF\xBB\xBFName\n", {"\xEF\xBB\xBFName"}},  // only the first is the mark
  };
  for (const auto& [text, fields] : cases) {
    auto grid = read_csv(text, "s");
    ASSERT_TRUE(grid) << text;
    // What is written reads back the same: a first text that begins with
    // U+FEFF is quoted, so it is not taken for the mark.
    auto again = read_csv(write_csv(*grid).value(), "s");
    ASSERT_TRUE(again) << text;
    EXPECT_EQ(again->rows, grid->rows) << text;
    std::vector<std::string> got;
    for (const GridRow& row : grid->rows) {
      for (const PlacedCell& placed : row.cells) got.push_back(placed.cell.value);
    }
    EXPECT_EQ(got, fields) << text;
  }
}

TEST(ReadCsv, BuildsOneSheetOfTexts) {
  auto grid = read_csv("a,,b\n\n,c\n", "data");
  ASSERT_TRUE(grid);
  EXPECT_EQ(grid->name, "data");
  EXPECT_EQ(grid->width, 3u);
  EXPECT_EQ(grid->height, 3u);
  ASSERT_NE(grid_cell_at(*grid, {1, 2}), nullptr);
  EXPECT_EQ(grid_cell_at(*grid, {1, 2})->value, "c");
  EXPECT_EQ(grid_cell_at(*grid, {1, 2})->format, NumberFormat::general());
  EXPECT_EQ(grid_cell_at(*grid, {1, 0}), nullptr);

  auto empty = read_csv("", "e");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->rows.empty());
  EXPECT_EQ(empty->width, 1u);
  EXPECT_EQ(empty->height, 1u);
}

// A file whose lines end in CR alone (testdata/README.md) reads as its
// three rows of two fields.
TEST(ReadCsv, ReadsAFileOfCrLineEnds) {
  auto grid = read_csv_file(std::string(INTERCHANGE_TESTDATA) + "/mac_lines.csv");
  ASSERT_TRUE(grid) << grid.error();
  EXPECT_EQ(grid->name, "mac_lines");
  EXPECT_EQ(grid->width, 2u);
  EXPECT_EQ(grid->height, 3u);
  const char* want[3][2] = {{"name", "amount"}, {"rent", "1200"}, {"gas", "300"}};
  for (std::uint32_t r = 0; r < 3; ++r) {
    for (std::uint32_t c = 0; c < 2; ++c) {
      const GridCell* cell = grid_cell_at(*grid, {c, r});
      ASSERT_NE(cell, nullptr) << r << " " << c;
      EXPECT_EQ(cell->value, want[r][c]);
    }
  }
}

TEST(ReadCsv, HoldsTheImportLimits) {
  std::string many;
  for (int i = 0; i < 65537; ++i) many += "x\n";
  EXPECT_EQ(read_csv(many, "s").error(), "more than 65536 populated cells");
  many.resize(many.size() - 2);
  EXPECT_TRUE(read_csv(many, "s"));

  EXPECT_EQ(read_csv(std::string(16384, ',') + "x", "s").error(), "a cell is outside the supported workbook grid");

  // Row index 999 and column index 999: exactly 1,000,000 cells.
  std::string square = std::string(999, '\n') + std::string(999, ',') + "x";
  EXPECT_TRUE(read_csv(square, "s"));
  std::string wide = std::string(999, '\n') + std::string(1000, ',') + "x";
  EXPECT_EQ(read_csv(wide, "s").error(), "CSV dimensions require 1001000 cells, above the 1000000 import limit");

  EXPECT_EQ(read_csv("ok,\xC3(", "s").error(), "the file is not valid UTF-8 text");
}

TEST(ReadCsv, HoldsTheCellTextLimits) {
  const std::string cell(32768, 'c');
  EXPECT_TRUE(read_csv("a," + cell, "s"));
  EXPECT_EQ(read_csv("a,\n" + cell + "c", "s").error(), "cell A2 holds more than 32768 bytes of text");
  // A text beginning with an apostrophe is imported with a second one.
  EXPECT_EQ(read_csv("'" + cell.substr(1), "s").error(), "cell A1 holds more than 32768 bytes of text");
  // A field of 40 MiB is refused without reading past its first 32 KiB.
  EXPECT_EQ(read_csv("\"" + std::string(40u << 20, 'q') + "\n", "s").error(), "cell A1 holds more than 32768 bytes of text");

  // 256 cells of 32,768 bytes are 8 MiB exactly; one byte more is refused.
  std::string full;
  for (int i = 0; i < 256; ++i) full += cell + "\n";
  EXPECT_TRUE(read_csv(full, "s"));
  EXPECT_EQ(read_csv(full + "x", "s").error(), "the imported cells hold more than 8388608 bytes of cell text");
}

TEST(ImportSheetName, IsTheFileStem) {
  EXPECT_EQ(import_sheet_name("/tmp/data.2024.csv"), "data.2024");
  EXPECT_EQ(import_sheet_name("/tmp/.csv"), ".csv");
  EXPECT_EQ(import_sheet_name("plain"), "plain");
  EXPECT_EQ(import_sheet_name("/tmp/\xFF.csv"), "Imported");
}

}  // namespace
}  // namespace cadrel
