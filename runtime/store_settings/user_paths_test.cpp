/*
 * Checks settings_path() and data_dir() against tables of XDG and HOME values, with ScopedVariable
 * setting each row and restoring it afterward, so no row or test leaks its environment into the
 * next. Rows tell an unset variable (kUnset) apart from an empty one, because both readers treat
 * empty as not given. Each row's why text is printed when its expectation fails. The last test
 * changes XDG_DATA_HOME between calls to show that the next call sees it.
 */
#include "runtime/store_settings/user_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <optional>
#include <string>

namespace {

using orvo::store_settings::data_dir;
using orvo::store_settings::settings_path;

// Sets (or, with nullopt, unsets) one environment variable for the life of the
// object and puts back what was there before.
class ScopedVariable {
 public:
  // Remembers whether the variable was set, even to an empty string, or unset, so restoring keeps
  // that difference. name must outlive the object; string literals do here.
  ScopedVariable(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = ::getenv(name)) previous_ = old;
    apply(value);
  }
  // Restores the earlier state: the old value, or unset when there was none.
  ~ScopedVariable() { apply(previous_); }

 private:
  void apply(const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name_, value->c_str(), 1);
    } else {
      ::unsetenv(name_);
    }
  }

  const char* name_;
  std::optional<std::string> previous_;
};

struct Row {
  std::optional<std::string> xdg;   // the XDG variable under test
  std::optional<std::string> home;  // HOME
  std::optional<std::string> expected;
  const char* why;
};

// Stands for an unset variable in rows, and for an absent path in expected.
const std::optional<std::string> kUnset;

// Comparing optional strings makes failures print readable values; no path stays nullopt.
std::optional<std::string> as_text(const std::optional<std::filesystem::path>& path) {
  if (!path) return std::nullopt;
  return path->string();
}

TEST(SettingsPath, FollowsXdgConfigHomeThenHome) {
  const Row rows[] = {
      {"/cfg", "/home/ada", "/cfg/orvo/settings.json", "XDG_CONFIG_HOME wins over HOME"},
      {"/cfg", kUnset, "/cfg/orvo/settings.json", "HOME is not needed when XDG_CONFIG_HOME is given"},
      {"", "/home/ada", "/home/ada/.config/orvo/settings.json", "empty XDG_CONFIG_HOME counts as unset"},
      {kUnset, "/home/ada", "/home/ada/.config/orvo/settings.json", "the usual desktop"},
      {"relative/cfg", "/home/ada", "relative/cfg/orvo/settings.json", "a relative value is taken as it is"},
      {kUnset, kUnset, kUnset, "nothing names a directory"},
      {"", "", kUnset, "empty values name nothing"},
  };
  // Both ScopedVariables end with each iteration, home first and then xdg, so every row starts
  // from the process's own environment.
  for (const Row& row : rows) {
    ScopedVariable xdg("XDG_CONFIG_HOME", row.xdg);
    ScopedVariable home("HOME", row.home);
    EXPECT_EQ(as_text(settings_path()), row.expected) << row.why;
  }
}

TEST(DataDir, FollowsXdgDataHomeThenHome) {
  const Row rows[] = {
      {"/data", "/home/ada", "/data", "XDG_DATA_HOME wins over HOME"},
      {"/data", kUnset, "/data", "HOME is not needed when XDG_DATA_HOME is given"},
      {"", "/home/ada", "/home/ada/.local/share", "empty XDG_DATA_HOME counts as unset"},
      {kUnset, "/home/ada", "/home/ada/.local/share", "the usual desktop"},
      {"rel", "/home/ada", "rel", "a relative value is taken as it is"},
      {kUnset, kUnset, kUnset, "nothing names a directory"},
      {kUnset, "", kUnset, "an empty HOME names nothing"},
  };
  for (const Row& row : rows) {
    ScopedVariable xdg("XDG_DATA_HOME", row.xdg);
    ScopedVariable home("HOME", row.home);
    EXPECT_EQ(as_text(data_dir()), row.expected) << row.why;
  }
}

TEST(UserPaths, SeeAChangedEnvironmentAtOnce) {
  ScopedVariable home("HOME", "/home/ada");
  {
    ScopedVariable data("XDG_DATA_HOME", "/first");
    EXPECT_EQ(as_text(data_dir()), "/first");
  }
  {
    ScopedVariable data("XDG_DATA_HOME", "/second");
    EXPECT_EQ(as_text(data_dir()), "/second");
  }
}

}  // namespace
