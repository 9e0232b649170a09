/*
 * Pins the exact output of the record writers and the rules they rely on: compact JSON for each
 * kind of field, JSON string escaping and UTF-8 repair, repaired text decoding back, the
 * diagnostic text, the order of variant alternatives, enumeration names matching the model, and
 * field-by-field equality. Every check compares against a literal string, so any change in
 * spacing, field order or escaping fails here.
 */
#include <gtest/gtest.h>

#include <string>

#include "actions/json_text.h"
#include "actions/record_enums.h"
#include "actions/record_json.h"
#include "actions/record_samples.h"

namespace cadrel {
namespace {

TEST(RecordEncode, ExactCompactText) {
  struct Row {
    CadrelAction action;
    const char* json;
  };
  // The rows cover each value kind: an absent optional as null, a nested list of records,
  // enumeration names, a boolean, an empty list, and the largest 64-bit and 32-bit unsigned values
  // as plain digits.
  const Row rows[] = {
      {SetCell{0, "s", 1, 2, "5", std::nullopt},
       R"({"SetCell":{"sheet":0,"sheet_id":"s","col":1,"row":2,"raw":"5","fmt":null}})"},
      {SetCells{0, "s", {CellWrite{0, 0, "5", "number"}}},
       R"({"SetCells":{"sheet":0,"sheet_id":"s","cells":[{"col":0,"row":0,"raw":"5","fmt":"number"}]}})"},
      {SetDocSettings{Currency::EUR, std::nullopt, TimeFormat::H12},
       R"({"SetDocSettings":{"currency":"EUR","date_format":null,"time_format":"H12"}})"},
      {SetCommentResolved{0, "s", "c", true},
       R"({"SetCommentResolved":{"sheet":0,"sheet_id":"s","comment_id":"c","resolved":true}})"},
      {ImportSheets{}, R"({"ImportSheets":{"sheets":[]}})"},
      {SetSheetColor{18446744073709551615ull, "s", 5u},
       R"({"SetSheetColor":{"idx":18446744073709551615,"sheet_id":"s","color":5}})"},
      {InsertColumn{0, "s", 4294967295u}, R"({"InsertColumn":{"sheet":0,"sheet_id":"s","at":4294967295}})"},
  };
  for (const Row& row : rows) EXPECT_EQ(serialize_action_json(row.action), row.json);

  struct OperationRow {
    CadrelOperation operation;
    const char* json;
  };
  // ImportCsv, whose only field is absent, still writes an object. Only alternatives without
  // fields, like OpenCommandPalette, become bare strings.
  const OperationRow operations[] = {
      {ImportCsv{}, R"({"ImportCsv":{"path":null}})"},
      {ExportXlsx{std::string("/tmp/a.xlsx")}, R"({"ExportXlsx":{"path":"/tmp/a.xlsx"}})"},
      {OpenCommandPalette{}, R"("OpenCommandPalette")"},
      {ToggleFormulaView{}, R"("ToggleFormulaView")"},
      {GoToCell{"B7"}, R"({"GoToCell":{"reference":"B7"}})"},
      {RevealCell{"id", 1, 6}, R"({"RevealCell":{"sheet_id":"id","col":1,"row":6}})"},
  };
  for (const OperationRow& row : operations) EXPECT_EQ(serialize_operation_json(row.operation), row.json);
}

TEST(RecordEncode, StringEscapes) {
  struct Row {
    std::string text;
    const char* json;
  };
  const Row rows[] = {
      {"plain / slash", R"("plain / slash")"},
      {"\"q\" \\", R"("\"q\" \\")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\0\x01\x1f\x7f", 4), "\"\\u0000\\u0001\\u001f\x7f\""},
      {"\x1b[0m", R"("\u001b[0m")"},
      {"é ✓ 😀", "\"é ✓ 😀\""},
      // Ill-formed UTF-8 is written as U+FFFD, one per maximal ill-formed part.
      {"a\xFF" "b", "\"a\xEF\xBF\xBD" "b\""},
      {"\xE2\x9C", "\"\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"\xF0\x9F\x98", "\"\xEF\xBF\xBD\""},
  };
  for (const Row& row : rows) {
    std::string out;
    json::append_string(out, row.text);
    EXPECT_EQ(out, row.json);
  }
}

TEST(RecordEncode, RepairedTextDecodesBack) {
  // The lone 0xC3 byte is repaired on writing, so the decoded name holds U+FFFD instead. This also
  // shows that action_from_json accepts the writer's output.
  const CadrelAction action = RenameSheet{0, "s", "bad \xC3 byte"};
  auto decoded = action_from_json(serialize_action_json(action));
  ASSERT_TRUE(decoded);
  EXPECT_EQ(*decoded, (CadrelAction{RenameSheet{0, "s", "bad \xEF\xBF\xBD byte"}}));
}

TEST(RecordEncode, DebugText) {
  // Same SetCell as the JSON row: names unquoted, ", " separators, spaces inside braces, None for
  // the absent fmt.
  EXPECT_EQ(action_debug_text(SetCell{0, "s", 1, 2, "5", std::nullopt}),
            R"(SetCell { sheet: 0, sheet_id: "s", col: 1, row: 2, raw: "5", fmt: None })");
  EXPECT_EQ(action_debug_text(SetCells{0, "s", {CellWrite{0, 0, "a\"\n", "text"}}}),
            R"(SetCells { sheet: 0, sheet_id: "s", cells: [CellWrite { col: 0, row: 0, raw: "a\"\n", fmt: Some("text") }] })");
  EXPECT_EQ(action_debug_text(SetDocSettings{std::nullopt, DateFormat::Long, std::nullopt}),
            "SetDocSettings { currency: None, date_format: Some(Long), time_format: None }");
  // color is optional, so this shows Some(2) where the JSON form writes a bare number.
  EXPECT_EQ(action_debug_text(SetSheetColor{1, "s", 2u}), R"(SetSheetColor { idx: 1, sheet_id: "s", color: Some(2) })");
  EXPECT_EQ(operation_debug_text(OpenCommandPalette{}), "OpenCommandPalette");
  EXPECT_EQ(operation_debug_text(ImportOds{std::string("/a")}), R"(ImportOds { path: Some("/a") })");
}

TEST(RecordEncode, VariantNamesInDeclarationOrder) {
  const char* action_names[] = {"ImportSheets", "SetCell", "SetFormat", "SetCells", "SetFormats", "AddSheet",
                                "InsertSheet", "DeleteSheet", "RenameSheet", "MoveSheet", "DuplicateSheet",
                                "SetSheetColor", "InsertRow", "DeleteRow", "InsertColumn", "DeleteColumn",
                                "SetDocSettings", "PutChart", "DeleteChart", "PutComment", "ReplyComment",
                                "EditComment", "DeleteComment", "SetCommentResolved"};
  const auto actions = samples::every_action();
  // every_action gives one sample per alternative in declaration order. Each index must match the
  // variant index and the i-th name, which fixes the order of the alternatives.
  ASSERT_EQ(actions.size(), std::size(action_names));
  for (std::size_t i = 0; i < actions.size(); ++i) {
    EXPECT_EQ(actions[i].index(), i);
    EXPECT_EQ(action_variant_name(actions[i]), action_names[i]);
  }
  const auto operations = samples::every_operation();
  ASSERT_EQ(operations.size(), 11u);
  for (std::size_t i = 0; i < operations.size(); ++i) EXPECT_EQ(operations[i].index(), i);
}

// The JSON names of the members are the texts the format keys use.
TEST(RecordEncode, MemberNamesMatchTheModel) {
  // Every ordinal is cast in turn. The bounds 4 and 2 match the DateFormat and TimeFormat table
  // sizes, so a table out of step with the model fails.
  for (int i = 0; i < kCurrencyCount; ++i) {
    EXPECT_EQ(enum_name(static_cast<Currency>(i)), currency_code(static_cast<Currency>(i)));
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(enum_name(static_cast<DateFormat>(i)), date_format_name(static_cast<DateFormat>(i)));
  }
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(enum_name(static_cast<TimeFormat>(i)), time_format_name(static_cast<TimeFormat>(i)));
  }
}

TEST(RecordEquality, ComparesEveryField) {
  const PutChart chart{0, "s", "c", "t", "line", 0, 0, 1, 4};
  PutChart other = chart;
  EXPECT_EQ(chart, other);
  other.r1 = 5;  // the last field counts too
  EXPECT_NE(chart, other);
  // Different alternatives with equal fields are unequal, because variant comparison checks the
  // held index. An absent optional also differs from an empty string.
  EXPECT_NE((CadrelAction{DeleteRow{0, "s", 1}}), (CadrelAction{InsertRow{0, "s", 1}}));
  EXPECT_NE((SetCell{0, "s", 1, 2, "5", std::nullopt}), (SetCell{0, "s", 1, 2, "5", std::string("")}));
}

}  // namespace
}  // namespace cadrel
