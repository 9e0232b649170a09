/*
 * Builds the resource tree the runtime shows for the workbook and maps a search address back onto
 * a resource. The root carries a "new-sheet" action, and each cached sheet entry becomes a child
 * with open, rename and delete actions. Some actions are encoded up front as JSON text. Others are
 * builders that capture the values they need and run on the user's text argument. Resolution
 * rebuilds the whole tree on every call and checks each sheet identity against the document, so an
 * address naming a sheet that no longer exists resolves to nothing.
 */
#include "app/app_resources.h"

#include <cstdlib>

#include "actions/action_builders.h"
#include "actions/record_json.h"
#include "app/action_kind.h"
#include "doc/workbook_layout.h"
#include "model/unicode.h"

namespace cadrel {

namespace {

// Document changes are tagged with kActionKind, while view-only operations below are tagged with
// kOperationNamespace, so the runtime can tell the two apart.
orvo::EncodedAction encoded_action(const CadrelAction& action) {
  return orvo::EncodedAction::from_text(kActionKind, serialize_action_json(action));
}

orvo::EncodedAction encoded_operation(const CadrelOperation& operation) {
  return orvo::EncodedAction::from_text(kOperationNamespace, serialize_operation_json(operation));
}

// Every text action here takes one parameter keyed "value".
orvo::ActionParameter text_parameter(std::string title, std::string help) {
  return orvo::ActionParameter{"value", std::move(title), std::move(help), false};
}

// A missing argument reads as the empty string, so it is handled exactly like a blank name.
std::string argument_text(const orvo::ActionArgs& args) { return std::string(args.text().value_or("")); }

bool is_blank(std::string_view text) { return trim_white_space(text).empty(); }

// "cadrel.cell:" then exactly sheet, column and row; numbers are unsigned
// 32-bit decimals with an optional leading "+".
std::optional<std::uint32_t> read_index(std::string_view text) {
  // Only one leading "+" is dropped, so "++5" then fails the digit check.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  // Ten digits keep the 64-bit accumulator far from overflow, and leading zeros are allowed:
  // "0000000007" gives 7.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  // Ten digits can still exceed 32 bits: "4294967296" is rejected here.
  if (value > 0xFFFFFFFFull) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

}  // namespace

orvo::Resource workbook_resource(const CadrelApp& app) {
  // The count is captured when the tree is built, so with 3 sheets a blank name becomes "Sheet4".
  std::size_t sheet_total = app.view.sheet_names.size();
  orvo::ActionSpec new_sheet{
      "new-sheet", "New sheet", orvo::OperationKind::Document,
      orvo::ActionBuilder([sheet_total](const orvo::ActionArgs& args)
                              -> orvo::Expected<orvo::EncodedAction, orvo::ActionError> {
        // The name is trimmed first, so a name of only spaces also falls back to the default.
        std::string name(trim_white_space(argument_text(args)));
        if (name.empty()) name = "Sheet" + std::to_string(sheet_total + 1);
        return encoded_action(add_sheet_action(name));
      }),
      text_parameter("Name", "sheet name…")};
  return orvo::Resource{"cadrel.workbook", "cadrel.workbook", "Workbook", {}, {}}.with_action(std::move(new_sheet));
}

std::vector<orvo::Resource> sheet_resource_commands(const CadrelApp& app, const crdt::Document&) {
  orvo::Resource root = workbook_resource(app);
  const std::vector<SheetSearchEntry>& entries = app.view.sheet_entries;
  // Labels are looked up by position in sheet_names, and the identity is used when that list is
  // shorter. A blank stored name becomes "Sheet" plus position+1, so position 0 shows "Sheet1".
  for (std::size_t position = 0; position < entries.size(); ++position) {
    const std::string& identity = entries[position].identity;
    const std::string& stored = position < app.view.sheet_names.size() ? app.view.sheet_names[position] : identity;
    std::string label = is_blank(stored) ? "Sheet" + std::to_string(position + 1) : stored;
    orvo::Resource sheet{"cadrel.sheet:" + identity, "cadrel.sheet", label, {}, {}};
    sheet.actions.push_back(orvo::ActionSpec{"open", "Open sheet", orvo::OperationKind::View,
                                             encoded_operation(RevealSheet{identity}), std::nullopt});
    // Rename captures position and identity by value and trims the argument. An empty name is
    // still passed on to rename_sheet_action.
    sheet.actions.push_back(orvo::ActionSpec{
        "rename", "Rename sheet", orvo::OperationKind::Document,
        orvo::ActionBuilder([position, identity](const orvo::ActionArgs& args)
                                -> orvo::Expected<orvo::EncodedAction, orvo::ActionError> {
          return encoded_action(rename_sheet_action(position, identity, trim_white_space(argument_text(args))));
        }),
        text_parameter("Name", "sheet name…")});
    // Delete needs no argument and is flagged destructive.
    sheet.actions.push_back(orvo::ActionSpec{"delete", "Delete sheet", orvo::OperationKind::Document,
                                             encoded_action(DeleteSheet{position, identity}), std::nullopt}
                                .destructive());
    root.children.push_back(std::move(sheet));
  }
  std::vector<orvo::Resource> tree;
  tree.push_back(std::move(root));
  return tree;
}

std::optional<orvo::Resource> resolve_search_address(const CadrelApp& app, const crdt::Document& document,
                                                     std::string_view address) {
  std::vector<orvo::Resource> tree = sheet_resource_commands(app, document);
  if (tree.empty()) return std::nullopt;
  const orvo::Resource& root = tree.front();
  // The root is matched by its id, "cadrel.workbook".
  if (address == root.id) return root;

  constexpr std::string_view kSheet = "cadrel.sheet:";
  constexpr std::string_view kRange = "cadrel.range:";
  constexpr std::string_view kCell = "cadrel.cell:";
  for (const orvo::Resource& sheet : root.children) {
    if (sheet.id != address) continue;
    // A matching sheet id must still carry the sheet prefix and name a sheet present in the
    // document.
    if (address.starts_with(kSheet) && find_sheet_by_id(document, address.substr(kSheet.size()))) return sheet;
    return std::nullopt;
  }
  for (const orvo::Resource& sheet : root.children)
    for (const orvo::Resource& child : sheet.children) {
      if (child.id != address) continue;
      if (!address.starts_with(kRange)) return std::nullopt;
      std::string_view rest = address.substr(kRange.size());
      if (find_sheet_by_id(document, rest.substr(0, rest.find(':')))) return child;
      return std::nullopt;
    }
  // Cell resources are not in the tree and are built fresh. "cadrel.cell:abc:3:7" gives identity
  // "abc", column 3, row 7. A fourth field such as ":1" is rejected, and so is any sheet identity
  // containing ':'.
  if (!address.starts_with(kCell)) return std::nullopt;
  std::string_view rest = address.substr(kCell.size());
  std::size_t first = rest.find(':');
  if (first == std::string_view::npos) return std::nullopt;
  std::size_t second = rest.find(':', first + 1);
  if (second == std::string_view::npos || rest.find(':', second + 1) != std::string_view::npos) return std::nullopt;
  std::string_view identity = rest.substr(0, first);
  auto col = read_index(rest.substr(first + 1, second - first - 1));
  auto row = read_index(rest.substr(second + 1));
  // Both indices must lie inside the grid bounds before the sheet is looked up.
  if (!col || !row || *col >= kGridColumns || *row >= kGridRows) return std::nullopt;
  if (!find_sheet_by_id(document, identity)) return std::nullopt;
  return cell_search_resource(identity, *col, *row);
}

}  // namespace cadrel
