/*
 * Checks format inference from formula text and a map of explicit formats, given as A1 cells with
 * format keys. Each case compares the key text of the inferred format, or "none" when nothing is
 * inferred. One table covers operators, folding and date functions, ranges, unlisted functions and
 * unparsable input. A second test builds a 10,000-term left-leaning sum to exercise the loop that
 * folds such chains.
 */
#include "formula/result_kind.h"

#include <gtest/gtest.h>

#include "formula/sheet_fixture.h"

namespace cadrel {
namespace {

CellFormatMap formats(std::initializer_list<std::pair<std::string_view, std::string_view>> cells) {
  CellFormatMap map;
  // Cells are resolved through the fixture's at() and keys through parse_format_key.
  for (const auto& [a1, key] : cells) map[testing::at(a1)] = parse_format_key(key);
  return map;
}

std::string inferred(std::string_view formula, const CellFormatMap& map) {
  auto f = formula_result_kind(formula, map);
  // "none" stands in the expected column when no format is inferred.
  return f ? format_key_text(*f) : "none";
}

TEST(ResultKind, Inference) {
  struct Row {
    const char* formula;
    std::initializer_list<std::pair<std::string_view, std::string_view>> fmts;
    const char* expected;
  } rows[] = {
      {"A1+A2", {{"A1", "currency:USD"}, {"A2", "currency:USD"}}, "currency:USD"},
      {"A1+A2", {{"A1", "currency:USD"}, {"A2", "currency:EUR"}}, "none"},
      {"A1+A2", {{"A1", "currency:USD"}}, "currency:USD"},
      {"A1-A2", {{"A1", "date:ISO"}, {"A2", "date:ISO"}}, "none"},
      {"A1+7", {{"A1", "date:US"}}, "date:US"},
      {"7+A1", {{"A1", "date:US"}}, "date:US"},
      {"A1+B1", {{"A1", "date:ISO"}, {"B1", "time:H24"}}, "none"},
      {"A1*A2", {{"A1", "currency:USD"}, {"A2", "currency:USD"}}, "none"},
      {"A1*2", {{"A1", "currency:USD"}}, "currency:USD"},
      {"A1/A2", {{"A1", "percent"}, {"A2", "percent"}}, "none"},
      {"2/A1", {{"A1", "percent"}}, "percent"},
      {"-A1", {{"A1", "percent"}}, "percent"},
      {"A1%", {{"A1", "percent"}}, "percent"},
      {"A1*10%", {{"A1", "currency:GBP"}}, "currency:GBP"},
      {"SUM(A1:A3)", {{"A1", "currency:USD"}, {"A3", "currency:USD"}}, "currency:USD"},
      {"SUM(A1:A3)", {{"A1", "currency:USD"}, {"A3", "percent"}}, "none"},
      {"SUM(A1:A3)", {{"A1", "currency:USD"}, {"A4", "percent"}, {"B2", "percent"}}, "currency:USD"},
      {"SUM(A1:XFD1048576)", {{"C9", "currency:CHF"}, {"XFD1048576", "currency:CHF"}}, "currency:CHF"},
      {"SUM()", {}, "none"},
      {"ROUND(A1,2)", {{"A1", "currency:JPY"}}, "currency:JPY"},
      {"TRUNC(A1)", {{"A1", "currency:JPY"}}, "none"},
      {"IF(TRUE,A1,0)", {{"A1", "currency:JPY"}}, "none"},
      {"TODAY()", {}, "date:ISO"},
      {"NOW()", {}, "date:ISO"},
      {"DATE(2024,1,1)+1", {}, "date:ISO"},
      {"TIME(9,0,0)", {}, "time:H24"},
      {"TODAY()-DATE(2024,1,1)", {}, "none"},
      {"A1&\"x\"", {{"A1", "currency:USD"}}, "none"},
      {"A1>0", {{"A1", "currency:USD"}}, "none"},
      {"A1+", {{"A1", "currency:USD"}}, "none"},
      {"A1", {{"A1", "number"}}, "none"},
  };
  // For "SUM(A1:A3)" the percents at A4 and B2 lie outside the area and are ignored, so USD
  // remains. "A1+" does not parse, so it infers nothing.
  for (const Row& r : rows) EXPECT_EQ(inferred(r.formula, formats(r.fmts)), r.expected) << r.formula;
}

TEST(ResultKind, LongChainsFoldWithoutRecursion) {
  std::string chain = "A1";
  // Each "+1" term is None, so the percent from A1 carries through all 10,000 additions.
  for (int i = 0; i < 10000; ++i) chain += "+1";
  EXPECT_EQ(inferred(chain, formats({{"A1", "percent"}})), "percent");
}

}  // namespace
}  // namespace cadrel
