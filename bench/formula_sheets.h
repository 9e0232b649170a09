// The sheets the formula benchmarks recalculate, built as the office-suite
// comparison describes them, each with the value every one of its formulas
// must hold, worked out here on its own (closed forms, printf), never by the
// engine. A benchmark checks its results once, after its runs, so that a
// broken engine fails instead of timing well. Plain functions; any thread.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "formula/cell_maps.h"
#include "formula/value_conversions.h"
#include "model/value_display.h"
#include "sheet_text.h"

namespace cadrel::bench {

// A sheet and what its formula cells must hold.
struct FormulaSheet {
  CellInputMap inputs;
  std::function<CellValue(CellAddress)> expected;  // asked for formula cells only
};

inline double triangle(double n) { return n * (n + 1) / 2; }

// (a) A{n} = n, B{n} = A{n}*2+1.
inline FormulaSheet arithmetic_column(int n) {
  std::vector<CellInputMap::Entry> in;
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{0, u(r - 1)}, row(r));
    in.emplace_back(CellAddress{1, u(r - 1)}, cat({"=A", row(r), "*2+1"}));
  }
  return {CellInputMap::from_unsorted(std::move(in)), [](CellAddress c) { return CellValue(2.0 * (c.row + 1) + 1); }};
}

// (b) A{n} = n, B1 = A1, B{n} = B{n-1}+A{n}.
inline FormulaSheet running_totals(int n) {
  std::vector<CellInputMap::Entry> in;
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{0, u(r - 1)}, row(r));
    in.emplace_back(CellAddress{1, u(r - 1)}, r == 1 ? std::string("=A1") : cat({"=B", row(r - 1), "+A", row(r)}));
  }
  return {CellInputMap::from_unsorted(std::move(in)), [](CellAddress c) { return CellValue(triangle(c.row + 1.0)); }};
}

// (c) A{n} = n, B{n} = SUM(A$1:A{n}).
inline FormulaSheet prefix_sums(int n) {
  std::vector<CellInputMap::Entry> in;
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{0, u(r - 1)}, row(r));
    in.emplace_back(CellAddress{1, u(r - 1)}, cat({"=SUM(A$1:A", row(r), ")"}));
  }
  return {CellInputMap::from_unsorted(std::move(in)), [](CellAddress c) { return CellValue(triangle(c.row + 1.0)); }};
}

// (d) The table D{n} = n, E{n} = 3n (10,000 rows); A{n} = (n*7919 mod
// 10000)+1, scattered keys; B{n} = VLOOKUP(A{n},$D$1:$E$10000,2,FALSE).
constexpr int kLookupTable = 10000;
inline int lookup_key(int r) { return (r * 7919) % kLookupTable + 1; }
inline FormulaSheet exact_vlookup(int n) {
  std::vector<CellInputMap::Entry> in;
  for (int r = 1; r <= kLookupTable; ++r) {
    in.emplace_back(CellAddress{3, u(r - 1)}, row(r));
    in.emplace_back(CellAddress{4, u(r - 1)}, row(r * 3));
  }
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{0, u(r - 1)}, row(lookup_key(r)));
    in.emplace_back(CellAddress{1, u(r - 1)}, cat({"=VLOOKUP(A", row(r), ",$D$1:$E$10000,2,FALSE)"}));
  }
  return {CellInputMap::from_unsorted(std::move(in)),
          [](CellAddress c) { return CellValue(3.0 * lookup_key(static_cast<int>(c.row) + 1)); }};
}

// (e) A{n} = 1.5n, C{n} = "item{n}",
// D{n} = CONCATENATE(UPPER(LEFT(C{n},3)),"-",TEXT(A{n},"0.00")).
inline FormulaSheet text_building(int n) {
  std::vector<CellInputMap::Entry> in;
  for (int r = 1; r <= n; ++r) {
    in.emplace_back(CellAddress{0, u(r - 1)}, general_number_text(r * 1.5));
    in.emplace_back(CellAddress{2, u(r - 1)}, cat({"item", row(r)}));
    in.emplace_back(CellAddress{3, u(r - 1)},
                    cat({"=CONCATENATE(UPPER(LEFT(C", row(r), ",3)),\"-\",TEXT(A", row(r), ",\"0.00\"))"}));
  }
  return {CellInputMap::from_unsorted(std::move(in)), [](CellAddress c) {
            char text[64];
            std::snprintf(text, sizeof text, "ITE-%.2f", 1.5 * (c.row + 1));
            return CellValue(std::string(text));
          }};
}

// The first formula cell whose value differs from what the sheet expects, as
// a message; empty when all hold.
inline std::string first_wrong(const FormulaSheet& sheet, const CellValueMap& values) {
  if (values.size() != sheet.inputs.size()) return "one value per input expected";
  auto value = values.begin();
  for (const auto& [cell, raw] : sheet.inputs) {
    const CellValue& got = (value++)->second;
    if (raw.empty() || raw[0] != '=') continue;
    const CellValue want = sheet.expected(cell);
    if (got != want) {
      return "column " + std::to_string(cell.col) + " row " + std::to_string(cell.row + 1) + ": " + value_to_text(got) +
             " instead of " + value_to_text(want);
    }
  }
  return {};
}

inline void fail_on_wrong(benchmark::State& state, const FormulaSheet& sheet, const CellValueMap& values) {
  if (std::string wrong = first_wrong(sheet, values); !wrong.empty()) state.SkipWithError(("wrong result in " + wrong).c_str());
}

}  // namespace cadrel::bench
