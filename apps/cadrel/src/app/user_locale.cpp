/*
 * Reads the user's locale from the runtime's settings file; a missing path, a failed read or
 * undecodable text gives a default Locale.
 */
#include "app/user_locale.h"


#include "actions/record_json.h"
#include "runtime/file_atomic/file_ops.h"
#include "runtime/store_settings/user_paths.h"

namespace cadrel {

Locale read_user_locale_at(const std::optional<std::filesystem::path>& settings_path) {
  if (!settings_path) return Locale{};
  // The read is bounded by kMaxSettingsBytes.
  auto text = orvo::file_atomic::read_file(*settings_path, orvo::store_settings::kMaxSettingsBytes);
  if (!text) return Locale{};
  return locale_from_settings_json(*text).value_or(Locale{});
}

Locale read_user_locale() { return read_user_locale_at(orvo::store_settings::settings_path()); }

}  // namespace cadrel
