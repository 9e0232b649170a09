// The bytes of a file chosen for import, read safely.
//
// The file is opened once, checked through that same descriptor (fstat: a
// regular file of at most 64 MiB) and read through it with the cap enforced
// on the bytes actually read, so a file swapped or grown after the check can
// neither bypass it nor overrun it. Runs on the interchange worker; fails
// with the import's messages or the system's error text.
#pragma once

#include <string>

#include "runtime/base/result.h"

namespace cadrel {

[[nodiscard]] orvo::Expected<std::string, std::string> read_import_file(const std::string& path);

// The final file name when it is valid UTF-8, otherwise the whole path with
// invalid sequences shown as U+FFFD.
std::string path_display_name(const std::string& path);

}  // namespace cadrel
