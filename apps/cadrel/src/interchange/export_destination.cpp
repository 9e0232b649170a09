/*
 * Decides where an export may write, given the path the user named. lstat accepts a missing path
 * or a regular file as it stands and refuses any other kind, using kind_of's wording. A symbolic
 * link is resolved completely with realpath, and its final file is accepted only when it is a
 * regular file; the resolved path is then returned. Failures other than a missing path become
 * messages carrying the system's error text.
 */
#include "interchange/export_destination.h"

#include <errno.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <memory>

#include "model/unicode.h"
#include "runtime/file_atomic/os_error.h"

namespace cadrel {

namespace {

const char* kind_of(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::string refusal(const std::string& destination, const std::string& why) {
  return "the export destination " + repair_utf8(destination) + " is " + why +
         "; exports write only regular files";
}

}  // namespace

orvo::Expected<std::string, std::string> export_destination(const std::string& destination) {
  struct stat own {};
  // lstat inspects a link itself instead of following it, so links are sent down their own branch.
  if (::lstat(destination.c_str(), &own) != 0) {
    const int error = errno;
    // ENOENT means nothing is there yet, so the path is written as given.
    if (error == ENOENT) return destination;  // a new file
    return orvo::unexpected("cannot inspect the export destination " + repair_utf8(destination) + ": " +
                            orvo::file_atomic::os_error_text(error));
  }
  if (S_ISREG(own.st_mode)) return destination;
  if (!S_ISLNK(own.st_mode)) return orvo::unexpected(refusal(destination, kind_of(own.st_mode)));
  // A link: written through to the regular file at its end, whose own
  // directory then holds the temporary file.
  std::unique_ptr<char, decltype(&::free)> target(::realpath(destination.c_str(), nullptr), &::free);
  if (!target) {
    const int error = errno;
    // ENOENT here means the link, or a link it leads through, points at nothing.
    if (error == ENOENT) return orvo::unexpected(refusal(destination, "a symbolic link to nothing"));
    return orvo::unexpected("cannot follow the export destination " + repair_utf8(destination) + ": " +
                            orvo::file_atomic::os_error_text(error));
  }
  struct stat end {};
  // realpath's result contains no links, so lstat here sees the kind of the final file.
  if (::lstat(target.get(), &end) != 0) {
    return orvo::unexpected("cannot inspect the export destination " + repair_utf8(destination) + ": " +
                            orvo::file_atomic::os_error_text(errno));
  }
  if (!S_ISREG(end.st_mode)) {
    return orvo::unexpected(refusal(destination, std::string("a symbolic link to ") + kind_of(end.st_mode)));
  }
  // The resolved path is returned so the temporary file and the rename land beside the target,
  // replacing the target while the link remains.
  return std::string(target.get());
}

}  // namespace cadrel
