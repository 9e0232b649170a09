/*
 * Tests fill_series through small builders of number, text, date and typed sources, mostly by
 * comparing only the raw inputs of the generated cells. The builders store raw text, value and
 * format the way a cell would hold them, so each test reaches the dispatch in fill_series the way
 * a real line of cells would. Expected numbers are derived from the same doubles the fill
 * computes, so equality is exact rather than approximate.
 */
#include "fill/fill_series.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/dates.h"
#include "model/typed_input.h"
#include "model/value_display.h"

namespace cadrel {
namespace {

// Raw text is the general display text of the number, and the value is the double itself.
FillSource number(double x, NumberFormat format = NumberFormat::general()) {
  return {general_number_text(x), x, format};
}
// The value is the text itself, so source_cell_text reads it back unchanged.
FillSource text(std::string t) { return {t, CellValue(t), NumberFormat::general()}; }
// A date source is its serial number with a date format, ISO unless a style is given.
FillSource date(std::int64_t y, std::int64_t m, std::int64_t d, DateFormat style = DateFormat::ISO) {
  return number(date_to_serial(y, m, d), NumberFormat::date(style));
}
// The expected input for a date, built with the same number text the fill writes.
std::string date_input(std::int64_t y, std::int64_t m, std::int64_t d) {
  return format_series_number(date_to_serial(y, m, d));
}

// Defaults to filling down, step (0, 1), and keeps only the raw inputs.
std::vector<std::string> inputs(const std::vector<FillSource>& sources, std::size_t count,
                                std::int64_t col_step = 0, std::int64_t row_step = 1) {
  std::vector<std::string> out;
  for (const FilledCell& c : fill_series(sources, count, col_step, row_step)) out.push_back(c.raw);
  return out;
}

using Inputs = std::vector<std::string>;

// One table row: a label for failures, the sources, how many cells to make and the expected
// inputs.
struct SeriesCase {
  const char* name;
  std::vector<FillSource> sources;
  std::size_t count;
  Inputs expected;
};

// Worked checks: 10, 7 steps by -3; Mon, Wed, Fri steps by two through index 7 mod 7 = 0, "Sun";
// Jan, Feb, Apr has uneven gaps, so one step to "May"; A9 and B9 differ in prefix and repeat.
TEST(FillSeries, ContinuesEachKindOfSeries) {
  const SeriesCase cases[] = {
      {"arithmetic", {number(1), number(2)}, 3, {"3", "4", "5"}},
      // Not arithmetic: the least-squares line through (0,2) (1,4) (2,7),
      // 9 1/3 and 11 5/6, as doubles compute and hold them.
      {"least squares", {number(2), number(4), number(7)}, 2, {"9.333333333333334", "11.833333333333334"}},
      {"one number repeats", {number(5)}, 3, {"5", "5", "5"}},
      // 0.1 + 2 * 0.1 in doubles is not the double nearest 0.3; its text
      // keeps the difference, so the cell holds what was computed.
      {"start plus steps, every digit kept", {number(0.1), number(0.2)}, 2, {"0.30000000000000004", "0.4"}},
      {"descending", {number(10), number(7)}, 4, {"4", "1", "-2", "-5"}},
      {"one numbered text counts up", {text("Item 9")}, 2, {"Item 10", "Item 11"}},
      {"zero padding keeps the width", {text("Item 01"), text("Item 02")}, 1, {"Item 03"}},
      {"numbered text steps", {text("Q1"), text("Q3")}, 2, {"Q5", "Q7"}},
      {"negative numbers are not padded", {text("Q03"), text("Q01")}, 2, {"Q-1", "Q-3"}},
      {"different prefixes repeat", {text("A9"), text("B9")}, 3, {"A9", "B9", "A9"}},
      {"short months ignore case", {text("jan"), text("feb")}, 2, {"Mar", "Apr"}},
      {"months step backwards", {text("Mar"), text("Jan")}, 2, {"Nov", "Sep"}},
      {"weekdays step by two", {text("Mon"), text("Wed"), text("Fri")}, 2, {"Sun", "Tue"}},
      {"one month wraps", {text("Dec")}, 1, {"Jan"}},
      {"long names keep their list", {text("Monday")}, 2, {"Tuesday", "Wednesday"}},
      {"uneven names step by one", {text("Jan"), text("Feb"), text("Apr")}, 1, {"May"}},
      {"plain text repeats", {text("x"), text("y")}, 3, {"x", "y", "x"}},
  };
  // The case name tells which row failed.
  for (const SeriesCase& c : cases) {
    EXPECT_EQ(inputs(c.sources, c.count), c.expected) << c.name;
  }
}

// Jan 31 to Feb 29 is 29 days, and Feb 29 of 2024 plus 29 days is Mar 29.
TEST(FillSeries, DatesContinueByMonthsOnlyOnTheSameDay) {
  // Different days of the month: by days, 29 days apart.
  EXPECT_EQ(inputs({date(2024, 1, 31), date(2024, 2, 29)}, 1), Inputs{date_input(2024, 3, 29)});
  // Same day, two months apart: May 31, then Jul 31.
  EXPECT_EQ(inputs({date(2024, 1, 31), date(2024, 3, 31)}, 2),
            (Inputs{date_input(2024, 5, 31), date_input(2024, 7, 31)}));
  // The day is cut to the length of the month, February of a leap year included.
  EXPECT_EQ(inputs({date(2023, 11, 30), date(2023, 12, 30)}, 2),
            (Inputs{date_input(2024, 1, 30), date_input(2024, 2, 29)}));
  // 2100 is not a leap year, so Jan 31 plus a month gives Feb 28.
  EXPECT_EQ(inputs({date(2099, 12, 31), date(2100, 1, 31)}, 1), Inputs{date_input(2100, 2, 28)});
  // A single date counts on by days, not months.
  EXPECT_EQ(inputs({date(2024, 1, 31)}, 2), (Inputs{date_input(2024, 2, 1), date_input(2024, 2, 2)}));
  // Twelve months back per step, across year boundaries.
  EXPECT_EQ(inputs({date(2024, 3, 15), date(2023, 3, 15)}, 1), Inputs{date_input(2022, 3, 15)});
}

TEST(FillSeries, DatesDropTheTimeAndTakeTheLastStyle) {
  std::vector<FillSource> sources = {date(2024, 3, 5, DateFormat::US), date(2024, 3, 6, DateFormat::Long)};
  // Adds a time of day to the first date; the fill must floor it away.
  sources[0].value = std::get<double>(sources[0].value) + 0.75;
  const std::vector<FilledCell> out = fill_series(sources, 1, 0, 1);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].raw, date_input(2024, 3, 7));
  // The output takes the last source's Long style, not the first's US style.
  EXPECT_EQ(out[0].format, NumberFormat::date(DateFormat::Long));
}

// Formats repeat with the sources: percent, EUR, percent.
TEST(FillSeries, FormatsCycleWithTheSources) {
  const std::vector<FillSource> sources = {number(1, NumberFormat::percent()),
                                           number(2, NumberFormat::currency(Currency::EUR))};
  const std::vector<FilledCell> out = fill_series(sources, 3, 0, 1);
  EXPECT_EQ(out, (std::vector<FilledCell>{{"3", NumberFormat::percent()},
                                          {"4", NumberFormat::currency(Currency::EUR)},
                                          {"5", NumberFormat::percent()}}));
}

TEST(FillSeries, TimesContinueAsNumbers) {
  const std::vector<FillSource> sources = {number(0.375, NumberFormat::time(TimeFormat::H24)),
                                           number(0.5, NumberFormat::time(TimeFormat::H24))};
  const std::vector<FilledCell> out = fill_series(sources, 1, 0, 1);
  // 0.375 and 0.5 step by 0.125, so the next value is 0.625 and keeps the time format.
  EXPECT_EQ(out, (std::vector<FilledCell>{{"0.625", NumberFormat::time(TimeFormat::H24)}}));
}

// A source as typing stores it: the canonical text, the number it reads as
// and the format typing suggests.
FillSource typed(std::string_view text) {
  const TypedInput input = parse_typed_input(text, Currency::USD);
  // Non-numeric text falls back to the value 0.
  return {input.raw, parse_number_text(input.raw).value_or(0), input.number_format};
}

// Each new cell is the first source plus its position times the step, as
// doubles compute it, and its text reads back as exactly that: no cell is
// built from a rounded neighbour, so nothing accumulates down the series.
TEST(FillSeries, TypedTimesAndDecimalsContinueAsStartPlusSteps) {
  const struct {
    const char* first;
    const char* second;
    std::size_t count;
  } cases[] = {
      {"00:00", "00:30", 48},
      {"09:00", "09:30", 48},
      {"00:00", "00:20", 48},
      {"08:00", "08:20", 48},
      {"0.1", "0.2", 100},
      {"1.7", "1.6", 100},
  };
  for (const auto& c : cases) {
    const std::vector<FillSource> sources = {typed(c.first), typed(c.second)};
    const double start = std::get<double>(sources[0].value);
    const double step = std::get<double>(sources[1].value) - start;
    const std::vector<FilledCell> out = fill_series(sources, c.count, 0, 1);
    ASSERT_EQ(out.size(), c.count) << c.first;
    for (std::size_t k = 0; k < c.count; ++k) {
      // k + 2 because the two sources occupy positions 0 and 1.
      const double expected = start + static_cast<double>(k + 2) * step;
      EXPECT_EQ(parse_number_text(out[k].raw), expected) << c.first << ", " << c.second << " cell " << k;
      // Formats alternate with the two sources.
      EXPECT_EQ(out[k].format, sources[k % 2].format) << c.first << " cell " << k;
    }
  }
}

TEST(FillSeries, FormulasAreCopiedWithMovedReferences) {
  // One formula moves one row per copy: A2, A3, A4.
  EXPECT_EQ(inputs({text("=A1")}, 3), (Inputs{"=A2", "=A3", "=A4"}));
  EXPECT_EQ(inputs({text("=A1"), text("x")}, 4), (Inputs{"=A3", "x", "=A5", "x"}));
  // Filling right moves relative columns only; the absolute $B$1 stays put.
  EXPECT_EQ(inputs({text("=A1+$B$1")}, 2, 1, 0), (Inputs{"=B1+$B$1", "=C1+$B$1"}));
  // One formula makes the whole line a copy, numbers included.
  EXPECT_EQ(inputs({number(1), number(2), text("=A1")}, 4), (Inputs{"1", "2", "=A4", "1"}));
}

TEST(FillSeries, NothingToFill) {
  EXPECT_TRUE(fill_series({}, 3, 0, 1).empty());
  const std::vector<FillSource> one = {number(1)};
  // Zero cells requested gives nothing even with a source.
  EXPECT_TRUE(fill_series(one, 0, 0, 1).empty());
}

TEST(FillSeries, SourceTextPrefersTheComputedValue) {
  // An Empty value falls back to the trimmed input.
  EXPECT_EQ(source_cell_text({"  Jan  ", std::monostate{}, NumberFormat::general()}), "Jan");
  EXPECT_EQ(source_cell_text({"=1+1", 2.0, NumberFormat::general()}), "2");
  EXPECT_EQ(source_cell_text({"=1/0", ErrorValue::DivZero, NumberFormat::general()}), "#DIV/0!");
  EXPECT_TRUE(is_formula_text("  =A1"));
  // Only a leading "=" marks a formula.
  EXPECT_FALSE(is_formula_text("A1="));
}

TEST(FillSeries, SeriesNumberText) {
  // Negative zero is written as "0".
  EXPECT_EQ(format_series_number(-0.0), "0");
  EXPECT_EQ(format_series_number(-12), "-12");
  EXPECT_EQ(format_series_number(45292), "45292");
  EXPECT_EQ(format_series_number(2.5), "2.5");
  EXPECT_EQ(format_series_number(1e15), "1000000000000000");
  EXPECT_EQ(format_series_number(1.0 / 3), "0.3333333333333333");
}

TEST(FillSeries, NumericValueFollowsTheLeastSquaresLine) {
  const double ys[] = {1, 3, 2, 4};
  // Slope 0.8, intercept 1.3 for these points.
  EXPECT_NEAR(fill_numeric_value(ys, 4), 4.5, 1e-12);
  const double one[] = {7};
  // fill_numeric_value repeats one number, while fill_step_value counts up: 7 plus 3 is 10.
  EXPECT_EQ(fill_numeric_value(one, 3), 7);
  EXPECT_EQ(fill_step_value(one, 3), 10);
}

}  // namespace
}  // namespace cadrel
