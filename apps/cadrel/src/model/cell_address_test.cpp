/*
 * GoogleTest cases for the A1 address functions and the sheet-name rules in cell_address.h. Each
 * test walks a table of inputs and expected results, and the reader cases check that failure
 * returns nullopt rather than throwing.
 */
#include "model/cell_address.h"

#include <gtest/gtest.h>

namespace cadrel {
namespace {

TEST(ColumnLetters, BijectiveBase26) {
  const struct {
    std::uint32_t col;
    std::string_view letters;
  } cases[] = {
      {0, "A"},     {25, "Z"},      {26, "AA"},       {51, "AZ"},           {52, "BA"},
      {701, "ZZ"},  {702, "AAA"},   {16383, "XFD"},   {4294967294, "MWLQKWU"}, {4294967295, "MWLQKWV"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(column_letters(c.col), c.letters);
    // The top column has letters, but reading them back needs one-based 4294967296, which exceeds
    // uint32, so that single case expects nothing.
    EXPECT_EQ(column_index_from_letters(c.letters), c.col == 4294967295 ? std::nullopt : std::optional(c.col))
        << c.letters;
  }
}

TEST(ColumnIndexFromLetters, RejectsWhatIsNoColumn) {
  EXPECT_EQ(column_index_from_letters("xFd"), 16383u);
  for (const std::string_view bad : {"", "A1", "A B", "\u00C4", "MWLQKWV", "AAAAAAAAAAAAAAAAAAAA"}) {
    EXPECT_EQ(column_index_from_letters(bad), std::nullopt) << bad;
  }
}

TEST(CellAddressText, WritesRowPlusOne) {
  EXPECT_EQ(cell_address_text(0, 0), "A1");
  EXPECT_EQ(cell_address_text(26, 9), "AA10");
  EXPECT_EQ(cell_address_text(CellAddress{16383, 1048575}), "XFD1048576");
  // Row 4294967294 is the largest row that still gets row + 1, and the next line shows the
  // saturation case.
  EXPECT_EQ(cell_address_text(0, 4294967294), "A4294967295");
  EXPECT_EQ(cell_address_text(0, 4294967295), "A4294967295");  // saturates, never wraps to 0
}

TEST(ParseCellAddress, Accepts) {
  const struct {
    std::string_view text;
    CellAddress address;
  } cases[] = {
      {"A1", {0, 0}},          {" b2 ", {1, 1}},     {"$C$3", {2, 2}},  {"$C3", {2, 2}},
      {"C$3", {2, 2}},         {"A01", {0, 0}},      {"XFD1048576", {16383, 1048575}},
      {"ZZZZ1", {475253, 0}},  {"A4000000", {0, 3999999}},  // no grid bound
      {"\u00A0A1\u2003", {0, 0}},  // Unicode white space
      {"A4294967295", {0, 4294967294}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_cell_address(c.text), c.address) << c.text;
}

TEST(ParseCellAddress, Rejects) {
  for (const std::string_view bad : {"", "A0", "A", "1", "$$A1", "A$$1", "A 1", "A1B", "A+1", "A-1", "A1.5",
                                     "A4294967296", "MWLQKWV1", "$", "A$", "\u00C41"}) {
    EXPECT_EQ(parse_cell_address(bad), std::nullopt) << bad;
  }
}

TEST(GridRangeIsValid, CornersInsideAndInOrder) {
  EXPECT_TRUE(grid_range_is_valid(0, 0, 16383, 1048575));
  EXPECT_TRUE(grid_range_is_valid(5, 5, 5, 5));
  EXPECT_FALSE(grid_range_is_valid(1, 0, 0, 0));
  EXPECT_FALSE(grid_range_is_valid(0, 1, 0, 0));
  EXPECT_FALSE(grid_range_is_valid(0, 0, 16384, 0));
  EXPECT_FALSE(grid_range_is_valid(0, 0, 0, 1048576));
}

TEST(SheetNameRules, ControlCharacters) {
  using namespace std::string_view_literals;
  // The sv literals keep the embedded NUL in "a\0b"; a plain literal would end at it.
  for (const std::string_view bad : {"a\tb"sv, "a\nb"sv, "\x7F"sv, "x\u0085"sv, "\u009F"sv, "a\0b"sv}) {
    EXPECT_TRUE(has_control_chars(bad));
  }
  // U+00A0 (C2 A0) and the four-byte emoji must pass, which shows only C2 80 to C2 9F counts as
  // C1.
  for (const std::string_view good : {"Sheet1", "Caf\u00E9 \u00A0", "\U0001F600 plan", "\u00A0"}) {
    EXPECT_FALSE(has_control_chars(good)) << good;
  }
}

TEST(SheetNameRules, Sanitize) {
  EXPECT_EQ(sanitize_sheet_name("Q1/Q2 [plan]?"), "Q1_Q2 _plan__");
  EXPECT_EQ(sanitize_sheet_name("a:b*c\\d"), "a_b_c_d");
  // The bytes of "é" are not any of the seven ASCII characters, so multi-byte text passes through
  // unchanged.
  EXPECT_EQ(sanitize_sheet_name("\u00E9t\u00E9"), "\u00E9t\u00E9");
}

}  // namespace
}  // namespace cadrel
