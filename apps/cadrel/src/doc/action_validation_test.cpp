/*
 * Runs validate_cadrel_action over tables of actions, each paired with the refusal message it must
 * produce or with none for a pass, through the fixture's check on a workbook holding sheet Alpha
 * followed by sheet Beta. Where a case breaks two rules at once, its expected message pins down
 * which rule is checked first. Further tests cover the sheet-name helpers derived_sheet_name,
 * unused_sheet_name, SheetNamer and new_sheet_name, and resolve_insertion_index and
 * resolve_sheet_target, which turn anchor identities into positions in the sheet order. Validation
 * only reads the document: the empty-workbook test checks that no change is recorded.
 */
#include "doc/action_validation.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"

// The cases name only the fields they are about; g++ warns about every
// member left to its default in a designated initializer.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace cadrel {
namespace {

// kA and kB identify the fixture's two sheets; kUnknown is given to no sheet, so it drives the
// refusals of missing targets.
constexpr const char* kA = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";  // sheet "Alpha"
constexpr const char* kB = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";  // sheet "Beta"
constexpr const char* kUnknown = "99999999-9999-4999-8999-999999999999";
// Fresh identities for new sheets; InsertionIndexSkipsTheMovedSheet also adds a third sheet under
// kNew.
constexpr const char* kNew = "11111111-1111-4111-8111-111111111111";
constexpr const char* kNew2 = "22222222-2222-4222-8222-222222222222";
// Payload identities in UUID form; no chart, comment or reply exists under them, and the cases
// that pass with them show existence is not required.
constexpr const char* kChart = "eeeeeeee-eeee-4eee-8eee-eeeeeeeeeeee";
constexpr const char* kComment = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";
constexpr const char* kReply = "dddddddd-dddd-4ddd-8ddd-dddddddddddd";

// Builds a UUID text whose first group is i in eight hex digits, so distinct i below 2^32 give
// distinct identities; the 40-byte buffer holds the 36 characters and the terminator.
std::string numbered_uuid(std::size_t i) {
  char text[40];
  // For example i = 100 gives 00000064-0000-4000-8000-000000000000; the fixed groups keep the
  // version digit 4 and the variant digit 8.
  std::snprintf(text, sizeof text, "%08zx-0000-4000-8000-000000000000", i);
  return text;
}

std::string repeat(std::string_view unit, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += unit;
  return out;
}

// Builds count writes down column col, rows 0 to count - 1, each holding raw and no format, so no
// cell repeats within the result.
std::vector<CellWrite> cells_in_column(std::uint32_t col, std::size_t count, std::string raw = "1") {
  std::vector<CellWrite> cells;
  for (std::size_t i = 0; i < count; ++i) cells.push_back(CellWrite{col, static_cast<std::uint32_t>(i), raw, {}});
  return cells;
}

ImportSheets import_of(std::vector<ImportedSheet> sheets) { return ImportSheets{std::move(sheets)}; }
// Every sheet made without a name is called Imported; the 64-sheet case passing shows that an
// import of sheets sharing one name is not refused.
ImportedSheet imported(std::string id, std::vector<CellWrite> cells = {}, std::string name = "Imported") {
  return ImportedSheet{std::move(name), std::move(id), std::move(cells)};
}

// One row: an action and the message it is refused with, or none when it passes.
struct Case {
  const char* what;
  CadrelAction action;
  // std::nullopt means the action must pass; otherwise the message the refusal must carry.
  std::optional<std::string_view> message;
};

class ActionValidation : public ::testing::Test {
 protected:
  // Alpha is appended first, so the sheet order is Alpha, Beta; tests rely on it for anchors and
  // for the sheet indexes 0 and 1 passed to write_cell_raw.
  ActionValidation() {
    append_sheet_object(doc, "Alpha", kA);
    append_sheet_object(doc, "Beta", kB);
  }
  // Validates each case against the same document; a failing case is reported and the loop goes
  // on, so one run lists every wrong row.
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const CheckResult result = validate_cadrel_action(doc, c.action);
      if (!c.message) {
        // The streamed text is evaluated only when the expectation fails, so error() is read only
        // on a refused result.
        EXPECT_TRUE(result.has_value()) << c.what << ": refused with " << result.error().text();
      } else if (result.has_value()) {
        // A pass where a refusal was expected has no error to compare, hence this separate branch.
        ADD_FAILURE() << c.what << ": passed, expected \"" << *c.message << "\"";
      } else {
        // Compares the whole error with refused(message), so both the kind of error and the
        // message constant must match.
        EXPECT_EQ(result.error(), orvo::ActionError::refused(*c.message)) << c.what;
      }
    }
  }
  WorkbookDocument doc;
};

TEST_F(ActionValidation, ImportSheets) {
  // sixty_four holds identities 0 to 63; sixty_five holds 100 to 163 plus 64, pushed last, so both
  // lists have distinct identities and differ only in count.
  std::vector<ImportedSheet> sixty_four, sixty_five;
  for (std::size_t i = 0; i < 65; ++i) {
    (i < 64 ? sixty_four : sixty_five).push_back(imported(numbered_uuid(i)));
    if (i < 64) sixty_five.push_back(imported(numbered_uuid(100 + i)));
  }
  // 256 cells of kMaxCellInputBytes each, 256 × 32768 = 8388608 bytes, putting each cell and the
  // whole import exactly at their limits.
  std::vector<CellWrite> full_bytes = cells_in_column(0, 256, std::string(kMaxCellInputBytes, 'x'));
  std::vector<CellWrite> one_byte_over = full_bytes;
  // The extra cell at column 1, row 0 takes the total past 8388608 bytes and is itself one byte
  // over the per-cell limit; the expected kImportInputTooLarge shows the total is checked before
  // each cell's size.
  one_byte_over.push_back(CellWrite{1, 0, std::string(kMaxCellInputBytes + 1, 'x'), {}});
  // Orders shown by these rows: a blank name is refused before a bad identity, the grid position
  // before the cell size, and the total byte size before each cell's size. An import must hold 1
  // to 64 sheets, the limit of 65536 cells counts all sheets together, a cell may repeat only
  // across sheets, and cells need not come in grid order. Format keys are matched exactly, so
  // percent passes and Percent fails.
  check({
      {"no sheets", import_of({}), kImportSheetCount},
      {"65 sheets", import_of(sixty_five), kImportSheetCount},
      {"64 sheets", import_of(sixty_four), std::nullopt},
      {"blank name before a bad identity", import_of({imported("bad", {}, "  ")}), kImportSheetName},
      {"name not UTF-8", import_of({imported(kNew, {}, "Bad\xff")}), kImportSheetName},
      {"name of 101 characters", import_of({imported(kNew, {}, repeat("\xc3\xa9", 101))}), kImportSheetName},
      {"identity not a UUID", import_of({imported("sheet-1")}), kNewSheetIdNotUuid},
      {"identity of an existing sheet", import_of({imported(kA)}), kNewSheetIdExists},
      {"identity reused", import_of({imported(kNew), imported(kNew)}), kImportReusesIdentity},
      {"65536 cells over two sheets",
       import_of({imported(kNew, cells_in_column(0, 40000)), imported(kNew2, cells_in_column(0, 25536))}),
       std::nullopt},
      {"65537 cells over two sheets",
       import_of({imported(kNew, cells_in_column(0, 40000)), imported(kNew2, cells_in_column(0, 25537))}),
       kImportTooManyCells},
      {"8388608 input bytes", import_of({imported(kNew, full_bytes)}), std::nullopt},
      {"one byte more, in a cell that is also too large", import_of({imported(kNew, one_byte_over)}),
       kImportInputTooLarge},
      {"a cell over 32768 bytes", import_of({imported(kNew, {{0, 0, std::string(kMaxCellInputBytes + 1, 'x'), {}}})}),
       kImportCellTooLarge},
      {"a cell over 32768 bytes and off the grid",
       import_of({imported(kNew, {{16384, 0, std::string(kMaxCellInputBytes + 1, 'x'), {}}})}), kImportCellOutside},
      {"column 16384", import_of({imported(kNew, {{16384, 0, "1", {}}})}), kImportCellOutside},
      {"row 1048576", import_of({imported(kNew, {{0, 1048576, "1", {}}})}), kImportCellOutside},
      {"last cell of the grid", import_of({imported(kNew, {{16383, 1048575, "1", "percent"}})}), std::nullopt},
      {"format not canonical", import_of({imported(kNew, {{0, 0, "1", "Percent"}})}), kImportFormatInvalid},
      {"cell repeated in a sheet", import_of({imported(kNew, {{0, 0, "1", {}}, {0, 0, "2", {}}})}),
       kImportCellRepeated},
      {"cells out of order, none repeated", import_of({imported(kNew, {{1, 0, "1", {}}, {0, 0, "2", {}}})}),
       std::nullopt},
      {"cell repeated out of order", import_of({imported(kNew, {{0, 1, "1", {}}, {0, 0, "2", {}}, {0, 1, "3", {}}})}),
       kImportCellRepeated},
      {"same cell in two sheets", import_of({imported(kNew, {{0, 0, "1", {}}}), imported(kNew2, {{0, 0, "1", {}}})}),
       std::nullopt},
  });
}

TEST_F(ActionValidation, CellWrites) {
  // kMaxWritesPerAction writes, the most one SetCells or SetFormats may carry; one more is refused
  // with kTooManyCells.
  std::vector<CellWrite> max_cells = cells_in_column(0, kMaxWritesPerAction);
  std::vector<CellWrite> too_many = cells_in_column(0, kMaxWritesPerAction + 1);
  std::vector<CellWrite> bad_first = too_many;
  // Only the first item is made invalid, and the expected kCellFormatInvalid shows the items are
  // checked before the count.
  bad_first[0].fmt = "bogus";
  std::vector<FormatWrite> formats(kMaxWritesPerAction + 1, FormatWrite{0, 0, "number"});
  // Each format write gets its own row, so the 16385 writes hold no repeated cell and only the
  // count can fail.
  for (std::size_t i = 0; i < formats.size(); ++i) formats[i].row = static_cast<std::uint32_t>(i);
  // Orders shown by these rows: a missing identity or unknown sheet is refused before the position
  // (column 99999), the position before the size (40000 bytes at column 16384), and the size
  // before the format. Format keys are compared exactly: date:ISO passes while date, currency:usd
  // and a key with a trailing space are refused.
  check({
      {"SetCell without identity", SetCell{.sheet_id = "", .raw = "1"}, kSheetIdentityMissing},
      {"SetCell on an unknown sheet", SetCell{.sheet_id = kUnknown, .col = 99999, .raw = "1"}, kSheetTargetMismatch},
      {"SetCell at column 16384", SetCell{.sheet_id = kA, .col = 16384, .raw = std::string(40000, 'x')},
       kCellOutsideGrid},
      {"SetCell at row 1048576", SetCell{.sheet_id = kA, .row = 1048576}, kCellOutsideGrid},
      {"SetCell too large", SetCell{.sheet_id = kA, .raw = std::string(kMaxCellInputBytes + 1, 'x'), .fmt = "bad"},
       kCellInputTooLarge},
      {"SetCell of 32768 bytes", SetCell{.sheet_id = kA, .raw = std::string(kMaxCellInputBytes, 'x')}, std::nullopt},
      {"SetCell bad format", SetCell{.sheet_id = kA, .raw = "1", .fmt = "currency:usd"}, kCellFormatInvalid},
      {"SetCell at the last cell", SetCell{.sheet_id = kB, .col = 16383, .row = 1048575, .raw = "x", .fmt = "text"},
       std::nullopt},
      {"SetFormat bad format", SetFormat{.sheet_id = kA, .fmt = "date"}, kCellFormatInvalid},
      {"SetFormat", SetFormat{.sheet_id = kA, .fmt = "date:ISO"}, std::nullopt},
      {"SetCells of 16384", SetCells{.sheet_id = kA, .cells = max_cells}, std::nullopt},
      {"SetCells of 16385", SetCells{.sheet_id = kA, .cells = too_many}, kTooManyCells},
      {"SetCells of 16385 with a bad first item", SetCells{.sheet_id = kA, .cells = bad_first}, kCellFormatInvalid},
      {"SetCells repeating a cell", SetCells{.sheet_id = kA, .cells = {{1, 1, "a", {}}, {1, 1, "b", {}}}},
       kCellRepeated},
      {"SetCells unknown sheet", SetCells{.sheet_id = kUnknown}, kSheetTargetMismatch},
      {"SetFormats of 16385", SetFormats{.sheet_id = kA, .cells = formats}, kTooManyCells},
      {"SetFormats repeating a cell", SetFormats{.sheet_id = kA, .cells = {{0, 0, "number"}, {0, 0, "text"}}},
       kCellRepeated},
      {"SetFormats bad key", SetFormats{.sheet_id = kA, .cells = {{0, 0, "general "}}}, kCellFormatInvalid},
  });
}

TEST_F(ActionValidation, SheetTabs) {
  // Orders shown by these rows: the name is checked before the new identity, the identity before
  // the anchors, and the name before the target sheet. Names count up to 100 characters, may carry
  // surrounding spaces but not be blank, and may not hold a tab or U+0085 inside or bytes that are
  // not UTF-8. before_sheet_id names the sheet following the new place and after_sheet_id the one
  // preceding it; given both, they must stand in that order, a workbook with sheets needs at least
  // one, and a move may not anchor on itself. Colours pass up to 5 and fail from 6.
  check({
      {"AddSheet blank name", AddSheet{.name = " \t", .new_sheet_id = "bad"}, kSheetNameInvalid},
      {"AddSheet 100 characters", AddSheet{.name = repeat("\xe4\xb8\xad", 100), .new_sheet_id = kNew}, std::nullopt},
      {"AddSheet 101 characters", AddSheet{.name = repeat("a", 101), .new_sheet_id = kNew}, kSheetNameInvalid},
      {"AddSheet tab inside", AddSheet{.name = "a\tb", .new_sheet_id = kNew}, kSheetNameInvalid},
      {"AddSheet U+0085 inside", AddSheet{.name = "a\xc2\x85" "b", .new_sheet_id = kNew}, kSheetNameInvalid},
      {"AddSheet name not UTF-8", AddSheet{.name = "a\xc3", .new_sheet_id = kNew}, kSheetNameInvalid},
      {"AddSheet padded name", AddSheet{.name = "  Padded  ", .new_sheet_id = kNew}, std::nullopt},
      {"AddSheet identity not a UUID", AddSheet{.name = "N", .new_sheet_id = "x"}, kNewSheetIdNotUuid},
      {"AddSheet existing identity", AddSheet{.name = "N", .new_sheet_id = kA}, kNewSheetIdExists},
      {"InsertSheet bad name", InsertSheet{.name = "", .new_sheet_id = kA}, kSheetNameInvalid},
      {"InsertSheet existing identity", InsertSheet{.before_sheet_id = "nope", .name = "N", .new_sheet_id = kB},
       kNewSheetIdExists},
      {"InsertSheet without anchors", InsertSheet{.name = "N", .new_sheet_id = kNew}, kAnchorMismatch},
      {"InsertSheet between", InsertSheet{.before_sheet_id = kB, .after_sheet_id = kA, .name = "N", .new_sheet_id = kNew},
       std::nullopt},
      {"InsertSheet anchors reversed",
       InsertSheet{.before_sheet_id = kA, .after_sheet_id = kB, .name = "N", .new_sheet_id = kNew}, kAnchorMismatch},
      {"InsertSheet before the first", InsertSheet{.before_sheet_id = kA, .name = "N", .new_sheet_id = kNew},
       std::nullopt},
      {"InsertSheet after the last", InsertSheet{.after_sheet_id = kB, .name = "N", .new_sheet_id = kNew},
       std::nullopt},
      {"InsertSheet unknown anchor", InsertSheet{.after_sheet_id = kUnknown, .name = "N", .new_sheet_id = kNew},
       kAnchorMismatch},
      {"DeleteSheet without identity", DeleteSheet{}, kSheetIdentityMissing},
      {"DeleteSheet unknown", DeleteSheet{.sheet_id = kUnknown}, kSheetTargetMismatch},
      {"DeleteSheet", DeleteSheet{.sheet_id = kB}, std::nullopt},
      {"RenameSheet bad name on an unknown sheet", RenameSheet{.sheet_id = kUnknown, .name = ""}, kSheetNameInvalid},
      {"RenameSheet unknown sheet", RenameSheet{.sheet_id = kUnknown, .name = "Ok"}, kSheetTargetMismatch},
      {"RenameSheet", RenameSheet{.sheet_id = kA, .name = "Ok"}, std::nullopt},
      {"MoveSheet unknown", MoveSheet{.sheet_id = kUnknown, .after_sheet_id = kA}, kSheetTargetMismatch},
      {"MoveSheet after its predecessor", MoveSheet{.sheet_id = kB, .after_sheet_id = kA}, std::nullopt},
      {"MoveSheet before itself", MoveSheet{.sheet_id = kB, .before_sheet_id = kB}, kAnchorMismatch},
      {"MoveSheet to the end", MoveSheet{.sheet_id = kA, .after_sheet_id = kB}, std::nullopt},
      {"MoveSheet without anchors", MoveSheet{.sheet_id = kA}, kAnchorMismatch},
      {"DuplicateSheet unknown", DuplicateSheet{.sheet_id = kUnknown, .new_sheet_id = "x"}, kSheetTargetMismatch},
      {"DuplicateSheet identity not a UUID", DuplicateSheet{.sheet_id = kA, .new_sheet_id = "x"}, kNewSheetIdNotUuid},
      {"DuplicateSheet existing identity", DuplicateSheet{.sheet_id = kA, .new_sheet_id = kB}, kNewSheetIdExists},
      {"DuplicateSheet", DuplicateSheet{.sheet_id = kA, .new_sheet_id = kNew}, std::nullopt},
      {"SetSheetColor unknown", SetSheetColor{.sheet_id = kUnknown, .color = 9}, kSheetTargetMismatch},
      {"SetSheetColor 5", SetSheetColor{.sheet_id = kA, .color = 5}, std::nullopt},
      {"SetSheetColor 6", SetSheetColor{.sheet_id = kA, .color = 6}, kSheetColorInvalid},
      {"SetSheetColor none", SetSheetColor{.sheet_id = kA}, std::nullopt},
      {"SetDocSettings", SetDocSettings{}, std::nullopt},
  });
}

// derived_sheet_name cuts the base so base plus suffix stays within 100 characters, keeping the
// suffix whole; the single-argument calls append nothing.
TEST(DerivedSheetName, CutsTheBaseToTheLimitOnACharacterBoundary) {
  const std::string hundred(100, 'a');
  EXPECT_EQ(derived_sheet_name("Budget", " copy"), "Budget copy");
  EXPECT_EQ(derived_sheet_name(std::string(95, 'a'), " copy"), std::string(95, 'a') + " copy");  // exactly 100
  // 96 + 5 = 101 characters, so the base loses one character: 95 + 5 = 100.
  EXPECT_EQ(derived_sheet_name(std::string(96, 'a'), " copy"), std::string(95, 'a') + " copy");
  EXPECT_EQ(derived_sheet_name(hundred + "b"), hundred);
  // Characters, not bytes: 101 two-byte characters keep 100 of them whole.
  std::string wide;
  for (int i = 0; i < 101; ++i) wide += "\u00E9";
  EXPECT_EQ(derived_sheet_name(wide), wide.substr(0, 200));
  // A 99-character suffix leaves room for one character of the base, and that character is kept
  // whole although it takes several bytes.
  EXPECT_EQ(derived_sheet_name("\U0001F600\U0001F600", std::string(99, 's')), "\U0001F600" + std::string(99, 's'));
  for (const std::string& base : {hundred, std::string(101, 'x'), wide}) {
    // Every result must itself be a valid sheet name.
    EXPECT_TRUE(sheet_name_is_valid(derived_sheet_name(base, " copy")));
  }
}

TEST(UnusedSheetName, SkipsNamesAlreadyTakenIgnoringCase) {
  struct Case {
    std::string wanted;
    std::vector<std::string> taken;
    std::string expected;
  };
  // A taken 100-character name leaves no room for " 2", so the base is cut to 98: 98 + 2 = 100.
  const std::string hundred(100, 'd');
  // Suffixes start at 2 and climb past each taken one: with Data, Data 2 and data 3 taken, Data
  // gets 4.
  const std::vector<Case> cases = {
      {"Data", {"Sheet1"}, "Data"},
      {"Data", {"Data"}, "Data 2"},
      {"Data", {"Data", "Data 2", "data 3"}, "Data 4"},
      {"data", {"DATA"}, "data 2"},              // other programs compare sheet names ignoring case
      {"\u00C9t\u00E9", {"\u00E9T\u00C9"}, "\u00C9t\u00E9 2"},  // beyond ASCII too
      {hundred, {hundred}, std::string(98, 'd') + " 2"},  // still at most 100 characters
      {"Budget copy", {"Budget", "Budget copy"}, "Budget copy 2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(unused_sheet_name(c.wanted, c.taken), c.expected) << c.wanted;
    EXPECT_TRUE(sheet_name_is_valid(unused_sheet_name(c.wanted, c.taken))) << c.wanted;
  }
}

// As unused_sheet_name with every name given added to those taken: each
// wanted name resumes past the suffixes it has already found taken.
TEST(SheetNamer, NamesEachSheetApartFromTheTakenAndTheEarlierOnes) {
  // Seeded with names already in the workbook; each take returns a free name and records it, so
  // later calls avoid it as well.
  SheetNamer namer(std::vector<std::string>{"Data", "data 3", "Imported"});
  const std::pair<std::string_view, std::string_view> rows[] = {
      {"Data", "Data 2"},
      {"DATA", "DATA 4"},  // "DATA 2" was just given, ignoring case
      {"Data", "Data 5"},  // past "Data 2", "data 3" and "DATA 4"
      {"Other", "Other"},
      {"other", "other 2"},
      {"Imported", "Imported 2"},
  };
  for (const auto& [wanted, expected] : rows) EXPECT_EQ(namer.take(wanted), expected) << wanted;

  // An import of many sheets of one name: each gets the next number.
  SheetNamer many(std::vector<std::string>{"Imported"});
  // ASSERT_EQ ends the test at the first wrong number rather than reporting the rest of the 5000.
  for (int n = 2; n <= 5000; ++n) ASSERT_EQ(many.take("Imported"), "Imported " + std::to_string(n));
}

TEST(NewSheetName, CountsOnPastNamesAlreadyTaken) {
  struct Case {
    std::vector<std::string> taken;
    std::string expected;
  };
  // The first try is Sheet followed by the count of taken names plus one, then it counts up past
  // any name taken ignoring case: with Alpha and sheet3 taken, Sheet3 is taken and Sheet4 is
  // chosen.
  const std::vector<Case> cases = {
      {{}, "Sheet1"},
      {{"Sheet1", "Sheet2"}, "Sheet3"},
      {{"Sheet1", "Sheet3"}, "Sheet4"},  // Sheet2 deleted: the count plus one is taken
      {{"Alpha", "sheet3"}, "Sheet4"},
      {{"Sheet3", "Sheet4", "Sheet5"}, "Sheet6"},
  };
  for (const Case& c : cases) EXPECT_EQ(new_sheet_name(c.taken), c.expected) << c.expected;
  // Forty-two sheets, the third deleted: the new one is Sheet43, not a second Sheet42.
  std::vector<std::string> taken;
  for (int i = 1; i <= 42; ++i)
    if (i != 3) taken.push_back("Sheet" + std::to_string(i));
  EXPECT_EQ(new_sheet_name(taken), "Sheet43");
}

TEST(ActionValidationEmpty, InsertSheetWithoutAnchorsIntoAnEmptyWorkbook) {
  WorkbookDocument doc;
  // With no sheets, an insert without anchors passes, unlike in the fixture's two-sheet workbook.
  EXPECT_TRUE(validate_cadrel_action(doc, InsertSheet{.name = "First", .new_sheet_id = kNew}).has_value());
  // No anchors and no moved sheet resolve to index 0 in an empty order.
  EXPECT_EQ(*resolve_insertion_index(doc, std::nullopt, std::nullopt, std::nullopt), 0u);
  EXPECT_TRUE(doc.heads().empty()) << "validation never writes";
}

TEST_F(ActionValidation, RowsAndColumns) {
  // Inserts are accepted up to one before the last index (row 1048574, column 16382), while
  // deletes are accepted at the last index itself (row 1048575, column 16383); the sheet is
  // checked before the position.
  check({
      {"InsertRow unknown", InsertRow{.sheet_id = kUnknown, .at = 1048575}, kSheetTargetMismatch},
      {"InsertRow at 1048574", InsertRow{.sheet_id = kA, .at = 1048574}, std::nullopt},
      {"InsertRow at 1048575", InsertRow{.sheet_id = kA, .at = 1048575}, kRowInsertOutside},
      {"DeleteRow at 1048575", DeleteRow{.sheet_id = kA, .at = 1048575}, std::nullopt},
      {"DeleteRow at 1048576", DeleteRow{.sheet_id = kA, .at = 1048576}, kRowOutside},
      {"InsertColumn at 16382", InsertColumn{.sheet_id = kA, .at = 16382}, std::nullopt},
      {"InsertColumn at 16383", InsertColumn{.sheet_id = kA, .at = 16383}, kColumnInsertOutside},
      {"DeleteColumn at 16383", DeleteColumn{.sheet_id = kA, .at = 16383}, std::nullopt},
      {"DeleteColumn at 16384", DeleteColumn{.sheet_id = kA, .at = 16384}, kColumnOutside},
      {"DeleteRow unknown", DeleteRow{.sheet_id = ""}, kSheetIdentityMissing},
  });
}

TEST_F(ActionValidation, InsertionIsRefusedWhileTheLastLineHoldsContent) {
  // Sheet index 0 is Alpha: an input on its last row and a percent format on its last column block
  // inserts there.
  write_cell_raw(doc, 0, {3, kGridRows - 1}, "bottom");
  write_cell_format(doc, 0, {kGridColumns - 1, 7}, NumberFormat::percent());
  // Beta gets a General format on its last column, which counts as no content, and an input one
  // row above the last, which does not block.
  write_cell_format(doc, 1, {kGridColumns - 1, 0}, NumberFormat::general());  // General only: empty
  write_cell_raw(doc, 1, {0, kGridRows - 2}, "next to last");
  // A row or column insert would push the last line off the grid, so it is refused while that line
  // holds an input or a non-General format; a bad position is reported before that, and deletes
  // are not affected.
  check({
      {"row insert with an input on the last row", InsertRow{.sheet_id = kA, .at = 0}, kRowInsertOverflow},
      {"column insert with a format on the last column", InsertColumn{.sheet_id = kA, .at = 5},
       kColumnInsertOverflow},
      {"the position check comes first", InsertRow{.sheet_id = kA, .at = 1048575}, kRowInsertOutside},
      {"a General cell on the last column is empty", InsertColumn{.sheet_id = kB, .at = 0}, std::nullopt},
      {"content next to the last row", InsertRow{.sheet_id = kB, .at = 0}, std::nullopt},
      {"deleting is never blocked", DeleteRow{.sheet_id = kA, .at = 0}, std::nullopt},
  });
}

TEST_F(ActionValidation, ChartsAndComments) {
  // One byte over kMaxAnnotationTextBytes; max_text is exactly at it.
  const std::string long_text(kMaxAnnotationTextBytes + 1, 'x');
  const std::string max_text(kMaxAnnotationTextBytes, 'x');
  // A valid base chart reaching column 2, row 9, with c0 and r0 left at their defaults; each case
  // changes a copy of it.
  const PutChart chart{.sheet_id = kA, .chart_id = kChart, .title = "Sales", .kind = "line", .c1 = 2, .r1 = 9};
  // Copies the base and applies change, so each row differs from the valid base only where it
  // says.
  auto chart_with = [&](auto change) {
    PutChart c = chart;
    change(c);
    return c;
  };
  const PutComment comment{.sheet_id = kA, .comment_id = kComment, .author = "Ann", .body = "Look"};
  auto comment_with = [&](auto change) {
    PutComment c = comment;
    change(c);
    return c;
  };
  const ReplyComment reply{.sheet_id = kA, .comment_id = kComment, .reply_id = kReply, .author = "Bo", .body = "Ok"};
  auto reply_with = [&](auto change) {
    ReplyComment r = reply;
    change(r);
    return r;
  };
  // Orders shown by these rows: the sheet target is checked before any payload field (an unknown
  // sheet with a blank title, an empty author or a bad id), and a missing sheet identity before a
  // bad comment id. Each action refuses all its payload faults with one message, such as
  // kChartPayloadInvalid for a bad id, title, kind, corner order or grid position. Existence is
  // not checked: deleting an unknown chart passes. Texts must be non-blank UTF-8 up to 4096 bytes,
  // and a comment body may not hold a newline.
  check({
      {"PutChart", chart, std::nullopt},
      {"PutChart unknown sheet", chart_with([](PutChart& c) { c.sheet_id = kUnknown; c.title = ""; }),
       kSheetTargetMismatch},
      {"PutChart id", chart_with([](PutChart& c) { c.chart_id = "chart-1"; }), kChartPayloadInvalid},
      {"PutChart blank title", chart_with([](PutChart& c) { c.title = "   "; }), kChartPayloadInvalid},
      {"PutChart title of 4096 bytes", chart_with([&](PutChart& c) { c.title = max_text; }), std::nullopt},
      {"PutChart title of 4097 bytes", chart_with([&](PutChart& c) { c.title = long_text; }), kChartPayloadInvalid},
      {"PutChart title not UTF-8", chart_with([](PutChart& c) { c.title = "\xfe"; }), kChartPayloadInvalid},
      {"PutChart kind Line", chart_with([](PutChart& c) { c.kind = "Line"; }), kChartPayloadInvalid},
      {"PutChart corners reversed", chart_with([](PutChart& c) { c.c0 = 3; }), kChartPayloadInvalid},
      {"PutChart outside the grid", chart_with([](PutChart& c) { c.r1 = kGridRows; }), kChartPayloadInvalid},
      {"DeleteChart id", DeleteChart{.sheet_id = kA, .chart_id = "x"}, kChartIdInvalid},
      {"DeleteChart unknown chart", DeleteChart{.sheet_id = kA, .chart_id = kUnknown}, std::nullopt},
      {"DeleteChart unknown sheet", DeleteChart{.sheet_id = kUnknown, .chart_id = "x"}, kSheetTargetMismatch},
      {"PutComment", comment, std::nullopt},
      {"PutComment id", comment_with([](PutComment& c) { c.comment_id = ""; }), kCommentPayloadInvalid},
      {"PutComment anchor", comment_with([](PutComment& c) { c.r0 = 5; }), kCommentPayloadInvalid},
      {"PutComment blank author", comment_with([](PutComment& c) { c.author = "\xe2\x80\x83"; }),
       kCommentPayloadInvalid},
      {"PutComment author not UTF-8", comment_with([](PutComment& c) { c.author = "A\x80"; }),
       kCommentPayloadInvalid},
      {"PutComment body with a control character", comment_with([](PutComment& c) { c.body = "a\nb"; }),
       kCommentPayloadInvalid},
      {"PutComment body of 4096 bytes", comment_with([&](PutComment& c) { c.body = max_text; }), std::nullopt},
      {"PutComment body of 4097 bytes", comment_with([&](PutComment& c) { c.body = long_text; }),
       kCommentPayloadInvalid},
      {"ReplyComment", reply, std::nullopt},
      {"ReplyComment to a thread that does not exist passes the checks", reply, std::nullopt},
      {"ReplyComment comment id", reply_with([](ReplyComment& r) { r.comment_id = "c"; }), kReplyPayloadInvalid},
      {"ReplyComment reply id", reply_with([](ReplyComment& r) { r.reply_id = "r"; }), kReplyPayloadInvalid},
      {"ReplyComment author", reply_with([](ReplyComment& r) { r.author = ""; }), kReplyPayloadInvalid},
      {"ReplyComment body not UTF-8", reply_with([](ReplyComment& r) { r.body = "\xc0\xaf"; }),
       kReplyPayloadInvalid},
      {"ReplyComment unknown sheet", reply_with([](ReplyComment& r) { r.sheet_id = kUnknown; r.author = ""; }),
       kSheetTargetMismatch},
      {"EditComment", EditComment{.sheet_id = kA, .comment_id = kComment, .body = "New"}, std::nullopt},
      {"EditComment id", EditComment{.sheet_id = kA, .comment_id = "x", .body = "New"}, kEditPayloadInvalid},
      {"EditComment body", EditComment{.sheet_id = kA, .comment_id = kComment, .body = " "}, kEditPayloadInvalid},
      {"DeleteComment id", DeleteComment{.sheet_id = kA, .comment_id = "x"}, kCommentIdInvalid},
      {"DeleteComment", DeleteComment{.sheet_id = kA, .comment_id = kComment}, std::nullopt},
      {"SetCommentResolved id", SetCommentResolved{.sheet_id = kA, .comment_id = "x"}, kCommentIdInvalid},
      {"SetCommentResolved unknown sheet", SetCommentResolved{.sheet_id = "", .comment_id = "x"},
       kSheetIdentityMissing},
  });
}

TEST_F(ActionValidation, InsertionIndexSkipsTheMovedSheet) {
  // Gamma is appended as the third sheet, giving the order Alpha, Beta, Gamma.
  append_sheet_object(doc, "Gamma", kNew);
  // Order without Alpha: Beta, Gamma.
  EXPECT_EQ(*resolve_insertion_index(doc, kNew, std::nullopt, kA), 1u);
  // After Gamma is the end of that order, index 2; the third argument is the sheet being moved,
  // left out of the count.
  EXPECT_EQ(*resolve_insertion_index(doc, std::nullopt, kNew, kA), 2u);
  // Before Gamma and after Beta agree on index 1.
  EXPECT_EQ(*resolve_insertion_index(doc, kNew, kB, kA), 1u);
  // Anchoring on the moved sheet itself gives no index.
  EXPECT_FALSE(resolve_insertion_index(doc, kA, std::nullopt, kA).has_value());
  // resolve_sheet_target counts in the full order, where Beta is index 1.
  EXPECT_EQ(*resolve_sheet_target(doc, kB), 1u);
  // An unknown target here gives kSheetTargetGone, a message distinct from the
  // kSheetTargetMismatch that validation returns.
  EXPECT_EQ(resolve_sheet_target(doc, kUnknown).error(), orvo::ActionError::refused(kSheetTargetGone));
}

}  // namespace
}  // namespace cadrel
