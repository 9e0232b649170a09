// The resource tree the application describes itself with: the workbook and
// one resource per sheet, with the actions each carries, and the resolution
// of a search result's address back into a resource.
//
// Built on request from the view cache (and the document where a Part of the
// tree reads it); nothing is kept between requests. Main thread.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "app/cadrel_app.h"
#include "crdt/document.h"
#include "runtime/actions/resource.h"

namespace cadrel {

// The workbook resource with its own actions.
orvo::Resource workbook_resource(const CadrelApp& app);
// A list holding the whole tree: the workbook with one child per sheet.
std::vector<orvo::Resource> sheet_resource_commands(const CadrelApp& app, const crdt::Document& document);
std::optional<orvo::Resource> resolve_search_address(const CadrelApp& app, const crdt::Document& document,
                                                     std::string_view address);

}  // namespace cadrel
