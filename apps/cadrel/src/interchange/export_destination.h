// Where an export's bytes go: the file the user named, when it is missing or
// a regular file; the file a symbolic link names, when that is a regular
// file (the link stays, its target gets the new contents); and nowhere when
// the path names anything else (a FIFO, a device, a socket, a directory) or
// a link to anything else or to nothing. Asked before the temporary file is
// made, and again just before the rename, so that what changed in between
// is never replaced. Any thread; failures are message texts naming the path.
#pragma once

#include <string>

#include "runtime/base/result.h"

namespace cadrel {

// The path to write (and rename onto), or why nothing may be written.
[[nodiscard]] orvo::Expected<std::string, std::string> export_destination(const std::string& destination);

}  // namespace cadrel
