// The resource tree the application describes itself with: the workbook with
// its commands, imports and exports; one resource per sheet with the active
// range, its charts and its comments as children; the resolution of a search
// result's address back into a resource; and the filling of the command
// palette from that tree.
//
// Built on request from the command list (app_commands.h) and the document
// (charts and comments); nothing is kept between requests. Main thread.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/commands/app_commands.h"
#include "app/cadrel_app.h"
#include "crdt/document.h"
#include "runtime/actions/resource.h"

namespace cadrel {

// The workbook resource: the commands, imports and exports, the palette and
// "new-sheet".
orvo::Resource register_workbook_resources(const AppCommands& commands);
// A list holding the whole tree: the workbook with one child per sheet.
std::vector<orvo::Resource> sheet_resource_commands(const AppCommands& commands, const crdt::Document& document);
std::vector<orvo::Resource> sheet_resource_commands(const CadrelApp& app, const crdt::Document& document);
// Fills the palette from the flattened tree, "Go to cell…" first with the
// cursor's address as its argument, and opens it.
void open_command_palette(CadrelApp& app, const crdt::Document& document);
std::optional<orvo::Resource> resolve_search_address(const CadrelApp& app, const crdt::Document& document,
                                                     std::string_view address);

}  // namespace cadrel
