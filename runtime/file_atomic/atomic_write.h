// Replacing a file so that it is always either whole-old or whole-new, even
// when the process or the machine stops half way.
//
// write_creating_parent does every step for bytes held in memory: create the
// parent directories, write an exclusively created temporary file beside the
// destination, sync it, rename it over the destination and sync the directory.
// Workers that write their temporary file themselves (or through another
// library) use the pieces in file_ops.h and finish with rename_durably.
//
// Threads: any thread. Failures are returned as the system's error text; a
// failed replacement removes its temporary file and leaves the destination as
// it was. A failure of the final directory sync comes after the rename: the
// new file is in place but not known to be durable.
#pragma once

#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "runtime/base/result.h"

namespace orvo::file_atomic {

// Makes the directory's entries durable: after a rename into it has been
// synced, the rename survives a crash. Filesystems that cannot sync a
// directory at all (they answer EINVAL) count as synced: nothing stronger is
// available there, and failing would make every replacement on them fail.
Expected<void, std::string> sync_directory(const std::filesystem::path& dir);

// Renames `from` over `to`, then syncs the directory of `to` (the working
// directory when `to` names none). The temporary file is not removed on a
// failed rename; the caller owns it.
Expected<void, std::string> rename_durably(const std::filesystem::path& from, const std::filesystem::path& to);

// Atomically replaces (or creates) the file at `path` with `bytes`, creating
// its missing parent directories first. The temporary file is named after the
// destination, hidden, and never left behind by a failure reported here.
Expected<void, std::string> write_creating_parent(const std::filesystem::path& path,
                                                  std::span<const std::byte> bytes);
Expected<void, std::string> write_creating_parent(const std::filesystem::path& path, std::string_view bytes);

}  // namespace orvo::file_atomic
