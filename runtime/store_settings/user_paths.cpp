#include "runtime/store_settings/user_paths.h"

#include <cstdlib>
#include <string_view>

namespace orvo::store_settings {

namespace {

// An unset variable and an empty one both mean "not given".
std::optional<std::filesystem::path> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::filesystem::path(value);
}

// The XDG rule: the variable when given, else the fallback under $HOME.
std::optional<std::filesystem::path> base_directory(const char* name, std::string_view under_home) {
  if (auto given = variable(name)) return given;
  if (auto home = variable("HOME")) return *home / under_home;
  return std::nullopt;
}

}  // namespace

std::optional<std::filesystem::path> settings_path() {
  auto config = base_directory("XDG_CONFIG_HOME", ".config");
  if (!config) return std::nullopt;
  return *config / "orvo" / "settings.json";
}

std::optional<std::filesystem::path> data_dir() { return base_directory("XDG_DATA_HOME", ".local/share"); }

}  // namespace orvo::store_settings
