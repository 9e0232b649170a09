// ActionContext: what the runtime's history records beside an action: the
// label a person reads ("Edit range"), the resource it touched, and the
// application that performed it.
//
// humanize_identifier turns a type or variant name into such a label when an
// application gives none: "SetCommentResolved" -> "Set comment resolved",
// "import_csv" -> "Import csv", "XMLExport" -> "XML export".
//
// Plain values, pure functions; any thread.
#pragma once

#include <string>
#include <string_view>

namespace orvo {

struct ResourceRef {
  std::string id;     // "app.sheet:42"
  std::string label;  // "Budget"
  std::string kind;   // "app.sheet"
  friend bool operator==(const ResourceRef&, const ResourceRef&) = default;
};

struct ActionContext {
  std::string label;
  ResourceRef resource;
  std::string app_id;        // reverse-DNS application id
  std::string display_name;  // the application's name as shown
  friend bool operator==(const ActionContext&, const ActionContext&) = default;
};

std::string humanize_identifier(std::string_view identifier);

}  // namespace orvo
