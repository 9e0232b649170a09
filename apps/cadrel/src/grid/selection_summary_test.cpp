/*
 * Tests the bubble text against a fixture sheet where B2:B5 hold 10, 20, 30 and 40, B6 holds text
 * and C2 a boolean, with B2:B6 selected. Those four numbers give a sum of 100, an average of 25
 * and a count of 4. The tests cover formatting by the active cell's format, where the message goes
 * and how it is trimmed, and the fallbacks when fewer than two numbers are selected. They also
 * cover a whole-grid walk and when the cache recomputes.
 */
#include "grid/selection_summary.h"

#include <gtest/gtest.h>

#include "grid/selection.h"

namespace cadrel {
namespace {

// Dereferences the parse without checking, so every caller passes a valid A1 address.
CellAddress at(std::string_view a1) { return *parse_cell_address(a1); }

class Summary : public ::testing::Test {
 protected:
  Summary() {
    values = CellValueMap::from_unsorted({{at("B2"), 10.0},
                                          {at("B3"), 20.0},
                                          {at("B4"), 30.0},
                                          {at("B5"), 40.0},
                                          {at("B6"), std::string("text")},
                                          {at("C2"), true}});
    // The range is zero-based columns and rows: column 1 is B, and rows 1 to 5 are rows 2 to 6.
    select_range(grid, {1, 1, 1, 5});  // B2:B6
  }
  std::optional<std::string> text(std::string_view message, NumberFormat format = {}) {
    return selection_summary_text(message, grid, &values, format);
  }
  GridView grid;
  CellValueMap values;
};

TEST_F(Summary, NumbersAloneInTheNumberFormat) {
  EXPECT_EQ(text("Ready"), "Sum 100.00    Avg 25.00    Count 4");
}

TEST_F(Summary, TheActiveCellsNumberFormatsTheFigures) {
  EXPECT_EQ(text("", NumberFormat::currency(Currency::USD)), "Sum $100.00    Avg $25.00    Count 4");
  // Percent scales by 100, so 100 shows as 10000.00% and 25 as 2500.00%.
  EXPECT_EQ(text("", NumberFormat::percent()), "Sum 10000.00%    Avg 2500.00%    Count 4");
  // A date does not format figures: they fall back to Number.
  EXPECT_EQ(text("", NumberFormat::date(DateFormat::ISO)), "Sum 100.00    Avg 25.00    Count 4");
}

TEST_F(Summary, AMessageComesFirstAndBlankMessagesCountAsNone) {
  EXPECT_EQ(text("  Copied B2:B6 "), "Copied B2:B6    ·    Sum 100.00    Avg 25.00    Count 4");
  EXPECT_EQ(text("   "), "Sum 100.00    Avg 25.00    Count 4");
  // Non-ASCII white space (no-break space, ideographic space) is white space too.
  EXPECT_EQ(text("\u3000Copied\u00A0"), "Copied    ·    Sum 100.00    Avg 25.00    Count 4");
  // After trimming, the message is "Ready", which is never shown, so only the summary remains.
  EXPECT_EQ(text("\u00A0Ready\u3000"), "Sum 100.00    Avg 25.00    Count 4");
}

TEST_F(Summary, FewerThanTwoNumbersShowTheMessageOrTheFormatLabelOrNothing) {
  // B2:C2 holds one number, so the count of 1 gives no summary.
  select_range(grid, {1, 1, 2, 1});  // B2 (a number) and C2 (a boolean)
  EXPECT_EQ(text("Pasted into B2"), "Pasted into B2");
  EXPECT_EQ(text("Ready", NumberFormat::currency(Currency::EUR)), format_label(NumberFormat::currency(Currency::EUR)));
  // "Ready" is hidden and the default format gives no label, so there is no text at all.
  EXPECT_EQ(text("Ready"), std::nullopt);
  EXPECT_EQ(selection_summary_text("", grid, nullptr, {}), std::nullopt);  // no sheet open
}

TEST_F(Summary, AWholeGridSelectionSumsThePopulatedCells) {
  // The whole grid is 16384 by 1048576 cells, but only the six populated entries are visited, and
  // the four numbers still give the same figures.
  select_range(grid, {0, 0, 16383, 1048575});
  EXPECT_EQ(text(""), "Sum 100.00    Avg 25.00    Count 4");
}

TEST_F(Summary, TheCacheRecomputesOnlyWhenAnInputChanged) {
  SelectionSummary summary;
  // The owners are plain ints; the cache compares only their identity.
  auto first_values = std::make_shared<int>(1), second_values = std::make_shared<int>(2);
  const std::string& shown = summary.text("", grid, &values, first_values, {});
  EXPECT_EQ(shown, "Sum 100.00    Avg 25.00    Count 4");

  // The same identity stands for the same values: a change behind it is not seen.
  values.insert_or_assign(at("B3"), 1000.0);
  // Every input is the same, so the same string object comes back still saying 100, even though B3
  // now holds 1000.
  EXPECT_EQ(&summary.text("", grid, &values, first_values, {}), &shown);
  EXPECT_EQ(shown, "Sum 100.00    Avg 25.00    Count 4");

  // A new owner forces recomputation: 10 + 1000 + 30 + 40 = 1080, and 1080 / 4 = 270.
  EXPECT_EQ(summary.text("", grid, &values, second_values, {}), "Sum 1,080.00    Avg 270.00    Count 4");
  EXPECT_EQ(summary.text("Saved", grid, &values, second_values, {}),
            "Saved    ·    Sum 1,080.00    Avg 270.00    Count 4");
  // B2 alone has a count of 1, so only the message remains.
  select_range(grid, {1, 1, 1, 1});
  EXPECT_EQ(summary.text("Saved", grid, &values, second_values, {}), "Saved");
  // With no values, a null owner, no message and the default format, compose gives none, which
  // text returns as the empty string.
  EXPECT_EQ(summary.text("", grid, nullptr, nullptr, {}), "");
}

}  // namespace
}  // namespace cadrel
