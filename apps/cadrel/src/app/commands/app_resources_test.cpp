/*
 * Tests the command list and the resource tree on the fixture's workbook. They cover the order,
 * labels and kinds of the selection commands, and the writes that sum, fill, format and AutoSum
 * produce. They also check that large formats and fills are refused, the tree's shape and
 * destructive marks, sheet labels and positions, builder argument parsing, palette filling and
 * address resolution. Helpers encode a spec with an optional argument and decode the payload back
 * into a CadrelAction, so tests compare typed fields rather than bytes.
 */
#include "app/commands/app_resources.h"

#include <gtest/gtest.h>

#include <set>
#include <tuple>

#include "actions/action_builders.h"
#include "actions/record_json.h"
#include "app/commands/action_kind.h"
#include "app/commands/action_specs.h"
#include "app/app_fixture.h"
#include "app/commands/action_dispatch.h"
#include "grid/selection.h"

namespace cadrel {
namespace {

using testing::kAlpha;
using testing::kBeta;

// The raw bytes of text, used as an operation payload.
std::vector<std::uint8_t> bytes(std::string_view text) { return {text.begin(), text.end()}; }

// The action a spec carries for `argument` (none: no argument), decoded.
CadrelAction action_of(const orvo::ActionSpec& spec, std::optional<std::string> argument = std::nullopt) {
  orvo::ActionArgs args;
  // The argument always goes under the key "value"; payload_text below uses the spec's own
  // parameter key instead, since the import's key is "path".
  if (argument) args.values.emplace("value", *argument);
  auto encoded = spec.encode(args);
  EXPECT_TRUE(encoded);
  EXPECT_EQ(encoded->kind, kActionKind);
  auto typed = decode_action_payload(encoded->payload);
  EXPECT_TRUE(typed) << spec.action_id;
  // The decoded payload is taken to be a CadrelTypedAction and its action variant returned; tests
  // then std::get the alternative they expect.
  return static_cast<const CadrelTypedAction&>(**typed).action();
}

std::string payload_text(const orvo::ActionSpec& spec, std::optional<std::string> argument = std::nullopt) {
  orvo::ActionArgs args;
  if (argument) args.values.emplace(spec.parameter ? spec.parameter->key : "value", *argument);
  auto encoded = spec.encode(args);
  EXPECT_TRUE(encoded);
  return std::string(encoded->payload.begin(), encoded->payload.end());
}

const orvo::ActionSpec& find_action(const std::vector<orvo::ActionSpec>& actions, std::string_view id) {
  for (const orvo::ActionSpec& spec : actions)
    if (spec.action_id == id) return spec;
  // A missing id records a failure and returns a static empty spec, so the test goes on with a
  // valid reference instead of stopping.
  ADD_FAILURE() << "no action " << id;
  static const orvo::ActionSpec none{};
  return none;
}

// The first child of the given kind, or null when there is none.
const orvo::Resource* find_child(const orvo::Resource& parent, std::string_view kind) {
  for (const orvo::Resource& child : parent.children)
    if (child.kind == kind) return &child;
  return nullptr;
}

class AppResources : public testing::AppFixture {
 protected:
  orvo::Resource tree() {
    // The app's own route to the tree must give exactly one root, the workbook.
    std::vector<orvo::Resource> list = app.sheet_action_resources(state.document);
    EXPECT_EQ(list.size(), 1u);
    return list.front();
  }
};

TEST_F(AppResources, CommandListInOrderWithLabelsKindsAndMarks) {
  using orvo::OperationKind;
  struct Row {
    const char* id;
    const char* label;
    OperationKind kind;
    bool destructive;
  };
  // The rows follow the command table's order; only the two delete rows are destructive.
  const std::vector<Row> expected = {
      {"insert-column-chart", "Create column chart from selection", OperationKind::Document, false},
      {"insert-line-chart", "Create line chart from selection", OperationKind::Document, false},
      {"comment-selection", "Comment on selection", OperationKind::Document, false},
      {"sum-selection", "Sum selection", OperationKind::Document, false},
      {"insert-row-active", "Insert row above", OperationKind::Document, false},
      {"delete-row-active", "Delete row", OperationKind::Document, true},
      {"insert-column-active", "Insert column left", OperationKind::Document, false},
      {"delete-column-active", "Delete column", OperationKind::Document, true},
      {"format-currency", "Format as currency", OperationKind::Document, false},
      {"format-percent", "Format as percent", OperationKind::Document, false},
      {"clear-format", "Clear formatting", OperationKind::Document, false},
      {"fill-down", "Fill down", OperationKind::Document, false},
      {"fill-right", "Fill right", OperationKind::Document, false},
      {"go-to-cell", "Go to cell…", OperationKind::View, false},
      {"toggle-formula-view", "Show formulas", OperationKind::View, false},
  };
  // The cursor sits in the first row, so there is no AutoSum.
  AppCommands commands = app_commands(app);
  ASSERT_EQ(commands.commands.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const orvo::ActionSpec& spec = commands.commands[i];
    EXPECT_EQ(spec.action_id, expected[i].id) << i;
    EXPECT_EQ(spec.label, expected[i].label) << i;
    EXPECT_EQ(spec.kind, expected[i].kind) << i;
    EXPECT_EQ(spec.is_destructive, expected[i].destructive) << i;
  }
  EXPECT_EQ(commands.active_range.sheet_identity, kAlpha);
  EXPECT_EQ(commands.active_range.selection_text, "A1");
  // Index 13 is the go-to-cell row of the table above.
  const orvo::ActionSpec& go_to = commands.commands[13];
  ASSERT_TRUE(go_to.parameter);
  EXPECT_EQ(*go_to.parameter, (orvo::ActionParameter{"value", "Cell reference", "e.g. B12", false}));
  // The payload keeps the argument exactly as given, spaces and lower case included.
  EXPECT_EQ(payload_text(go_to, " b12 "), R"({"GoToCell":{"reference":" b12 "}})");

  // The last command's label follows show_formulas.
  app.grid.show_formulas = true;
  EXPECT_EQ(app_commands(app).commands.back().label, "Hide formulas");
}

TEST_F(AppResources, SumAndFillsFollowTheSelection) {
  // B2:C4 spans columns 1-2 and rows 1-3.
  select_range(app.grid, {1, 1, 2, 3});  // B2:C4
  AppCommands commands = app_commands(app);
  EXPECT_EQ(commands.active_range.selection_text, "B2:C4");
  auto sums = std::get<SetCells>(action_of(find_action(commands.commands, "sum-selection")));
  ASSERT_EQ(sums.cells.size(), 2u);
  // Sum writes one formula per column into the row just below the selection, row index 4 (row 5),
  // over that column's selected cells.
  EXPECT_EQ(std::tie(sums.cells[0].col, sums.cells[0].row, sums.cells[0].raw),
            std::make_tuple(1u, 4u, std::string("=SUM(B2:B4)")));
  EXPECT_EQ(std::tie(sums.cells[1].col, sums.cells[1].row, sums.cells[1].raw),
            std::make_tuple(2u, 4u, std::string("=SUM(C2:C4)")));
  // Fill-down writes every row but the first in each column, 2 columns × 2 rows = 4; fill-right
  // writes every column but the first in each row, 3 rows × 1 = 3; a format writes all 2 × 3 = 6
  // cells.
  EXPECT_EQ(std::get<SetCells>(action_of(find_action(commands.commands, "fill-down"))).cells.size(), 4u);
  EXPECT_EQ(std::get<SetCells>(action_of(find_action(commands.commands, "fill-right"))).cells.size(), 3u);
  EXPECT_EQ(std::get<SetFormats>(action_of(find_action(commands.commands, "format-percent"))).cells.size(), 6u);

  // A single cell has no row or column past its first, so both fills write nothing yet still
  // encode.
  select_range(app.grid, {2, 2, 2, 2});
  commands = app_commands(app);
  EXPECT_TRUE(std::get<SetCells>(action_of(find_action(commands.commands, "fill-down"))).cells.empty());
  EXPECT_TRUE(std::get<SetCells>(action_of(find_action(commands.commands, "fill-right"))).cells.empty());
}

// The format and fill commands know their write count from the selection's
// shape: over one action's limit they are refused with the count, and no
// list of writes is ever made (a whole-grid selection would not fit).
TEST_F(AppResources, LargeFormatsAndFillsAreRefusedBeforeListingWrites) {
  struct Row {
    CellRange selection;
    const char* id;
    std::uint64_t writes;  // 0: accepted
  };
  // Whole-grid counts come from the selection's shape: 16384 columns × 1048576 rows = 17179869184
  // format writes; fill-down drops the first row, 16384 × 1048575 = 17179852800; fill-right drops
  // the first column, 16383 × 1048576 = 17178820608.
  const Row rows[] = {
      {{0, 0, 16383, 1048575}, "format-currency", 17179869184u},
      {{0, 0, 16383, 1048575}, "format-percent", 17179869184u},
      {{0, 0, 16383, 1048575}, "clear-format", 17179869184u},
      {{0, 0, 16383, 1048575}, "fill-down", 17179852800u},
      {{0, 0, 16383, 1048575}, "fill-right", 17178820608u},
      {{0, 0, 0, 16383}, "format-percent", 0},      // exactly the limit
      {{0, 0, 0, 16384}, "format-percent", 16385},  // one over
      {{0, 0, 0, 16384}, "fill-down", 0},           // 16384 writes below the first row
      {{0, 0, 1, 16384}, "fill-down", 32768},
      {{0, 0, 1, 16384}, "fill-right", 16385},
      {{0, 0, 0, 1048575}, "fill-right", 0},  // one column: nothing to fill
  };
  // Below the whole grid the limit is 16384: one column of 16385 rows fails a format but passes
  // fill-down (16384 writes), and two such columns double fill-down to 32768. The writes field
  // only labels a failure; the check itself is the error text.
  for (const Row& row : rows) {
    select_range(app.grid, {row.selection.c0, row.selection.r0, row.selection.c1, row.selection.r1});
    const AppCommands commands = app_commands(app);
    // Encoding with empty arguments is where the size check happens.
    auto encoded = find_action(commands.commands, row.id).encode(orvo::ActionArgs{});
    if (row.writes == 0) {
      EXPECT_TRUE(encoded) << row.id;
      continue;
    }
    ASSERT_FALSE(encoded) << row.id;
    EXPECT_EQ(encoded.error().text(), "too many cells in one action") << row.id << " " << row.writes;
  }
}

// Overlapping ranges write each shared cell once, so a selection counts
// (and is limited by) its distinct cells.
TEST_F(AppResources, FormatsWriteEachSelectedCellOnce) {
  // 4 cells in each range with C3 shared gives 7 distinct writes.
  select_range(app.grid, {1, 1, 2, 2});     // B2:C3
  add_selection_range(app.grid, {2, 2, 3, 3});  // C3:D4
  auto formats = std::get<SetFormats>(action_of(find_action(app_commands(app).commands, "format-percent")));
  EXPECT_EQ(formats.cells.size(), 7u);
}

TEST_F(AppResources, FillDownMovesFormulaReferences) {
  // A1 holds =B1*2; filling A1:A3 down writes A2 and A3, with the reference moved by one and two
  // rows.
  set_cells(kAlpha, {CellWrite{0, 0, "=B1*2", std::nullopt}});
  select_range(app.grid, {0, 0, 0, 2});
  auto fill = std::get<SetCells>(action_of(find_action(app_commands(app).commands, "fill-down")));
  ASSERT_EQ(fill.cells.size(), 2u);
  EXPECT_EQ(fill.cells[0].raw, "=B2*2");
  EXPECT_EQ(fill.cells[1].raw, "=B3*2");
}

TEST_F(AppResources, AutoSumSumsTheBlockDirectlyAbove) {
  // Above A4 lie the text "Total", a padded number and a formula; the block stops at the text,
  // giving =SUM(A2:A3).
  set_cells(kAlpha, {CellWrite{0, 0, "Total", std::nullopt}, CellWrite{0, 1, " 5 ", std::nullopt},
                     CellWrite{0, 2, "=A2+2", std::nullopt}});
  app.grid.select_cell({0, 3});
  auto sum = std::get<SetCell>(action_of(find_action(app_commands(app).commands, "autosum-active")));
  EXPECT_EQ(std::tie(sum.col, sum.row, sum.raw), std::make_tuple(0u, 3u, std::string("=SUM(A2:A3)")));

  // With the cursor on A2, the cell above is the text "Total", so there is no AutoSum.
  app.grid.select_cell({0, 1});  // a text cell directly above: no block
  for (const orvo::ActionSpec& spec : app_commands(app).commands) EXPECT_NE(spec.action_id, "autosum-active");
  app.grid.select_cell({1, 5});  // a blank cell directly above
  for (const orvo::ActionSpec& spec : app_commands(app).commands) EXPECT_NE(spec.action_id, "autosum-active");
}

TEST_F(AppResources, TreeHoldsWorkbookSheetsRangeAndMarksDestructiveActions) {
  // A column chart over A1:B3 and a comment on B2, both on Alpha.
  perform(put_chart_action(0, kAlpha, "Sales", ChartKind::Column, {0, 0, 1, 2}));
  perform(put_comment_action(0, kAlpha, {1, 1, 1, 1}, "You", "Check"));
  orvo::Resource root = tree();
  EXPECT_EQ(root.id, "cadrel.workbook");
  ASSERT_EQ(root.children.size(), 2u);
  EXPECT_EQ(root.children[0].id, std::string("cadrel.sheet:") + kAlpha);
  EXPECT_EQ(root.children[0].label, "Alpha");
  const orvo::Resource* range = find_child(root.children[0], "cadrel.range");
  ASSERT_TRUE(range);
  EXPECT_EQ(range->id, std::string("cadrel.range:") + kAlpha + ":A1");
  // Beta is not the active sheet, so it has no range child.
  EXPECT_FALSE(find_child(root.children[1], "cadrel.range"));
  const orvo::Resource* comment = find_child(root.children[0], "cadrel.comment");
  ASSERT_TRUE(comment);
  EXPECT_EQ(comment->label, "B2");

  std::set<std::pair<std::string, std::string>> destructive;
  for (const orvo::FlatAction& flat : orvo::flatten(root))
    if (flat.action.is_destructive) destructive.emplace(flat.resource_kind, flat.action.action_id);
  // The selection's delete-row and delete-column appear under both the workbook and the range;
  // every other resource adds only its own delete.
  const std::set<std::pair<std::string, std::string>> expected = {
      {"cadrel.workbook", "delete-row-active"}, {"cadrel.workbook", "delete-column-active"},
      {"cadrel.range", "delete-row-active"},
      {"cadrel.range", "delete-column-active"}, {"cadrel.sheet", "delete"},
      {"cadrel.chart", "delete"},               {"cadrel.comment", "delete"},
  };
  EXPECT_EQ(destructive, expected);
  EXPECT_EQ(find_action(comment->actions, "toggle-resolved").label, "Resolve comment");
}

TEST_F(AppResources, BlankSheetNameIsLabelledByPosition) {
  AppCommands commands = app_commands(app);
  // Names in the command list replace the stored ones; " Alpha " keeps its spaces, while the blank
  // second name is labelled by position.
  commands.sheet_names = {" Alpha ", " \t"};
  orvo::Resource root = sheet_resource_commands(commands, state.document).front();
  EXPECT_EQ(root.children[0].label, " Alpha ");
  EXPECT_EQ(root.children[1].label, "Sheet2");
}

// A merged or hand-made file can hold something other than a sheet in the
// sheets list; the sheets after it keep their own names and positions.
TEST_F(AppResources, SheetsAfterANonSheetElementKeepTheirLabelsAndPositions) {
  // A plain string inserted at index 1 of the sheets list pushes Beta to 2; Gamma is appended at 3
  // and made active.
  ASSERT_TRUE(state.document.insert(*find_sheets_list(state.document), 1, std::string("junk")));
  append_sheet_object(state.document, "Gamma", testing::kGamma);
  state.document.commit();
  app.active_sheet = 3;
  sync_from_document(app, state.document);

  orvo::Resource root = tree();
  ASSERT_EQ(root.children.size(), 3u);
  const std::vector<std::pair<std::string, std::string>> expected = {
      {std::string("cadrel.sheet:") + kAlpha, "Alpha"},
      {std::string("cadrel.sheet:") + kBeta, "Beta"},
      {std::string("cadrel.sheet:") + testing::kGamma, "Gamma"}};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(root.children[i].id, expected[i].first) << i;
    EXPECT_EQ(root.children[i].label, expected[i].second) << i;
  }
  // Actions name the sheet's own position, and the active range hangs under
  // the active sheet.
  EXPECT_EQ(std::get<RenameSheet>(action_of(find_action(root.children[1].actions, "rename"), "B")).idx, 2u);
  EXPECT_EQ(std::get<RenameSheet>(action_of(find_action(root.children[2].actions, "rename"), "G")).idx, 3u);
  EXPECT_TRUE(find_child(root.children[2], "cadrel.range"));
  EXPECT_EQ(app.sheet_id_at(3), testing::kGamma);
  // The string's position has no sheet identity.
  EXPECT_EQ(app.sheet_id_at(1), "");
}

TEST_F(AppResources, BuildersReadTheTextArgument) {
  orvo::Resource root = tree();
  const orvo::Resource& beta = root.children[1];
  const orvo::ActionSpec& insert_row = find_action(beta.actions, "insert-row");
  // Spaces around the text are trimmed and leading zeros or a single "+" still read. A sign
  // inside, inner space, trailing letter, "-" or a value past 32 bits gives 0, and "4294967295"
  // maps to one less.
  for (auto [text, at] : std::vector<std::pair<std::optional<std::string>, std::uint32_t>>{
           {"0", 0}, {"abc", 0}, {"", 0}, {std::nullopt, 0}, {" 5 ", 4}, {"4294967296", 0},
           {"+5", 4},  // a leading "+" reads as the number
           {"005", 4}, {"4294967295", 4294967294}, {"+", 0}, {"++5", 0}, {"-5", 0}, {"+ 5", 0}, {"5x", 0}}) {
    auto row = std::get<InsertRow>(action_of(insert_row, text));
    EXPECT_EQ(row.at, at) << text.value_or("(absent)");
    EXPECT_EQ(row.sheet_id, kBeta);
  }
  const orvo::ActionSpec& insert_column = find_action(beta.actions, "insert-column");
  // " c " trims to column index 2; digits are not letters, so "3" inserts at 0.
  EXPECT_EQ(std::get<InsertColumn>(action_of(insert_column, " c ")).at, 2u);
  EXPECT_EQ(std::get<InsertColumn>(action_of(insert_column, "3")).at, 0u);
  EXPECT_EQ(std::get<RenameSheet>(action_of(find_action(beta.actions, "rename"), "  Gamma ")).name, "Gamma");
  // A blank new-sheet name falls back to the default worked out from the two existing names.
  EXPECT_EQ(std::get<AddSheet>(action_of(find_action(root.actions, "new-sheet"), " ")).name, "Sheet3");

  const orvo::ActionSpec& import = find_action(root.actions, "import-csv");
  EXPECT_EQ(import.kind, orvo::OperationKind::Effect);
  EXPECT_EQ(import.execution_mode, orvo::Execution::Lifecycle);
  // A blank path becomes null; any other path is kept untrimmed.
  EXPECT_EQ(payload_text(import, "  "), R"({"ImportCsv":{"path":null}})");
  EXPECT_EQ(payload_text(import, " /tmp/a.csv"), R"({"ImportCsv":{"path":" /tmp/a.csv"}})");
}

TEST_F(AppResources, ChartEditWithBadTextIsRefusedOnDispatch) {
  perform(put_chart_action(0, kAlpha, "Sales", ChartKind::Column, {0, 0, 1, 2}));
  orvo::Resource root = tree();
  const orvo::Resource* chart = find_child(root.children[0], "cadrel.chart");
  ASSERT_TRUE(chart);
  const orvo::ActionSpec& edit = find_action(chart->actions, "edit");
  ASSERT_TRUE(edit.parameter);
  // The edit's help shows the chart's current title, type and source range.
  EXPECT_EQ(edit.parameter->help, "Current: Sales | column | A1:B3");

  auto good = dispatch_cadrel_action(app, state, action_of(edit, "Costs | line | B2:C5"));
  EXPECT_TRUE(good);
  // Text without pipes still encodes, as the placeholder chart titled "invalid"; the refusal comes
  // only from dispatch.
  auto bad_action = action_of(edit, "no pipes here");
  EXPECT_EQ(std::get<PutChart>(bad_action).title, "invalid");
  auto bad = dispatch_cadrel_action(app, state, bad_action);
  EXPECT_FALSE(bad);
}

TEST_F(AppResources, OpenCommandPaletteOperationFillsAndOpensThePalette) {
  app.grid.select_cell({2, 4});  // C5
  EXPECT_FALSE(app.chrome.palette.widget.is_open());
  orvo::RunAnswer ran =
      app.run_operation(orvo::OperationKind::View, kOperationNamespace, bytes("\"OpenCommandPalette\""), state.document);
  EXPECT_TRUE(std::holds_alternative<orvo::RunHandled>(ran));
  ASSERT_TRUE(app.chrome.palette.widget.is_open());

  const std::vector<orvo::CommandEntry>& entries = app.chrome.palette.widget.entries();
  std::vector<orvo::FlatAction> flat = orvo::flatten(tree());
  // The selection's commands are listed under the workbook and again under
  // the active range; the palette offers each once, in its first place.
  std::set<std::string> ids;
  for (const orvo::FlatAction& f : flat)
    if (f.resource_id.starts_with("cadrel.range:")) ids.insert(f.action.action_id);
  ASSERT_FALSE(ids.empty());
  // Each command under the range appears exactly once in the palette.
  for (const std::string& id : ids)
    EXPECT_EQ(std::count_if(entries.begin(), entries.end(), [&](const orvo::CommandEntry& e) { return e.action_id == id; }), 1)
        << id;
  // The palette holds the flattened tree less the opener and one repeat for each range command.
  ASSERT_EQ(entries.size(), flat.size() - 1 - ids.size());  // all but "commands" and the repeats
  // Go-to-cell comes first, from the workbook root, carrying the cursor's C5 ({2, 4}); table order
  // resumes after it.
  EXPECT_EQ(entries[0].action_id, "go-to-cell");
  EXPECT_EQ(entries[0].argument, "C5");
  EXPECT_EQ(entries[0].resource_id, "cadrel.workbook");
  EXPECT_EQ(entries[1].action_id, "insert-column-chart");
  for (const orvo::CommandEntry& entry : entries) EXPECT_NE(entry.action_id, "commands");

  // Choosing entry 0 yields a single request with its argument; a second take finds none.
  ASSERT_TRUE(app.chrome.palette.widget.choose(0));
  auto request = app.take_palette_request();
  ASSERT_TRUE(request);
  EXPECT_EQ(request->action_id, "go-to-cell");
  EXPECT_EQ(request->args.text(), "C5");
  EXPECT_FALSE(app.take_palette_request());
}

}  // namespace
}  // namespace cadrel

namespace cadrel {
namespace {

// Of these five actions, the export and the sheet delete are destructive, while the import, the
// reveal and the resolve toggle are not.
TEST(OperationAction, ExportsAreDestructiveOtherOperationsAreNot) {
  EXPECT_TRUE(operation_action("e", "E", orvo::OperationKind::Effect, ExportXlsx{}).is_destructive);
  EXPECT_FALSE(operation_action("i", "I", orvo::OperationKind::Effect, ImportXlsx{}).is_destructive);
  EXPECT_FALSE(operation_action("o", "O", orvo::OperationKind::View, RevealSheet{"s"}).is_destructive);
  EXPECT_TRUE(resource_action("delete", "D", DeleteSheet{0, "s"}).is_destructive);
  EXPECT_FALSE(resource_action("toggle-resolved", "T", SetCommentResolved{0, "s", "c", true}).is_destructive);
}

TEST_F(AppResources, ResolvesAddressesOfTheResourceTree) {
  const std::string sheet = std::string("cadrel.sheet:") + kAlpha;
  const std::string prefix = std::string("cadrel.cell:") + kAlpha + ":";
  struct Case {
    std::string address;
    bool resolves;
  };
  // A cell address gives column then row as unsigned decimals, each with an optional "+" and
  // leading zeros. Both must fall inside the grid, exactly two parts must follow the sheet, and
  // the sheet must exist.
  const Case cases[] = {
      {"cadrel.workbook", true},
      {sheet, true},
      {"cadrel.sheet:missing", false},
      {prefix + "16383:1048575", true},
      {prefix + "+2:+3", true},
      {prefix + "000000000002:0000000000003", true},  // leading zeros read as the number
      {prefix + "4294967296:0", false},                // past the 32-bit range
      {prefix + "+:0", false},
      {prefix + "16384:0", false},   // past the last column
      {prefix + "0:1048576", false},  // past the last row
      {prefix + "1:2:3", false},      // a fourth part
      {prefix + "1", false},
      {prefix + "-1:2", false},
      {"cadrel.cell:missing:1:2", false},
      {"something", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolve_search_address(app, state.document, c.address).has_value(), c.resolves) << c.address;
  EXPECT_EQ(resolve_search_address(app, state.document, "cadrel.workbook")->label, "Workbook");
  // "1:2" is column 1, row 2, so the label is B3.
  EXPECT_EQ(resolve_search_address(app, state.document, prefix + "1:2")->label, "B3");
  // A name read back is named as every other path names that cell.
  EXPECT_EQ(resolve_search_address(app, state.document, prefix + "+01:2")->id, prefix + "1:2");
}

}  // namespace
}  // namespace cadrel
