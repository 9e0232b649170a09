// Where the runtime keeps its per-user files, found from the environment as
// the XDG base-directory convention places them.
//
// settings_path(): the runtime's shared settings file, a JSON object whose
// "locale" member holds the user's locale: orvo/settings.json under
// $XDG_CONFIG_HOME, or under $HOME/.config when that variable is unset or
// empty. The file need not exist; readers treat a missing or unreadable file
// as no settings. data_dir(): the per-user data directory, $XDG_DATA_HOME, or
// $HOME/.local/share when that variable is unset or empty. Both answer none
// when neither variable gives a directory. Values are taken as they are: a
// relative value stays relative (to the working directory).
//
// Pure reads of the environment on every call, nothing cached, so a changed
// environment shows at once. Threads: any thread, as long as no thread changes
// the environment meanwhile (setenv and getenv do not mix across threads).
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>

namespace orvo::store_settings {

std::optional<std::filesystem::path> settings_path();

// The largest settings file a reader takes; a larger one counts as unreadable.
inline constexpr std::size_t kMaxSettingsBytes = std::size_t{4} << 20;

std::optional<std::filesystem::path> data_dir();

}  // namespace orvo::store_settings
