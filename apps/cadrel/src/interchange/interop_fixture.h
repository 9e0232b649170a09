// Test helper: a small evaluated workbook that exercises every value kind,
// every currency and common functions, as the interoperability tests and
// benchmarks write it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "actions/action_records.h"
#include "formula/cell_maps.h"
#include "formula/sheet_snapshot.h"
#include "model/date_time_text.h"
#include "model/typed_input.h"

namespace cadrel::test {

inline std::vector<SheetGrid> interop_workbook() {
  CellInputMap raw;
  CellFormatMap formats;
  auto put = [&](std::uint32_t col, std::uint32_t row, std::string input, NumberFormat f = NumberFormat::general()) {
    raw.insert_or_assign(CellAddress{col, row}, std::move(input));
    if (!f.is_general()) formats.insert_or_assign(CellAddress{col, row}, f);
  };
  // Column A: labels; B: values; C: formulas over them.
  put(0, 0, "Item");
  put(1, 0, "Value");
  put(2, 0, "Computed");
  const Currency currencies[] = {Currency::USD, Currency::EUR, Currency::GBP, Currency::JPY, Currency::CHF,
                                 Currency::CAD, Currency::AUD, Currency::CNY, Currency::INR};
  std::uint32_t row = 1;
  for (Currency c : currencies) {
    put(0, row, "price " + std::string(currency_code(c)));
    put(1, row, std::to_string(1000 + row) + ".25", NumberFormat::currency(c));
    put(2, row, "=ROUND(B" + std::to_string(row + 1) + "*1.2,2)", NumberFormat::currency(c));
    ++row;
  }
  put(0, row, "share");
  put(1, row, "0.125", NumberFormat::percent());
  put(2, row, "=B" + std::to_string(row + 1) + "*2", NumberFormat::percent());
  ++row;
  put(0, row, "day");
  put(1, row, "45292", NumberFormat::date(DateFormat::ISO));
  put(2, row, "=B" + std::to_string(row + 1) + "+30", NumberFormat::date(DateFormat::ISO));
  ++row;
  put(0, row, "flag");
  put(1, row, "TRUE", NumberFormat::boolean());
  put(2, row, "=AND(B2>1,B3>1)");
  ++row;
  put(0, row, "text, with \"quotes\"");
  put(1, row, "  spaced  text ");
  put(2, row, "=UPPER(LEFT(A" + std::to_string(row + 1) + ",4))");
  ++row;
  put(0, row, "plain");
  put(1, row, "-12.5");
  put(2, row, "=ABS(B" + std::to_string(row + 1) + ")+SQRT(16)");
  ++row;
  const char* formulas[] = {
      "=SUM(B2:B10)",       "=AVERAGE(B2:B4)",          "=MAX(B2:B10)-MIN(B2:B10)", "=COUNT(B2:B16)",
      "=COUNTIF(B2:B10,\">1004\")", "=IF(B2>1000,\"big\",\"small\")", "=CONCAT(\"a\",\"b\",1)",
      "=TEXTJOIN(\"-\",TRUE,\"x\",\"y\")", "=IFS(B2>5000,\"high\",B2>1000,\"mid\")", "=SWITCH(2,1,\"one\",2,\"two\")",
      "=IFNA(VLOOKUP(\"share\",A2:B16,2,FALSE),0)", "=LEN(A2)&\"/\"&LOWER(\"ABC\")", "=MOD(17,5)*POWER(2,3)",
      "=ROUNDUP(2.345,1)", "=INDEX(B2:B4,2)", "=MATCH(\"day\",A1:A20,0)", "=XOR(TRUE,FALSE)", "=1/0",
  };
  for (const char* f : formulas) {
    put(0, row, std::string("f") + std::to_string(row));
    put(1, row, f);
    ++row;
  }
  // Signs and powers, which office suites read otherwise unless the export
  // spells out their parentheses: -4, 512 and -9 here.
  const std::string three = "B" + std::to_string(row + 1);
  put(0, row, "three");
  put(1, row++, "3");
  for (const std::string& f : {std::string("=-2^2"), std::string("=2^3^2"), "=-" + three + "^2"}) {
    put(0, row, std::string("f") + std::to_string(row));
    put(1, row++, f);
  }
  std::vector<SheetGrid> grids;
  grids.push_back(evaluate_sheet_snapshot("Fixture", raw, formats));

  CellInputMap second;
  second.insert_or_assign(CellAddress{0, 0}, "x");
  second.insert_or_assign(CellAddress{3, 4}, "=2*21");
  grids.push_back(evaluate_sheet_snapshot("Second sheet", second, CellFormatMap{}));
  return grids;
}

// Values a CSV file must carry exactly, one per row of column A: numbers of
// seventeen significant digits, tiny and huge ones and -0 (computed, or stored
// as they were read), and dates, times and date-times as typing stores them.
struct ExactValue {
  std::string input;
  NumberFormat format;
};

inline std::vector<ExactValue> exact_values() {
  std::vector<ExactValue> values;
  for (const char* input : {"=0.1+0.2", "=1/3", "=2/3*1E-20", "12345678.9", "123456789012345678", "0.000000123456789",
                            "=1E-11", "=-1E-11", "1e-300", "=2^-1074", "6.02e23", "=2^1000", "=-1.7976931348623157E308",
                            "=-0", "0", "-42"}) {
    values.push_back({input, NumberFormat::general()});
  }
  for (const char* typed : {"2024-03-05", "1900-01-01", "0001-01-01", "9999-12-31", "00:00:01", "11:00", "17:20",
                            "23:59:59"}) {
    TypedInput in = parse_typed_input(typed, Currency::USD);
    values.push_back({std::move(in.raw), in.number_format});
  }
  for (const char* typed : {"2024-03-05 12:00:00", "2024-03-05 17:20", "1899-12-28 18:00:00"}) {
    std::optional<TypedInput> in = parse_date_time_input(typed);
    EXPECT_TRUE(in) << typed;
    if (in) values.push_back({std::move(in->raw), in->number_format});
  }
  return values;
}

inline SheetGrid exact_values_sheet() {
  CellInputMap raw;
  CellFormatMap formats;
  const std::vector<ExactValue> values = exact_values();
  for (std::uint32_t row = 0; row < values.size(); ++row) {
    raw.insert_or_assign(CellAddress{0, row}, values[row].input);
    if (!values[row].format.is_general()) formats.insert_or_assign(CellAddress{0, row}, values[row].format);
  }
  return evaluate_sheet_snapshot("Exact", raw, formats);
}

// One sheet of an import action evaluated as the workbook will hold it: its
// inputs and formats, computed.
inline SheetGrid evaluate_imported_sheet(const ImportedSheet& sheet) {
  CellInputMap raw;
  CellFormatMap formats;
  for (const CellWrite& w : sheet.cells) {
    raw.insert_or_assign(CellAddress{w.col, w.row}, w.raw);
    if (w.fmt) formats.insert_or_assign(CellAddress{w.col, w.row}, parse_format_key(*w.fmt));
  }
  return evaluate_sheet_snapshot(sheet.name, raw, formats);
}

}  // namespace cadrel::test
