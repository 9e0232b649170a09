/*
 * Tests the rows of kInterchangeCommands against the code that reads them. Each row is checked
 * both ways: its make function builds the record at its operation index, both lookup functions
 * find the row again, interchange_request turns the record into the row's direction, format and
 * path, and the command table copies its labels. Operations outside the table start no job. A
 * fixture app then checks that the workbook resource and the File menu list the rows in their
 * expected orders.
 */
#include "app/commands/interchange_commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions/record_json.h"
#include "actions/record_samples.h"
#include "app/commands/action_specs.h"
#include "app/commands/app_commands.h"
#include "app/app_fixture.h"
#include "app/commands/app_resources.h"
#include "app/chrome/menus.h"
#include "app/interchange_steps.h"

namespace cadrel {
namespace {

// Visits the variant and returns the static kName of whichever record type it holds, so tests can
// go by record names rather than indices.
std::string_view record_name(const CadrelOperation& operation) {
  return std::visit([](const auto& op) { return std::decay_t<decltype(op)>::kName; }, operation);
}

// Each row makes its own record, and that record asks for the row's job; its
// menu and palette entries are the row's, and its resource id names the
// direction and the file extension its job writes or reads.
TEST(InterchangeCommands, EveryRowMakesItsRecordAndTheRecordAsksForTheRowsJob) {
  for (const InterchangeCommand& row : kInterchangeCommands) {
    SCOPED_TRACE(std::string(row.resource_id));
    // Without a path the record asks the user to pick a file; with one it starts its job directly.
    // Both forms are checked below.
    const CadrelOperation picked = row.make(std::nullopt);
    const CadrelOperation direct = row.make(std::string("/tmp/book"));
    EXPECT_EQ(picked.index(), row.operation);
    EXPECT_EQ(interchange_command_of(picked.index()), &row);
    EXPECT_EQ(interchange_command(row.id), &row);

    const bool exports = row.direction == InterchangeDirection::Export;
    EXPECT_TRUE(record_name(picked).starts_with(exports ? "Export" : "Import"));
    // For example, an Export row in the Xlsx format must have the resource id "export-" followed
    // by that format's extension, with nothing else added.
    EXPECT_EQ(std::string(row.resource_id),
              std::string(exports ? "export-" : "import-") + std::string(interchange_extension(row.format)));

    const std::optional<InterchangeRequest> request = interchange_request(direct);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->direction, row.direction);
    EXPECT_EQ(request->format, row.format);
    EXPECT_EQ(request->path, "/tmp/book");
    ASSERT_TRUE(interchange_request(picked));
    EXPECT_EQ(interchange_request(picked)->path, std::nullopt);
    // Only exports are marked destructive, because only they write a file. The id and label passed
    // here do not matter.
    EXPECT_EQ(operation_action("a", "A", orvo::OperationKind::Effect, picked).is_destructive, exports);

    const CommandSpec& spec = command_spec(row.id);
    EXPECT_EQ(spec.label, row.label);
    EXPECT_EQ(spec.palette_id, row.resource_id);
    EXPECT_EQ(spec.palette_label, row.resource_label);
  }
}

TEST(InterchangeCommands, OtherOperationsHaveNoRowAndStartNoJob) {
  // Goes the other way: for each sample operation, having a row and starting a job must both
  // follow from the Import or Export name prefix.
  for (const CadrelOperation& operation : samples::every_operation()) {
    SCOPED_TRACE(std::string(record_name(operation)));
    const bool interchange = record_name(operation).starts_with("Import") || record_name(operation).starts_with("Export");
    EXPECT_EQ(interchange_command_of(operation.index()) != nullptr, interchange);
    EXPECT_EQ(interchange_request(operation).has_value(), interchange);
  }
  EXPECT_EQ(interchange_command(CommandId::NewSheet), nullptr);
  // One past the last alternative is not a real operation index, and the lookup must return no row
  // for it.
  EXPECT_EQ(interchange_command_of(std::variant_size_v<CadrelOperation>), nullptr);
}

class InterchangeEntries : public testing::AppFixture {};

// The workbook resource lists the imports and exports in the order of their
// records, and the File menu in the order of the commands.
TEST_F(InterchangeEntries, KeepTheirOrderInTheWorkbookResourceAndTheFileMenu) {
  // The workbook's own actions follow the selection's commands.
  const AppCommands commands = app_commands(app);
  const std::vector<orvo::ActionSpec> actions = register_workbook_resources(commands).actions;
  ASSERT_GE(actions.size(), commands.commands.size());
  std::vector<std::string> resource_ids;
  // The entries after the selection's commands are the workbook's own. Imports come before exports
  // there, unlike the row order, which alternates them.
  for (std::size_t i = commands.commands.size(); i < actions.size(); ++i) resource_ids.push_back(actions[i].action_id);
  EXPECT_EQ(resource_ids, (std::vector<std::string>{"import-csv", "import-xlsx", "import-ods", "export-csv",
                                                    "export-xlsx", "export-ods", "commands", "new-sheet"}));
  for (const orvo::ActionSpec& spec : actions) {
    const InterchangeCommand* row = nullptr;
    for (const InterchangeCommand& candidate : kInterchangeCommands)
      if (candidate.resource_id == spec.action_id) row = &candidate;
    if (!row) continue;
    EXPECT_EQ(spec.label, row->resource_label);
    orvo::ActionArgs args;
    args.values.emplace("path", "/tmp/book");
    auto encoded = spec.encode(args);
    ASSERT_TRUE(encoded) << spec.action_id;
    // The palette entry, given a path argument, must encode to exactly the JSON of the record the
    // row makes for that path.
    EXPECT_EQ(std::string(encoded->payload.begin(), encoded->payload.end()),
              serialize_operation_json(row->make(std::string("/tmp/book"))));
  }

  std::vector<std::string_view> labels;
  add_menu_labels(labels);
  ASSERT_GE(labels.size(), 7u);
  // The File menu starts with "New sheet", then the six rows in CommandId order.
  EXPECT_EQ(std::vector<std::string_view>(labels.begin(), labels.begin() + 7),
            (std::vector<std::string_view>{"New sheet", "Import CSV", "Export CSV", "Import Excel (.xlsx)",
                                           "Export Excel (.xlsx)", "Import Calc (.ods)", "Export Calc (.ods)"}));
}

}  // namespace
}  // namespace cadrel
