/*
 * Tests the action builders and the identity helpers they use. They check that fresh identities
 * are distinct lower-case version 4 UUIDs and that formats arrive as key texts. They also check
 * that ill-formed UTF-8 from outside becomes U+FFFD while well-formed text is kept. Finally, they
 * check that chart editor text is accepted or refused as chart_edit_action describes. Expected
 * records are compared whole, so any field a builder sets wrongly fails the comparison.
 */
#include "actions/action_builders.h"

#include <gtest/gtest.h>

#include <set>

#include "actions/identity.h"

namespace cadrel {
namespace {

// Stricter than is_uuid_text, which also accepts upper-case hex, as the first expectation below
// shows.
bool is_v4_lower(const std::string& id) {
  if (!is_uuid_text(id)) return false;
  for (const char c : id) {
    if (c >= 'A' && c <= 'F') return false;
  }
  // In the 8-4-4-4-12 layout, index 14 is the version digit and index 19 starts the fourth group,
  // whose first hex digit is 8, 9, a or b for the standard UUID variant.
  return id[14] == '4' && (id[19] == '8' || id[19] == '9' || id[19] == 'a' || id[19] == 'b');
}

TEST(Identity, FreshVersion4UuidsInLowerCase) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const std::string id = new_identity();
    EXPECT_TRUE(is_v4_lower(id)) << id;
    seen.insert(id);
  }
  // A set of 100 means that no two of the 100 identities were equal.
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_TRUE(is_uuid_text("0B6F9A52-3C1D-4E8F-9A7B-2D5C8E1F4A60"));
  // One hex digit short; the next two lines put a letter in place of a hyphen and use a non-hex
  // digit.
  EXPECT_FALSE(is_uuid_text("0b6f9a52-3c1d-4e8f-9a7b-2d5c8e1f4a6"));
  EXPECT_FALSE(is_uuid_text("0b6f9a52x3c1d-4e8f-9a7b-2d5c8e1f4a60"));
  EXPECT_FALSE(is_uuid_text("0b6f9a52-3c1d-4e8f-9a7b-2d5c8e1f4a6g"));
}

TEST(ActionBuilders, CellActionsCarryFormatKeys) {
  // A null format gives a null fmt, and a currency format gives its key text.
  EXPECT_EQ(set_cell_action(2, "s", {1, 3}, "=A1", std::nullopt), (SetCell{2, "s", 1, 3, "=A1", std::nullopt}));
  EXPECT_EQ(set_cell_action(0, "s", {0, 0}, "5", NumberFormat::currency(Currency::EUR)),
            (SetCell{0, "s", 0, 0, "5", std::string("currency:EUR")}));

  const SetCells cells = set_cells_action(
      1, "s", {CellInput{{1, 0}, "b", NumberFormat::date(DateFormat::Long)}, CellInput{{0, 0}, "a", std::nullopt}});
  EXPECT_EQ(cells, (SetCells{1, "s", {CellWrite{1, 0, "b", std::string("date:Long")}, CellWrite{0, 0, "a", std::nullopt}}}));

  // General is still a real format here, and FormatWrite always carries a key, here "general".
  const FormatInput formats[] = {{{0, 0}, NumberFormat::percent()}, {{2, 3}, NumberFormat::general()}};
  EXPECT_EQ(set_formats_action(0, "s", formats),
            (SetFormats{0, "s", {FormatWrite{0, 0, "percent"}, FormatWrite{2, 3, "general"}}}));

  EXPECT_EQ(number_format_option_key(std::nullopt), std::nullopt);
  EXPECT_EQ(number_format_option_key(NumberFormat::time(TimeFormat::H12)), "time:H12");
}

TEST(ActionBuilders, OutsideTextIsRepaired) {
  // A single invalid byte between valid letters becomes one U+FFFD, and its neighbours stay.
  EXPECT_EQ(set_cell_action(0, "s", {0, 0}, "a\xFF" "b", std::nullopt).raw, "a\xEF\xBF\xBD" "b");
  // A lead byte with no continuation at the end of the text is also replaced.
  EXPECT_EQ(set_cells_action(0, "s", {CellInput{{0, 0}, "\xC3", std::nullopt}}).cells[0].raw, "\xEF\xBF\xBD");
  // A truncated three-byte sequence becomes a single replacement, not one per byte.
  EXPECT_EQ(add_sheet_action("T\xE2\x9C").name, "T\xEF\xBF\xBD");
  ImportSheets imported = import_cadrel_action(
      {ImportedSheet{"n\xFE", "id", {CellWrite{0, 0, "ok \xC3\xA9", std::nullopt}, CellWrite{1, 0, "\x80", std::nullopt}}}});
  EXPECT_EQ(imported.sheets[0].name, "n\xEF\xBF\xBD");
  EXPECT_EQ(imported.sheets[0].cells[0].raw, "ok \xC3\xA9");
  EXPECT_EQ(imported.sheets[0].cells[1].raw, "\xEF\xBF\xBD");
  EXPECT_EQ(edit_comment_action(0, "s", "c", "x\xF5y").body, "x\xEF\xBF\xBDy");
}

// Each creating builder draws its own identity: two AddSheet actions with the same name still
// differ.
TEST(ActionBuilders, FreshIdentitiesWhereSomethingIsCreated) {
  const AddSheet a = add_sheet_action("Sheet2");
  const AddSheet b = add_sheet_action("Sheet2");
  EXPECT_EQ(a.name, "Sheet2");
  EXPECT_TRUE(is_v4_lower(a.new_sheet_id));
  EXPECT_NE(a.new_sheet_id, b.new_sheet_id);

  const DuplicateSheet duplicate = duplicate_sheet_action(3, "s");
  EXPECT_EQ(duplicate.idx, 3u);
  EXPECT_EQ(duplicate.sheet_id, "s");
  EXPECT_TRUE(is_v4_lower(duplicate.new_sheet_id));

  EXPECT_EQ(rename_sheet_action(1, "s", "New"), (RenameSheet{1, "s", "New"}));

  // The corners 3,4,1,2 are deliberately out of order, to show that put_chart_action stores them
  // as given.
  const PutChart line = put_chart_action(0, "s", "Sales", ChartKind::Line, {3, 4, 1, 2});
  EXPECT_EQ(line.kind, "line");
  EXPECT_TRUE(is_v4_lower(line.chart_id));
  EXPECT_EQ((std::array{line.c0, line.r0, line.c1, line.r1}), (std::array<std::uint32_t, 4>{3, 4, 1, 2}));
  EXPECT_EQ(put_chart_action(0, "s", "Sales", ChartKind::Column, {0, 0, 0, 0}).kind, "column");

  const PutComment comment = put_comment_action(0, "s", {1, 2, 3, 4}, "Ada", "Hi");
  EXPECT_TRUE(is_v4_lower(comment.comment_id));
  EXPECT_EQ(comment.author, "Ada");
  EXPECT_EQ(comment.body, "Hi");
  // The reply refers to the parent comment's id and gets a fresh id of its own.
  const ReplyComment reply = reply_comment_action(0, "s", comment.comment_id, "Bob", "Re");
  EXPECT_EQ(reply.comment_id, comment.comment_id);
  EXPECT_TRUE(is_v4_lower(reply.reply_id));
  EXPECT_NE(reply.reply_id, comment.comment_id);
}

TEST(ActionBuilders, ChartKindText) {
  EXPECT_EQ(chart_kind_from_text("line"), ChartKind::Line);
  EXPECT_EQ(chart_kind_from_text("column"), ChartKind::Column);
  // Matching is exact: a capital letter, a leading space, an unknown kind and the empty text are
  // all refused.
  for (const char* text : {"Line", " line", "bar", ""}) EXPECT_EQ(chart_kind_from_text(text), std::nullopt) << text;
}

TEST(ActionBuilders, ChartEditorText) {
  struct Row {
    const char* text;
    std::optional<std::array<std::uint32_t, 4>> corners;  // c0, r0, c1, r1
    const char* title;
    const char* kind;
  };
  // Each row gives the editor text and the expected corners, title and kind; null corners mean the
  // text is refused.
  const Row rows[] = {
      {"Sales | Column | b5:A1", std::array<std::uint32_t, 4>{0, 0, 1, 4}, "Sales", "column"},
      {"| line | C3", std::array<std::uint32_t, 4>{2, 2, 2, 2}, "", "line"},
      {"  Q1 results |LINE|$A$1 : $B$2 ", std::array<std::uint32_t, 4>{0, 0, 1, 1}, "Q1 results", "line"},
      {"T\u00a0| line | A1:XFE9", std::array<std::uint32_t, 4>{0, 0, 16384, 8}, "T", "line"},  // no grid bound here
      {"Sales | pie | A1:B5", std::nullopt, "", ""},
      {"Sales | line", std::nullopt, "", ""},
      {"a | line | A1 | x", std::nullopt, "", ""},
      {"a | line | 1A", std::nullopt, "", ""},
      {"a | line | A1:", std::nullopt, "", ""},
      {"", std::nullopt, "", ""},
  };
  for (const Row& row : rows) {
    const std::optional<PutChart> chart = chart_edit_action(2, "s", "chart-1", row.text);
    // ASSERT stops the row on a mismatch, so the dereference of row.corners below only runs when a
    // chart was expected.
    ASSERT_EQ(chart.has_value(), row.corners.has_value()) << row.text;
    if (!chart) continue;
    EXPECT_EQ(*chart, (PutChart{2, "s", "chart-1", row.title, row.kind, (*row.corners)[0], (*row.corners)[1],
                                (*row.corners)[2], (*row.corners)[3]}))
        << row.text;
  }
}

}  // namespace
}  // namespace cadrel
