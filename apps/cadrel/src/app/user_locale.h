// The user's locale, read from the runtime's shared settings file.
//
// read_user_locale asks the runtime where the settings file is, reads it
// whole and decodes its "locale" member (all four fields required). Anything
// missing or unreadable gives the default locale (USD, ISO, H24, Metric) as
// a whole, never a partly filled one; nothing is reported and the file is
// never written. read_user_locale_at does the same for a given path.
// Main thread (it reads the environment); no state.
#pragma once

#include <filesystem>
#include <optional>

#include "model/locale.h"

namespace cadrel {

Locale read_user_locale();
Locale read_user_locale_at(const std::optional<std::filesystem::path>& settings_path);

}  // namespace cadrel
