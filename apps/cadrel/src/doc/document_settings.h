// The workbook's own display settings in the document: `wb`.`settings` with
// `currency` (a currency code), `date_format` ("ISO", "US", "EU", "Long")
// and `time_format` ("H24", "H12").
//
// Reading writes nothing: a missing or wrong-kind settings map, and any
// value that is not a known name (the currency code is read ASCII
// case-insensitively, the styles byte for byte), count as unset. Writing
// creates `wb` and `settings` where missing. Main thread only.
#pragma once

#include <optional>

#include "doc/document_values.h"
#include "model/locale.h"

namespace cadrel {

std::optional<crdt::ObjId> find_settings_map(const WorkbookDocument& doc);
// The settings map for writing, put new when missing or not a map.
crdt::ObjId settings_map(WorkbookDocument& doc);

DocSettings doc_settings_read(const WorkbookDocument& doc);
// Each set field is put as its name; each unset field deletes its key.
void write_doc_settings(WorkbookDocument& doc, const DocSettings& settings);

}  // namespace cadrel
