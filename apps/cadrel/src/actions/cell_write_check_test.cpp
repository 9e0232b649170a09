#include "actions/cell_write_check.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/cell_address.h"

namespace cadrel {
namespace {

// Stands in for the document store: "s" is the one sheet there is.
const SheetIdentityCheck kOneSheet = [](std::string_view sheet_id) -> CheckResult {
  // The empty id is refused before the lookup, so its message differs from that of an unknown id.
  if (sheet_id.empty()) return orvo::unexpected(make_action_error("sheet id is empty"));
  if (sheet_id != "s") return orvo::unexpected(make_action_error("sheet not found"));
  return {};
};

// The refusal message, or "" for a pass.
std::string message_of(const CheckResult& result) {
  // An error that is not a refusal gives a text that matches no expected message, so such a case
  // fails visibly.
  if (result) return "";
  const std::string* refusal = result.error().refusal();
  return refusal ? *refusal : "(not a refusal)";
}

// Each row gives one write and its expected message, with "" for a pass. The last four rows break
// several rules at once to show which check wins.
TEST(CellWriteCheck, SingleWriteInCheckOrder) {
  struct Row {
    const char* sheet_id;
    std::uint32_t col;
    std::uint32_t row;
    std::string input;
    std::optional<std::string_view> fmt;
    std::string_view message;
  };
  // Exactly kMaxCellInputBytes passes and one byte more is refused. The "general" and "General"
  // rows show that formats are matched case-sensitively, and "date" alone differs from
  // "date:Long".
  const std::string max_input(kMaxCellInputBytes, 'x');
  const Row rows[] = {
      {"s", 16383, 1048575, "5", std::nullopt, ""},  // XFD1048576
      {"s", 16384, 0, "5", std::nullopt, kCellOutsideGrid},
      {"s", 0, 1048576, "5", std::nullopt, kCellOutsideGrid},
      {"s", 0, 0, max_input, std::nullopt, ""},
      {"s", 0, 0, max_input + "x", std::nullopt, kCellInputTooLarge},
      {"s", 0, 0, "12", "general", ""},
      {"s", 0, 0, "", "General", kCellFormatInvalid},
      {"s", 0, 0, "", "currency", kCellFormatInvalid},
      {"s", 0, 0, "", "currency:usd", kCellFormatInvalid},
      {"s", 0, 0, "", "number:2", kCellFormatInvalid},
      {"s", 0, 0, "", "date:Long", ""},
      // The sheet comes first, then the grid, the size and the format.
      {"", 99999, 0, max_input + "x", "bad", "sheet id is empty"},
      {"t", 0, 0, "", std::nullopt, "sheet not found"},
      {"s", 99999, 0, max_input + "x", "bad", kCellOutsideGrid},
      {"s", 0, 0, max_input + "x", "bad", kCellInputTooLarge},
  };
  // On failure the coordinates and input size are printed, since the row itself has no name.
  for (const Row& row : rows) {
    EXPECT_EQ(message_of(validate_cell_write(kOneSheet, row.sheet_id, {row.col, row.row}, row.input, row.fmt)),
              row.message)
        << row.col << "," << row.row << " " << row.input.size() << " bytes";
  }
}

// 16384 two-byte UTF-8 sequences make 32768 bytes and pass. One more makes 32770 bytes, and that
// is refused even though it is only 16385 characters.
TEST(CellWriteCheck, SizeIsCountedInBytes) {
  std::string two_byte_chars;
  for (int i = 0; i < 16384; ++i) two_byte_chars += "\xC3\xA9";
  EXPECT_TRUE(validate_cell_write(kOneSheet, "s", {0, 0}, two_byte_chars, std::nullopt));
  two_byte_chars += "\xC3\xA9";
  EXPECT_EQ(message_of(validate_cell_write(kOneSheet, "s", {0, 0}, two_byte_chars, std::nullopt)), kCellInputTooLarge);
}

// Column i % 100 and row i / 100 give every write its own cell. For example, i = 250 gives column
// 50, row 2, so only the count can fail the list.
std::vector<CellWrite> distinct_writes(std::size_t count) {
  std::vector<CellWrite> writes;
  for (std::size_t i = 0; i < count; ++i) {
    writes.push_back(CellWrite{static_cast<std::uint32_t>(i % 100), static_cast<std::uint32_t>(i / 100), "1",
                               std::nullopt});
  }
  return writes;
}

TEST(CellWriteCheck, ListOfCellWrites) {
  // An empty list still has its sheet checked, as the "t" line below shows.
  EXPECT_TRUE(validate_cell_writes(kOneSheet, "s", {}));
  EXPECT_EQ(message_of(validate_cell_writes(kOneSheet, "t", {})), "sheet not found");
  EXPECT_TRUE(validate_cell_writes(kOneSheet, "s", distinct_writes(kMaxWritesPerAction)));

  // The 16385th write is refused for the count even when it is itself valid.
  EXPECT_EQ(message_of(validate_cell_writes(kOneSheet, "s", distinct_writes(kMaxWritesPerAction + 1))),
            kTooManyCells);
  // ... but a bad write among the first 16384 is refused for itself first.
  std::vector<CellWrite> bad_early = distinct_writes(kMaxWritesPerAction + 1);
  // kGridColumns is one past the last column, so write 19 is outside the grid and wins over the
  // count limit.
  bad_early[19].col = kGridColumns;
  EXPECT_EQ(message_of(validate_cell_writes(kOneSheet, "s", bad_early)), kCellOutsideGrid);

  // Repeated cells, even with equal contents; the first failing write decides.
  const std::vector<CellWrite> repeated = {{0, 0, "1", std::nullopt}, {1, 0, "2", std::nullopt},
                                           {0, 0, "1", std::nullopt}, {0, kGridRows, "3", std::nullopt}};
  // The third write repeats cell (0, 0) before the fourth, which lies outside the grid, is
  // reached.
  EXPECT_EQ(message_of(validate_cell_writes(kOneSheet, "s", repeated)), kCellRepeated);
  // The bad "Number" format is reached before the repeat of cell (1, 0) in the third write.
  const std::vector<CellWrite> bad_format = {{0, 0, "1", "number"}, {1, 0, "2", "Number"}, {1, 0, "2", "number"}};
  EXPECT_EQ(message_of(validate_cell_writes(kOneSheet, "s", bad_format)), kCellFormatInvalid);
  const std::vector<CellWrite> too_large = {{0, 0, std::string(kMaxCellInputBytes + 1, 'x'), std::nullopt}};
  EXPECT_EQ(message_of(validate_cell_writes(kOneSheet, "s", too_large)), kCellInputTooLarge);
}

TEST(CellWriteCheck, ListOfFormatWrites) {
  EXPECT_TRUE(validate_format_writes(kOneSheet, "s", {}));
  // Cell (16383, 1048575) is the last cell of the grid.
  const std::vector<FormatWrite> good = {{0, 0, "percent"}, {16383, 1048575, "time:H12"}};
  EXPECT_TRUE(validate_format_writes(kOneSheet, "s", good));
  const std::vector<FormatWrite> bad = {{0, 0, "percent"}, {1, 1, "date"}};
  EXPECT_EQ(message_of(validate_format_writes(kOneSheet, "s", bad)), kCellFormatInvalid);
  const std::vector<FormatWrite> repeated = {{2, 2, "text"}, {2, 2, "text"}};
  EXPECT_EQ(message_of(validate_format_writes(kOneSheet, "s", repeated)), kCellRepeated);
  std::vector<FormatWrite> many(kMaxWritesPerAction + 1, FormatWrite{0, 0, "text"});
  // Each write gets its own row, so only the count of kMaxWritesPerAction + 1 is at fault.
  for (std::size_t i = 0; i < many.size(); ++i) many[i].row = static_cast<std::uint32_t>(i);
  EXPECT_EQ(message_of(validate_format_writes(kOneSheet, "s", many)), kTooManyCells);
}

TEST(CellWriteCheck, MakeActionErrorIsARefusal) {
  // The text given is kept as the refusal message.
  const orvo::ActionError error = make_action_error(kCellRepeated);
  ASSERT_NE(error.refusal(), nullptr);
  EXPECT_EQ(*error.refusal(), kCellRepeated);
}

}  // namespace
}  // namespace cadrel
