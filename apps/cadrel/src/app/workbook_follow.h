// The read-only copy's view of the workbook file: a copy of the program that
// found the workbook held by another never saves, so what it shows would go
// stale as the other copy saves beside it. WorkbookFollow looks at the file
// once a second and, when the file changed since it was last read, reads it
// again, so the read-only window follows the one that writes.
//
// A look is a job on a thread of its own ("cadrel-follow"): it reads the
// file's identity (device, inode, size, change and modification times)
// without following a link, and only when that differs from the identity it
// read last does it read and decode the file (read_workbook_file). It also
// tells whether anybody still holds the workbook's lock, so that a window
// whose writer closed can say so. The poll
// takes the answer without blocking. A file that cannot be read or decoded
// is skipped (the window keeps what it shows) and looked at again next time.
//
// Ownership: held by the application; a job owns its path and its sender.
// Main thread only, apart from the job. Nothing throws.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>

#include "doc/document_values.h"
#include "doc/workbook_file.h"
#include "runtime/threads/channel.h"

namespace cadrel {

// What a look at the file found: the workbook read again when the file
// changed, and whether the copy that wrote it has closed (nobody holds the
// lock now).
struct FollowNews {
  std::optional<WorkbookDocument> workbook;
  std::optional<bool> writer_closed;  // set by each finished look
};

class WorkbookFollow {
 public:
  using Clock = std::chrono::steady_clock;
  using Locate = std::function<std::optional<std::filesystem::path>()>;
  static constexpr std::chrono::seconds kLookEvery{1};

  explicit WorkbookFollow(Locate locate) : locate_(std::move(locate)) {}

  // Takes a finished look's answer (a workbook read since the file changed,
  // whether the writer closed) and starts the next look when one is due.
  // Never blocks.
  FollowNews poll(Clock::time_point now);
  // When the next look is due; nothing while one runs (its answer wakes
  // the poll through `looking`).
  std::optional<Clock::time_point> next_look() const;
  bool looking() const { return answer_.has_value(); }

 private:
  struct Answer {
    std::optional<FileStamp> stamp;           // what the job saw
    std::optional<WorkbookDocument> workbook;  // read when the stamp was new
    bool writer_closed = false;
  };

  Locate locate_;
  std::optional<FileStamp> read_stamp_;  // of the file last read
  std::optional<orvo::Receiver<Answer>> answer_;
  std::optional<Clock::time_point> last_look_;
};

}  // namespace cadrel
