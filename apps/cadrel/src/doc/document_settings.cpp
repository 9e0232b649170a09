/*
 * Reads and writes the workbook's display settings as texts in a settings map under the workbook
 * root. Reading goes through find_settings_map and creates nothing, leaving a field unset when its
 * key is missing, not text, or not a name its parser accepts; writing goes through settings_map,
 * which makes the map when needed, then puts or deletes each of the three keys.
 */
#include "doc/document_settings.h"

#include "doc/workbook_layout.h"

namespace cadrel {

namespace {

constexpr std::string_view kSettingsKey = "settings";

// A set value is put as text; an unset one removes the key so no stale value stays readable.
void put_or_delete(WorkbookDocument& doc, const crdt::ObjId& map, std::string_view key,
                   std::optional<std::string_view> name) {
  if (name) {
    put_text(doc, map, key, *name);
  } else {
    delete_key(doc, map, key);
  }
}

}  // namespace

std::optional<crdt::ObjId> find_settings_map(const WorkbookDocument& doc) {
  const std::optional<crdt::ObjId> wb = find_workbook_root(doc);
  if (!wb) return std::nullopt;
  return map_under(doc, *wb, kSettingsKey);
}

crdt::ObjId settings_map(WorkbookDocument& doc) { return ensure_map_under(doc, workbook_root(doc), kSettingsKey); }

DocSettings doc_settings_read(const WorkbookDocument& doc) {
  DocSettings settings;
  const std::optional<crdt::ObjId> map = find_settings_map(doc);
  // No workbook root or no settings map reads as all fields unset.
  if (!map) return settings;
  if (const std::optional<std::string> code = text_under(doc, *map, "currency")) {
    settings.currency = parse_currency_code(*code);
  }
  if (const std::optional<std::string> name = text_under(doc, *map, "date_format")) {
    settings.date_format = parse_date_format_name(*name);
  }
  if (const std::optional<std::string> name = text_under(doc, *map, "time_format")) {
    settings.time_format = parse_time_format_name(*name);
  }
  return settings;
}

void write_doc_settings(WorkbookDocument& doc, const DocSettings& settings) {
  const crdt::ObjId map = settings_map(doc);
  put_or_delete(doc, map, "currency",
                settings.currency ? std::optional(currency_code(*settings.currency)) : std::nullopt);
  put_or_delete(doc, map, "date_format",
                settings.date_format ? std::optional(date_format_name(*settings.date_format)) : std::nullopt);
  put_or_delete(doc, map, "time_format",
                settings.time_format ? std::optional(time_format_name(*settings.time_format)) : std::nullopt);
}

}  // namespace cadrel
