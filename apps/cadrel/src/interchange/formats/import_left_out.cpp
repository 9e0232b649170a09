/*
 * Adds one left-out record into another field by field, and turns a record into a single
 * comma-separated phrase for the user.
 */
#include "interchange/formats/import_left_out.h"

#include <string_view>

namespace cadrel {

ImportLeftOut& ImportLeftOut::operator+=(const ImportLeftOut& more) {
  comments += more.comments;
  charts += more.charts;
  drawings += more.drawings;
  merged_areas += more.merged_areas;
  hidden_sheets += more.hidden_sheets;
  other_sheet_references += more.other_sheet_references;
  number_formats += more.number_formats;
  return *this;
}

std::string left_out_text(const ImportLeftOut& left_out) {
  std::string text;
  // `before` stands ahead of the count: "hidden state of 2 sheets".
  auto add = [&](std::uint64_t n, std::string_view one, std::string_view many, std::string_view before = {}) {
    if (n == 0) return;
    if (!text.empty()) text += ", ";
    text += before;
    text += std::to_string(n);
    text += ' ';
    text += n == 1 ? one : many;
  };
  add(left_out.comments, "comment", "comments");
  add(left_out.charts, "chart", "charts");
  add(left_out.drawings, "drawing", "drawings");
  add(left_out.merged_areas, "merged area", "merged areas");
  // A hidden sheet itself arrives, visible; what is lost is its hidden state.
  add(left_out.hidden_sheets, "sheet", "sheets", "hidden state of ");
  add(left_out.other_sheet_references, "reference to another sheet", "references to other sheets");
  add(left_out.number_formats, "cell", "cells", "number format of ");
  return text;
}

}  // namespace cadrel
