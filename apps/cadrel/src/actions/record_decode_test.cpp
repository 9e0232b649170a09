/*
 * Tests decoding of actions, operations and locales through their public entry points. Refused
 * payloads are matched by a substring of the error text, so each row names only the distinctive
 * part, while error positions are checked separately as exact line and column. Equivalent
 * spellings are compared as decoded values. Round trips run every sample through the writer and
 * back. The locale tests cover the parsed-value rules: the last repeated member wins, enumeration
 * maps need a single key, and a too-long array is refused by its whole length.
 */
#include <gtest/gtest.h>

#include <string>

#include "actions/record_json.h"
#include "actions/record_samples.h"

namespace cadrel {
namespace {

// Every action name in CadrelAction's order, as unknown_variant prints it. It has to follow any
// change to that variant's alternatives or their order.
const char kAllActions[] =
    "one of `ImportSheets`, `SetCell`, `SetFormat`, `SetCells`, `SetFormats`, `AddSheet`, `InsertSheet`, "
    "`DeleteSheet`, `RenameSheet`, `MoveSheet`, `DuplicateSheet`, `SetSheetColor`, `InsertRow`, `DeleteRow`, "
    "`InsertColumn`, `DeleteColumn`, `SetDocSettings`, `PutChart`, `DeleteChart`, `PutComment`, `ReplyComment`, "
    "`EditComment`, `DeleteComment`, `SetCommentResolved`";
// The eleven operation names in CadrelOperation's order, matching its static_assert count.
const char kAllOperations[] =
    "one of `ImportCsv`, `ImportXlsx`, `ImportOds`, `ExportCsv`, `ExportXlsx`, `ExportOds`, `OpenCommandPalette`, "
    "`GoToCell`, `ToggleFormulaView`, `RevealSheet`, `RevealCell`";

std::string action_error(std::string_view payload) {
  auto decoded = action_from_json(payload);
  // A wrongly accepted payload yields "decoded: …" text. The substring check then fails and shows
  // what the payload became.
  return decoded ? "decoded: " + action_debug_text(*decoded) : decoded.error().text();
}

std::string operation_error(std::string_view payload) {
  auto decoded = operation_from_json(payload);
  return decoded ? "decoded: " + operation_debug_text(*decoded) : decoded.error().text();
}

CadrelAction decode_action(std::string_view payload) {
  auto decoded = action_from_json(payload);
  EXPECT_TRUE(decoded) << payload << ": " << decoded.error().text();
  // On failure the test is marked failed and a default action is returned, so the comparison that
  // follows still runs.
  return decoded ? *decoded : CadrelAction{};
}

// Each payload is refused, and the error contains the text (the system's
// texts are exact; the position suffix is the reader's).
struct ErrorRow {
  const char* payload;
  std::string message;
};

TEST(ActionDecode, RefusedPayloads) {
  // Some rows turn on decoding order. The cut-off {"SetCell":{"col":1,"col" still reports the
  // duplicate, because that check runs before the colon. [0,"s",1,2,"5",null,7] reaches
  // close_array with one element left over. A literal beyond the u64 range is described as
  // floating point.
  const ErrorRow rows[] = {
      // Missing fields: the first missing one in declaration order.
      {R"({"SetCell":{"sheet":0,"sheet_id":"s","col":1,"raw":"5"}})", "missing field `row`"},
      {R"({"SetCell":{"sheet":0,"sheet_id":"s","raw":"5"}})", "missing field `col`"},
      {R"({"ImportSheets":{}})", "missing field `sheets`"},
      {R"({"ImportSheets":{"sheets":[{"name":"a","cells":[]}]}})", "missing field `sheet_id`"},
      // A repeated field, even with an equal value, at its second name.
      {R"({"DeleteSheet":{"idx":0,"sheet_id":"s","idx":0}})", "duplicate field `idx`"},
      {R"({"SetCell":{"col":1,"col":"not read"}})", "duplicate field `col`"},
      {R"({"SetCell":{"col":1,"col")", "duplicate field `col`"},
      // Array bodies.
      {R"({"SetCell":[0,"s",1,2,"5"]})",
       "invalid length 5, expected struct variant CadrelAction::SetCell with 6 elements"},
      {R"({"SetCell":[0,"s",1,2,"5",null,7]})", "expected `]`"},
      {R"({"ImportSheets":[]})",
       "invalid length 0, expected struct variant CadrelAction::ImportSheets with 1 element"},
      {R"({"SetCells":[0,"s",[[0,0]]]})", "invalid length 2, expected struct CellWrite with 4 elements"},
      {R"({"SetFormats":[0,"s",[{"col":0,"row":0}]]})", "missing field `fmt`"},
      {R"({"SetFormats":[0,"s",[[0]]]})", "invalid length 1, expected struct FormatWrite with 3 elements"},
      {R"({"ImportSheets":[[["n"]]]})", "invalid length 1, expected struct ImportedSheet with 3 elements"},
      // Numbers.
      {R"({"SetCell":{"col":4294967296}})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"SetCell":{"col":-1}})", "invalid value: integer `-1`, expected u32"},
      {R"({"SetCell":{"sheet":-9223372036854775808}})",
       "invalid value: integer `-9223372036854775808`, expected u64"},
      {R"({"SetCell":{"col":1.0}})", "invalid type: floating point `1.0`, expected u32"},
      {R"({"SetCell":{"col":1e0}})", "invalid type: floating point `1e0`, expected u32"},
      {R"({"SetCell":{"col":-0}})", "invalid type: floating point `-0`, expected u32"},
      {R"({"SetCell":{"sheet":18446744073709551616}})",
       "invalid type: floating point `18446744073709551616`, expected u64"},
      {R"({"SetCell":{"col":"1"}})", "invalid type: string \"1\", expected u32"},
      // Found values are quoted in part when they are long.
      {R"({"SetCell":{"col":"0123456789012345678901234567890123456789012345678901234567890123456789"}})",
       "invalid type: string \"0123456789012345678901234567890123456789012345678901234567890123\"…, expected u32"},
      {R"({"SetCell":{"col":1.0123456789012345678901234567890123456789012345678901234567890123456789}})",
       "invalid type: floating point `1.01234567890123456789012345678901234567890123456789012345678901…`"},
      {R"({"SetCell":{"col":null}})", "invalid type: null, expected u32"},
      {R"({"SetCell":{"col":[1]}})", "invalid type: sequence, expected u32"},
      // Texts, booleans, lists, records.
      {R"({"SetCell":{"sheet_id":5}})", "invalid type: integer `5`, expected a string"},
      {R"({"SetCell":{"raw":true}})", "invalid type: boolean `true`, expected a string"},
      {R"({"SetCell":{"fmt":{}}})", "invalid type: map, expected a string"},
      {R"({"SetCommentResolved":{"resolved":"yes"}})", "invalid type: string \"yes\", expected a boolean"},
      {R"({"SetCommentResolved":{"resolved":1}})", "invalid type: integer `1`, expected a boolean"},
      {R"({"SetCells":{"cells":{}}})", "invalid type: map, expected a sequence"},
      {R"({"SetCells":{"cells":[5]}})", "invalid type: integer `5`, expected struct CellWrite"},
      {R"({"SetCells":{"cells":null}})", "invalid type: null, expected a sequence"},
      // Enumeration members.
      {R"({"SetDocSettings":{"currency":"usd"}})",
       "unknown variant `usd`, expected one of `USD`, `EUR`, `GBP`, `JPY`, `CHF`, `CAD`, `AUD`, `CNY`, `INR`"},
      {R"({"SetDocSettings":{"date_format":"long"}})",
       "unknown variant `long`, expected one of `ISO`, `US`, `EU`, `Long`"},
      {R"({"SetDocSettings":{"time_format":"h24"}})", "unknown variant `h24`, expected `H24` or `H12`"},
      {R"({"SetDocSettings":{"currency":{"Usd":null}}})", "unknown variant `Usd`"},
      {R"({"SetDocSettings":{"currency":{"USD":1}}})", "invalid type: integer `1`, expected unit value"},
      {R"({"SetDocSettings":{"currency":{"USD":null,"EUR":null}}})", "expected `}`"},
      {R"({"SetDocSettings":{"currency":7}})", "invalid type: integer `7`, expected string or map"},
      // The variant.
      {R"("SetCell")", "invalid type: unit variant, expected struct variant"},
      {R"("Nope")", std::string("unknown variant `Nope`, expected ") + kAllActions},
      {R"({"setCell":{}})", std::string("unknown variant `setCell`, expected ") + kAllActions},
      {R"({"SetCell":5})", "invalid type: integer `5`, expected struct variant CadrelAction::SetCell"},
      {R"({"SetCell":null})", "invalid type: null, expected struct variant CadrelAction::SetCell"},
      {R"({"SetCell":"x"})", "invalid type: string \"x\", expected struct variant CadrelAction::SetCell"},
      {R"({"DeleteSheet":{"idx":0,"sheet_id":"s"},"x":1})", "expected `}`"},
      {R"({})", "expected a variant name"},
      {R"([])", "expected an object or a variant name"},
      {R"(17)", "expected an object or a variant name"},
      {R"(null)", "expected an object or a variant name"},
      {R"()", "unexpected end of input"},
      {R"({"DeleteSheet":{"idx":0,"sheet_id":"s"}} {})", "trailing characters"},
      // Errors come in the order of the text: an unknown variant before its
      // broken body, a bad value before a later syntax error.
      {R"({"Nope":[[[[)", "unknown variant `Nope`"},
      {R"({"SetCell":{"col":-1,,,)", "invalid value: integer `-1`, expected u32"},
      {R"({"SetCell":{"raw":"\ud800"}})", "lone leading surrogate"},
      {"{\"SetCell\":{\"raw\":\"\xFF\"}}", "invalid UTF-8 in a string"},
      // Skipped members are still read as JSON.
      {R"({"DeleteSheet":{"idx":0,"sheet_id":"s","extra":[1,}]}})", "expected value"},
  };
  for (const ErrorRow& row : rows) {
    const std::string error = action_error(row.payload);
    EXPECT_NE(error.find(row.message), std::string::npos) << row.payload << "\n  gave: " << error;
    // Every refusal also carries the position suffix from JsonError::text.
    EXPECT_NE(error.find(" at line "), std::string::npos) << row.payload;
  }
}

TEST(ActionDecode, ErrorPositions) {
  struct Row {
    const char* payload;
    std::size_t line;
    std::size_t column;
  };
  const Row rows[] = {
      {R"({"SetCell":{"sheet":0,"sheet_id":"s","col":1,"raw":"5"}})", 1, 55},  // at the closing brace
      {R"({"DeleteSheet":{"idx":0,"idx":0}})", 1, 25},                          // at the second name
      {R"({"Nope":{}})", 1, 2},                                                 // at the name
      {"{\"SetCell\":{\n  \"col\": -1}}", 2, 10},                              // at the value
  };
  for (const Row& row : rows) {
    auto decoded = action_from_json(row.payload);
    ASSERT_FALSE(decoded) << row.payload;
    EXPECT_EQ(decoded.error().line, row.line) << row.payload;
    // Line and column are compared exactly, so any change in where an error is reported shows
    // here.
    EXPECT_EQ(decoded.error().column, row.column) << row.payload;
  }
}

TEST(ActionDecode, EquivalentPayloadsDecodeAlike) {
  // Field order: sheet, sheet_id, col, row, raw, fmt, which is also the array form's element
  // order.
  const SetCell set_cell{0, "s", 1, 2, "5", std::nullopt};
  const char* same_cell[] = {
      R"({"SetCell":{"sheet":0,"sheet_id":"s","col":1,"row":2,"raw":"5"}})",
      R"({"SetCell":{"sheet":0,"sheet_id":"s","col":1,"row":2,"raw":"5","fmt":null}})",
      R"({"SetCell":[0,"s",1,2,"5",null]})",
      R"( { "SetCell" : { "raw" : "5", "row":2, "col":1, "sheet_id":"s", "sheet":0 } } )",
      R"({"SetCell":{"sheet":0,"sheet_id":"s","c\u006fl":1,"row":2,"raw":"5","other":{"a":[1,{"b":null}]}}})",
  };
  for (const char* payload : same_cell) EXPECT_EQ(decode_action(payload), (CadrelAction{set_cell})) << payload;

  // An unknown member's nested value is skipped and does not reach the result.
  EXPECT_EQ(decode_action(R"({"DeleteSheet":{"idx":0,"sheet_id":"s","extra":[1,{"x":null}]}})"),
            (CadrelAction{DeleteSheet{0, "s"}}));
  // The largest u64 is accepted, so only values beyond it fail as u64.
  EXPECT_EQ(decode_action(R"({"DeleteSheet":{"idx":18446744073709551615,"sheet_id":"s"}})"),
            (CadrelAction{DeleteSheet{18446744073709551615ull, "s"}}));
  // Every SetDocSettings field is optional, so an empty body decodes.
  EXPECT_EQ(decode_action(R"({"SetDocSettings":{}})"), (CadrelAction{SetDocSettings{}}));
  EXPECT_EQ(decode_action(R"({"SetDocSettings":{"currency":{"USD":null},"date_format":"Long"}})"),
            (CadrelAction{SetDocSettings{Currency::USD, DateFormat::Long, std::nullopt}}));
  EXPECT_EQ(decode_action(R"({"SetSheetColor":[1,"s",null]})"), (CadrelAction{SetSheetColor{1, "s", std::nullopt}}));
  EXPECT_EQ(decode_action(R"({"SetCells":{"sheet":0,"sheet_id":"s","cells":[]}})"), (CadrelAction{SetCells{0, "s", {}}}));
  // Array forms nest: ImportedSheet takes 3 elements and CellWrite takes 4.
  EXPECT_EQ(decode_action(R"({"ImportSheets":{"sheets":[["n","id",[[0,1,"x","text"]]]]}})"),
            (CadrelAction{ImportSheets{{ImportedSheet{"n", "id", {CellWrite{0, 1, "x", "text"}}}}}}));
  // A text may hold any character, NUL included.
  EXPECT_EQ(decode_action(R"({"RenameSheet":{"idx":0,"sheet_id":"s","name":"a\u0000b"}})"),
            (CadrelAction{RenameSheet{0, "s", std::string("a\0b", 3)}}));
}

// Each extra level adds one array. The outer object and body are two levels, so 125 arrays make
// 127 levels and pass, while 126 make 128 and are refused.
TEST(ActionDecode, NestingLimitCountsEveryLevel) {
  // Outer object and body are two levels; the skipped member adds the rest.
  const auto with_extra = [](int levels) {
    return R"({"DeleteSheet":{"idx":0,"sheet_id":"s","x":)" + std::string(levels, '[') +
           std::string(levels, ']') + "}}";
  };
  EXPECT_TRUE(action_from_json(with_extra(125)));
  EXPECT_NE(action_error(with_extra(126)).find("recursion limit exceeded"), std::string::npos);
}

TEST(OperationDecode, RefusedPayloads) {
  // Unit alternatives accept only null as a body, and struct alternatives refuse the bare name.
  const ErrorRow rows[] = {
      {R"({"ImportCsv":[]})", "invalid length 0, expected struct variant CadrelOperation::ImportCsv with 1 element"},
      {R"({"RevealCell":["s",1]})",
       "invalid length 2, expected struct variant CadrelOperation::RevealCell with 3 elements"},
      {R"({"OpenCommandPalette":{}})", "invalid type: map, expected unit value"},
      {R"({"ToggleFormulaView":false})", "invalid type: boolean `false`, expected unit value"},
      {R"("GoToCell")", "invalid type: unit variant, expected struct variant"},
      {R"({"GoToCell":{}})", "missing field `reference`"},
      {R"({"GoToCell":1})", "invalid type: integer `1`, expected struct variant CadrelOperation::GoToCell"},
      {R"("SetCell")", std::string("unknown variant `SetCell`, expected ") + kAllOperations},
      {R"({"ExportOds":{"path":7}})", "invalid type: integer `7`, expected a string"},
  };
  // Only the message is checked here; positions are covered by the action tests.
  for (const ErrorRow& row : rows) {
    const std::string error = operation_error(row.payload);
    EXPECT_NE(error.find(row.message), std::string::npos) << row.payload << "\n  gave: " << error;
  }
}

TEST(OperationDecode, EquivalentPayloadsDecodeAlike) {
  // An absent path, an explicit null and the one-element array form [null] decode to the same
  // empty ImportCsv.
  for (const char* payload : {R"({"ImportCsv":{}})", R"({"ImportCsv":{"path":null}})", R"({"ImportCsv":[null]})"}) {
    auto decoded = operation_from_json(payload);
    ASSERT_TRUE(decoded) << payload;
    EXPECT_EQ(*decoded, CadrelOperation{ImportCsv{}}) << payload;
  }
  // A unit alternative decodes alike from its bare name and from a null body.
  for (const char* payload : {R"("OpenCommandPalette")", R"({"OpenCommandPalette":null})"}) {
    auto decoded = operation_from_json(payload);
    ASSERT_TRUE(decoded) << payload;
    EXPECT_EQ(*decoded, CadrelOperation{OpenCommandPalette{}}) << payload;
  }
  // RevealCell's array order is sheet_id, col, row.
  auto cell = operation_from_json(R"({"RevealCell":["id",1,6]})");
  ASSERT_TRUE(cell);
  EXPECT_EQ(*cell, CadrelOperation{(RevealCell{"id", 1, 6})});
}

TEST(RecordJson, EveryVariantRoundTrips) {
  // Covers every alternative only as far as samples::every_action lists them. Each sample must
  // survive serialize then decode unchanged.
  for (const CadrelAction& action : samples::every_action()) {
    auto decoded = action_from_json(serialize_action_json(action));
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(*decoded, action) << action_debug_text(action);
  }
  for (const CadrelOperation& operation : samples::every_operation()) {
    auto decoded = operation_from_json(serialize_operation_json(operation));
    ASSERT_TRUE(decoded) << decoded.error().text();
    EXPECT_EQ(*decoded, operation) << operation_debug_text(operation);
  }
}

// The decoded value keeps no trace of its input form. The writer always emits objects, with every
// field present and absent optionals as null.
TEST(RecordJson, ArrayFormIsWrittenBackAsObjects) {
  auto decoded = action_from_json(R"({"SetCells":[4,"s",[[0,1,"x",null]]]})");
  ASSERT_TRUE(decoded);
  EXPECT_EQ(serialize_action_json(*decoded),
            R"({"SetCells":{"sheet":4,"sheet_id":"s","cells":[{"col":0,"row":1,"raw":"x","fmt":null}]}})");
}

TEST(LocaleDecode, AcceptedShapes) {
  // All four Locale fields are required enumerations; the rows spell the same value in different
  // shapes.
  const Locale expected{Currency::EUR, DateFormat::EU, TimeFormat::H12, Measurement::Imperial};
  // The rows use, in turn, plain strings, map forms with reordered and unknown members, the
  // four-element array form, and repeated members where only the last counts. In the last row the
  // earlier invalid "bad" is skipped unread.
  const char* rows[] = {
      R"({"currency":"EUR","date_format":"EU","time_format":"H12","measurement":"Imperial"})",
      R"({"measurement":{"Imperial":null},"currency":"EUR","time_format":"H12","date_format":"EU","x":1})",
      R"(["EUR","EU","H12","Imperial"])",
      // A parsed object keeps the last of repeated members.
      R"({"currency":"USD","currency":"EUR","date_format":"EU","time_format":"H12","measurement":"Imperial"})",
      R"({"currency":"bad","currency":{"EUR":null},"date_format":"EU","time_format":"H12","measurement":"Imperial"})",
  };
  for (const char* text : rows) {
    auto locale = deserialize_locale(text);
    ASSERT_TRUE(locale) << text << ": " << locale.error().text();
    EXPECT_EQ(*locale, expected) << text;
  }
}

TEST(LocaleDecode, RefusedShapes) {
  // The empty map and the two-key map both fail with the single-key message, because members are
  // counted before the map is entered. The five-element array is refused by its full length. The
  // trailing comma comes from the syntax pass.
  const ErrorRow rows[] = {
      {R"({"currency":"EUR","date_format":"EU","time_format":"H12"})", "missing field `measurement`"},
      {R"({"currency":"usd","date_format":"EU","time_format":"H12","measurement":"Metric"})", "unknown variant `usd`"},
      {R"({"currency":"USD","date_format":"EU","time_format":"H12","measurement":"metric"})",
       "unknown variant `metric`, expected `Metric` or `Imperial`"},
      {R"({"currency":{},"date_format":"EU","time_format":"H12","measurement":"Metric"})",
       "invalid value: map, expected map with a single key"},
      {R"({"currency":{"USD":null,"EUR":null},"date_format":"EU","time_format":"H12","measurement":"Metric"})",
       "invalid value: map, expected map with a single key"},
      {R"({"currency":5,"date_format":"EU","time_format":"H12","measurement":"Metric"})",
       "invalid type: integer `5`, expected string or map"},
      {R"(["USD","ISO","H24"])", "invalid length 3, expected struct Locale with 4 elements"},
      {R"(["USD","ISO","H24","Metric",1])", "invalid length 5, expected fewer elements in array"},
      {R"("USD")", "invalid type: string \"USD\", expected struct Locale"},
      {R"({"currency":"USD",})", "trailing comma"},
  };
  // Only the message field is matched, without the position suffix.
  for (const ErrorRow& row : rows) {
    auto locale = deserialize_locale(row.payload);
    ASSERT_FALSE(locale) << row.payload;
    EXPECT_NE(locale.error().message.find(row.message), std::string::npos)
        << row.payload << "\n  gave: " << locale.error().text();
  }
}

TEST(LocaleDecode, FromSettingsText) {
  const Locale eur{Currency::EUR, DateFormat::EU, TimeFormat::H12, Measurement::Imperial};
  // Other members, such as the array under "theme", are skipped around the locale member.
  EXPECT_EQ(locale_from_settings_json(
                R"({"theme":[1,2],"locale":{"currency":"EUR","date_format":"EU","time_format":"H12",)"
                R"("measurement":"Imperial"}})"),
            eur);
  // Each row ends in nullopt: empty text, non-JSON, a non-object top level, no locale member, a
  // locale missing a field, and trailing text after the object.
  const char* without[] = {
      "",
      "not json",
      "[1]",
      R"({"theme":"dark"})",
      R"({"locale":{"currency":"EUR","date_format":"EU","time_format":"H12"}})",  // no measurement
      R"({"locale":{"currency":"EUR","date_format":"EU","time_format":"H12","measurement":"Metric"}} x)",
  };
  for (const char* text : without) EXPECT_EQ(locale_from_settings_json(text), std::nullopt) << text;
}

}  // namespace
}  // namespace cadrel
