/*
 * Turns the command list into a resource tree and serves it two ways. register_workbook_resources
 * puts the selection's commands, the import and export actions, the palette opener and new-sheet
 * on one root. sheet_resource_commands adds one child per sheet entry, holding its actions, the
 * active range (only under the active sheet) and the charts and comments read from the document.
 * open_command_palette flattens that tree, moves go-to-cell to the front and drops repeats by
 * palette_key. resolve_search_address rebuilds the tree and matches an address against the root,
 * the sheets, their children and last a cell address.
 */
#include "app/commands/app_resources.h"

#include <set>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "actions/action_builders.h"
#include "actions/identity.h"
#include "app/commands/action_specs.h"
#include "app/commands/interchange_commands.h"
#include "doc/action_validation.h"
#include "doc/sheet_annotations.h"
#include "doc/workbook_layout.h"
#include "model/cell_address.h"
#include "model/unicode.h"
#include "view/resource_uri.h"

namespace cadrel {

namespace {

using Answer = orvo::Expected<orvo::EncodedAction, orvo::ActionError>;

// Builders read their single argument through this, so surrounding white space never reaches a
// name or a comment.
std::string trimmed_argument(const orvo::ActionArgs& args) {
  return std::string(trim_white_space(argument_text(args)));
}

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }


// A one-based row number as an index; 0 for "0" or for text that is not an
// unsigned 32-bit number ("+5" is 5, as a number is read anywhere else).
std::uint32_t row_index_from_text(std::string_view text) {
  // "5" becomes index 4; "0" and any text the parser rejects both become 0, so they insert above
  // the first row like "1" does.
  const std::optional<std::uint32_t> n = parse_unsigned_decimal(text);
  return n && *n > 0 ? *n - 1 : 0;
}

template <typename Build>
orvo::ActionSpec builder_action(std::string_view id, std::string_view label, orvo::OperationKind kind,
                                orvo::ActionParameter parameter, Build build) {
  // The callable runs when the action is encoded, turning the given arguments into a payload; the
  // parameter tells the caller what to ask for.
  return orvo::ActionSpec{std::string(id), std::string(label), kind, orvo::ActionBuilder(std::move(build)),
                          std::move(parameter)};
}

orvo::ActionSpec interchange_action(const InterchangeCommand& command) {
  orvo::ActionSpec spec = builder_action(
      command.resource_id, command.resource_label, orvo::OperationKind::Effect,
      orvo::ActionParameter{"path", "Direct spreadsheet path", "path (omit to use the system file picker)", true},
      [make = command.make](const orvo::ActionArgs& args) -> Answer {
        // Absent or blank text leaves the path empty, which the parameter's help ties to the
        // system file picker; other text is passed untrimmed, so " /tmp/a.csv" keeps its leading
        // space.
        std::optional<std::string_view> text = args.text();
        std::optional<std::string> path;
        if (text && !trim_white_space(*text).empty()) path = std::string(*text);
        auto encoded = try_encode_operation(make(std::move(path)));
        // An operation made from a path is expected to encode every time; when it does not, the
        // process stops here with a message on stderr rather than returning an error.
        if (!encoded) {
          std::fputs("sheet operation serializes\n", stderr);
          std::abort();
        }
        return orvo::enforce_operation_type(std::move(*encoded), orvo::OperationKind::Effect);
      });
  // Imports and exports run with the lifecycle execution mode and report an outcome when done.
  return std::move(spec).execution(orvo::Execution::Lifecycle).returns(orvo::Returns::Outcome);
}

orvo::Resource chart_resource(std::size_t position, const std::string& identity, const SheetChart& chart) {
  // The id joins the sheet identity and the chart id, so charts on different sheets get different
  // ids.
  orvo::Resource resource{"cadrel.chart:" + identity + ":" + chart.id, "cadrel.chart", chart.title, {}, {}};
  resource.actions.push_back(operation_action("open", "Open chart range", orvo::OperationKind::View,
                                              RevealCell{identity, chart.c0, chart.r0}));
  // The current settings in the order the edit text asks for them, e.g. "Sales | column | A1:B3"
  // for a column chart over A1:B3.
  std::string current = chart.title + " | " + std::string(chart_kind_text(chart.kind)) + " | " +
                        cell_address_text(chart.c0, chart.r0) + ":" + cell_address_text(chart.c1, chart.r1);
  // The builder captures position, identity, chart id and kind by value, so it can still build
  // after the chart list it was made from is gone.
  resource.actions.push_back(builder_action(
      "edit", "Edit chart", orvo::OperationKind::Document,
      value_parameter("Title | type | source range", "Current: " + current),
      [position, identity, chart_id = chart.id, kind = chart.kind](const orvo::ActionArgs& args) -> Answer {
        std::optional<PutChart> edit = chart_edit_action(position, identity, chart_id, argument_text(args));
        // Text that does not parse still builds a chart, one that validation
        // refuses (its corners are out of order), so the user hears why.
        if (!edit)
          edit = PutChart{position, identity, chart_id, "invalid", std::string(chart_kind_text(kind)), 1, 1, 0, 0};
        return try_encode_action(*edit);
      }));
  resource.actions.push_back(resource_action("delete", "Delete chart", DeleteChart{position, identity, chart.id}));
  return resource;
}

orvo::Resource comment_resource(std::size_t position, const std::string& identity, const CommentThread& thread) {
  // A comment is labelled by its anchor's top-left cell, e.g. "B2" for an anchor at column 1, row
  // 1.
  orvo::Resource resource{"cadrel.comment:" + identity + ":" + thread.id, "cadrel.comment",
                          cell_address_text(thread.c0, thread.r0), {}, {}};
  resource.actions.push_back(operation_action("open", "Open comment anchor", orvo::OperationKind::View,
                                              RevealCell{identity, thread.c0, thread.r0}));
  resource.actions.push_back(builder_action(
      "edit", "Edit comment", orvo::OperationKind::Document, value_parameter("Comment", "comment…"),
      [position, identity, id = thread.id](const orvo::ActionArgs& args) -> Answer {
        return try_encode_action(edit_comment_action(position, identity, id, trimmed_argument(args)));
      }));
  resource.actions.push_back(builder_action(
      "reply", "Reply to comment", orvo::OperationKind::Document, value_parameter("Reply", "reply…"),
      [position, identity, id = thread.id](const orvo::ActionArgs& args) -> Answer {
        // Every reply from here carries the author "You".
        return try_encode_action(reply_comment_action(position, identity, id, "You", trimmed_argument(args)));
      }));
  // Label and value follow the thread's current state: an open thread offers "Resolve comment" and
  // sets resolved to true, a resolved one offers "Reopen comment" and sets it to false.
  resource.actions.push_back(resource_action("toggle-resolved", thread.resolved ? "Reopen comment" : "Resolve comment",
                                             SetCommentResolved{position, identity, thread.id, !thread.resolved}));
  resource.actions.push_back(
      resource_action("delete", "Delete comment", DeleteComment{position, identity, thread.id}));
  return resource;
}

orvo::Resource sheet_resource(const AppCommands& commands, const crdt::Document& document,
                              const SheetSearchEntry& entry) {
  const std::size_t position = entry.position;
  const std::string& identity = entry.identity;
  // The name in the command list wins; an entry whose position lies past that list falls back to
  // its own name.
  const std::string& stored = position < commands.sheet_names.size() ? commands.sheet_names[position] : entry.name;
  // A blank name is labelled by its one-based position, so position 1 gives "Sheet2".
  std::string label = is_blank(stored) ? "Sheet" + std::to_string(position + 1) : stored;
  orvo::Resource sheet{sheet_resource_uri(identity), "cadrel.sheet", std::move(label), {}, {}};

  sheet.actions.push_back(operation_action("open", "Open sheet", orvo::OperationKind::View, RevealSheet{identity}));
  // Only the active sheet gets the range child, and it carries the same command list as the
  // workbook root, so each selection command appears twice in the tree; open_command_palette keeps
  // one of each.
  if (identity == commands.active_range.sheet_identity) {
    const std::string& text = commands.active_range.selection_text;
    sheet.children.push_back(
        orvo::Resource{"cadrel.range:" + identity + ":" + text, "cadrel.range", text, commands.commands, {}});
  }
  sheet.actions.push_back(builder_action(
      "rename", "Rename sheet", orvo::OperationKind::Document, value_parameter("Name", "sheet name…"),
      [position, identity](const orvo::ActionArgs& args) -> Answer {
        return try_encode_action(rename_sheet_action(position, identity, trimmed_argument(args)));
      }));
  sheet.actions.push_back(resource_action("delete", "Delete sheet", DeleteSheet{position, identity}));
  sheet.actions.push_back(builder_action(
      "insert-row", "Insert row above…", orvo::OperationKind::Document,
      value_parameter("Row", "1-based row number (e.g. 5)"),
      [position, identity](const orvo::ActionArgs& args) -> Answer {
        // Zero or unreadable row text inserts at index 0 instead of failing.
        return try_encode_action(InsertRow{position, identity, row_index_from_text(trimmed_argument(args))});
      }));
  sheet.actions.push_back(builder_action(
      "insert-column", "Insert column left…", orvo::OperationKind::Document,
      value_parameter("Column", "column letter (e.g. C)"),
      [position, identity](const orvo::ActionArgs& args) -> Answer {
        // Letters name the column, so "c" is index 2; text that is not letters, such as "3", falls
        // back to index 0.
        std::uint32_t at = column_index_from_letters(trimmed_argument(args)).value_or(0);
        return try_encode_action(InsertColumn{position, identity, at});
      }));

  // Charts and comments are read by position from the document each time the tree is built, so
  // they match its current state.
  for (const SheetChart& chart : read_sheet_charts(document, position))
    sheet.children.push_back(chart_resource(position, identity, chart));
  for (const CommentThread& thread : read_sheet_comments(document, position))
    sheet.children.push_back(comment_resource(position, identity, thread));
  return sheet;
}

}  // namespace

orvo::Resource register_workbook_resources(const AppCommands& commands) {
  // The root carries the selection's commands directly as its own actions, ahead of the
  // interchange, palette and new-sheet actions pushed below.
  orvo::Resource workbook{"cadrel.workbook", "cadrel.workbook", "Workbook", commands.commands, {}};
  std::vector<orvo::ActionSpec>& actions = workbook.actions;
  // The imports and exports in the order of their operation records.
  for (std::size_t operation = 0; operation < std::variant_size_v<CadrelOperation>; ++operation)
    if (const InterchangeCommand* command = interchange_command_of(operation))
      actions.push_back(interchange_action(*command));
  const CommandSpec& palette = command_spec(CommandId::OpenPalette);
  actions.push_back(
      operation_action(palette.palette_id, palette.palette_label, orvo::OperationKind::View, OpenCommandPalette{}));
  // The default name is worked out once from the names as they stand now and captured, so an empty
  // or blank argument adds a sheet under it.
  const std::string fresh_name = new_sheet_name(commands.sheet_names);
  const CommandSpec& new_sheet = command_spec(CommandId::NewSheet);
  actions.push_back(builder_action(new_sheet.palette_id, new_sheet.palette_label, orvo::OperationKind::Document,
                                   value_parameter("Name", "sheet name…"),
                                   [fresh_name](const orvo::ActionArgs& args) -> Answer {
                                     std::string name = trimmed_argument(args);
                                     if (name.empty()) name = fresh_name;
                                     return try_encode_action(add_sheet_action(name));
                                   }));
  return workbook;
}

std::vector<orvo::Resource> sheet_resource_commands(const AppCommands& commands, const crdt::Document& document) {
  orvo::Resource root = register_workbook_resources(commands);
  // Sheets keep the order of the command list's entries, whatever their stored positions.
  for (const SheetSearchEntry& entry : commands.sheet_entries)
    root.children.push_back(sheet_resource(commands, document, entry));
  std::vector<orvo::Resource> tree;
  tree.push_back(std::move(root));
  return tree;
}

std::vector<orvo::Resource> sheet_resource_commands(const CadrelApp& app, const crdt::Document& document) {
  return sheet_resource_commands(app_commands(app), document);
}

namespace {

// What makes two palette entries the same command: the action id and its
// payload. An argument builder's payload is the one it gives without an
// argument, which still holds what it captured (the sheet, the chart), so
// entries of different objects stay apart.
std::string palette_key(const orvo::FlatAction& flat) {
  // NUL characters separate the parts, so an id cannot run into a kind or payload text and match a
  // different pair.
  std::string key = flat.action.action_id;
  key.push_back('\0');
  if (const auto* encoded = std::get_if<orvo::EncodedAction>(&flat.action.payload))
    return key + encoded->kind + '\0' + std::string(encoded->payload_text());
  if (const auto* builder = std::get_if<orvo::ActionBuilder>(&flat.action.payload)) {
    // A builder without a parameter is a selection command whose writes are
    // listed only when performed; its copies differ in nothing but place.
    if (!flat.action.parameter) return key + "builder\0" + flat.action.label;
    // Calling the builder with empty arguments gives its default payload, which still holds the
    // captured sheet, chart or comment.
    auto built = (*builder)(orvo::ActionArgs{});
    if (built) return key + built->kind + '\0' + std::string(built->payload_text());
    // A default build that fails is keyed by its error text; the "!" keeps such keys apart from
    // ones that hold a kind.
    return key + "!" + built.error().text();
  }
  // The only payload left is an action error, keyed the same way.
  return key + "!" + std::get<orvo::ActionError>(flat.action.payload).text();
}

}  // namespace

void open_command_palette(CadrelApp& app, const crdt::Document& document) {
  close_popups(app.chrome);
  app.chrome.name_box.field.reset();
  app.chrome.tabs.rename.reset();
  build_main_menus(app.chrome, ChromeLook(app));
  // The cursor's address is taken now so go-to-cell opens with it already filled in.
  const std::string cursor_text = cell_address_text(app.grid.cursor);
  app.chrome.palette.widget.clear();
  // The palette searches the workbook through the application's own providers.
  std::vector<std::shared_ptr<const orvo::SearchProvider>> providers;
  // Each provider is moved into a shared pointer to const before the list is handed to the
  // palette.
  for (orvo::SearchProviderPtr& provider : app.search_provider()) providers.emplace_back(std::move(provider));
  app.chrome.palette.widget.set_search(std::move(providers));
  std::vector<orvo::Resource> tree = sheet_resource_commands(app, document);
  std::vector<orvo::FlatAction> flat;
  for (const orvo::Resource& root : tree) {
    std::vector<orvo::FlatAction> more = orvo::flatten(root);
    std::move(more.begin(), more.end(), std::back_inserter(flat));
  }
  const std::string_view go_to_cell = command_spec(CommandId::GoToCell).palette_id;
  // stable_partition puts every go-to-cell entry first and keeps the relative order inside both
  // groups, so the rest stay in tree order.
  std::stable_partition(flat.begin(), flat.end(),
                        [&](const orvo::FlatAction& entry) { return entry.action.action_id == go_to_cell; });
  // The selection's commands are listed under the workbook and again under
  // the active range: each command is offered once.
  std::set<std::string> seen;
  for (const orvo::FlatAction& entry : flat) {
    // The palette's own opener is left out of the palette.
    if (entry.action.action_id == command_spec(CommandId::OpenPalette).palette_id) continue;
    // Repeats are found by key, and the first occurrence in flattened order is the one kept.
    if (!seen.insert(palette_key(entry)).second) continue;
    orvo::CommandEntry command = orvo::CommandEntry::from_flat_action(entry);
    // Go-to-cell is the one entry given a preset argument, the cursor's address.
    if (entry.action.action_id == command_spec(CommandId::GoToCell).palette_id) command.argument = cursor_text;
    app.chrome.palette.widget.push(std::move(command));
  }
  app.chrome.palette.widget.open();
  // The repaint flag is set so the opened palette is drawn.
  app.env.repaint = true;
}

std::optional<orvo::Resource> resolve_search_address(const CadrelApp& app, const crdt::Document& document,
                                                     std::string_view address) {
  std::vector<orvo::Resource> tree = sheet_resource_commands(app, document);
  if (tree.empty()) return std::nullopt;
  const orvo::Resource& root = tree.front();
  // The root matches only on its exact id.
  if (address == root.id) return root;

  constexpr std::string_view kRange = "cadrel.range:";
  // Sheet ids are tried first; a match must also name a sheet still found in the document, and if
  // it does not, nothing resolves and no other branch is tried.
  for (const orvo::Resource& sheet : root.children) {
    if (sheet.id != address) continue;
    const std::optional<std::string_view> identity = parse_sheet_resource_uri(address);
    if (identity && find_sheet_by_id(document, *identity)) return sheet;
    return std::nullopt;
  }
  // Sheet children are ranges, charts and comments; only a range address can resolve here, so a
  // matching chart or comment id gives nothing.
  for (const orvo::Resource& sheet : root.children)
    for (const orvo::Resource& child : sheet.children) {
      if (child.id != address) continue;
      if (!address.starts_with(kRange)) return std::nullopt;
      std::string_view rest = address.substr(kRange.size());
      // The sheet identity is the text between the prefix and the next ':', so
      // "cadrel.range:<sheet>:A1" looks up "<sheet>".
      if (find_sheet_by_id(document, rest.substr(0, rest.find(':')))) return child;
      return std::nullopt;
    }
  // Anything else is read as a cell address on a known sheet; the resource is built from the
  // parsed cell, so "+01:2" gets the same id as "1:2".
  const std::optional<CellResourceUri> cell = parse_cell_resource_uri(address);
  if (!cell || !find_sheet_by_id(document, cell->sheet_identity)) return std::nullopt;
  return cell_search_resource(cell->sheet_identity, cell->cell);
}

}  // namespace cadrel
