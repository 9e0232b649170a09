// One import or export, run as a job on its own worker thread.
//
// The application hands a job everything it needs (the path, and for an
// export owned copies of the sheets) and later takes exactly one
// InterchangeResult from the job's capacity-one channel. An import checks
// and reads the file into grids; an export takes each sheet the application
// already evaluated as it is and recalculates each other copied sheet, writes
// the grids to an exclusive hidden temporary file beside the
// destination and answers its path. The rename onto the destination is not
// the worker's: the main thread does it with write_export_atomically once it
// knows the result is still wanted, so a cancelled or stale export never
// touches the destination.
//
// InterchangeRunner holds the application's side: the job slot (the running
// job's receiver and generation) and the generation counter. A result is only
// accepted when it is the running job's and its job was not cancelled; every
// other result is discarded, and a discarded export's temporary file is
// removed.
//
// Threads: run_interchange_job runs on "cadrel-interchange"; the runner and
// write_export_atomically run on the main thread. Failures are message texts.
#pragma once

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "doc/sheet_cells.h"
#include "formula/cell_maps.h"
#include "interchange/formats/import_left_out.h"
#include "interchange/formats/sheet_names.h"
#include "model/sheet_grid.h"
#include "runtime/base/result.h"
#include "runtime/threads/channel.h"
#include "runtime/threads/job_slot.h"

namespace cadrel {

enum class InterchangeFormat : std::uint8_t { Csv = 0, Xlsx = 1, Ods = 2 };
enum class InterchangeDirection : std::uint8_t { Import = 0, Export = 1 };

// "csv", "xlsx" or "ods": what every message shows after a ".".
std::string_view interchange_extension(InterchangeFormat format);

// The outcomes of a job: the grids read, the written temporary file, or why
// it failed.
struct ImportedGridList {
  std::vector<SheetGrid> grids;
  ImportLeftOut left_out;  // what of the file the grids do not hold
};
struct ExportedTempFile {
  std::string temp_path;
  std::vector<RenamedSheet> renamed;  // sheets the file holds under another name
};
struct InterchangeFailure {
  std::string message;
};
using InterchangeOutcome = std::variant<ImportedGridList, ExportedTempFile, InterchangeFailure>;

struct InterchangeResult {
  InterchangeDirection direction = InterchangeDirection::Import;
  InterchangeFormat format = InterchangeFormat::Csv;
  std::uint64_t generation = 0;
  std::string path;  // the chosen file or destination
  InterchangeOutcome outcome;
};

// A sheet as the application's view evaluated it, current with the document
// the export is taken from: its inputs, final formats (explicit, and inferred
// for formula cells) and values. An owned copy: the view goes on changing its
// own.
struct EvaluatedSheet {
  std::string name;
  CellInputMap raw;
  CellFormatMap final_formats;
  CellValueMap values;
};
// One sheet of an export: its contents, evaluated by the job, or the view's
// evaluation, written as it is.
using ExportSheet = std::variant<SheetContents, EvaluatedSheet>;

// The grid an export writes for the sheet.
SheetGrid export_grid(const ExportSheet& sheet);

struct InterchangeJob {
  orvo::Sender<InterchangeResult> reply;
  std::string path;
  std::vector<ExportSheet> sheets;  // exports only
  std::uint64_t generation = 0;
  InterchangeDirection direction = InterchangeDirection::Import;
  InterchangeFormat format = InterchangeFormat::Csv;
};

inline constexpr int kExportTempAttempts = 4;

// The worker's body: does the job and sends its one result.
void run_interchange_job(InterchangeJob job);

// The parent ".{name}.orvo-export-{generation}-{uuid}.tmp".
std::string export_temp_path(const std::string& parent, std::string_view name_part, std::uint64_t generation,
                             std::string_view uuid);

// The directory an export is written into; fails with "export destination has
// no parent directory" for an empty path or a root. A bare file name is in ".".
[[nodiscard]] orvo::Expected<std::string, std::string> export_parent_directory(const std::string& destination);

// Why an export to a destination ending in "/" is refused: the path names a
// directory, where a file is to be written.
std::string export_names_directory_message(const std::string& destination);

// Renames the temporary file onto the destination and syncs the directory; on
// failure the temporary file is removed and the destination is untouched.
[[nodiscard]] orvo::Expected<void, std::string> write_export_atomically(const std::string& temp_path,
                                                                       const std::string& destination);

// Removes a file and ignores the answer.
void remove_temp_file(const std::string& path);

// Removes the temporary file of a successful export result; other results
// own no file.
void discard_interchange_result(const InterchangeResult& result);

// What one look at the running job's channel found.
struct InterchangeIdle {};          // no job, or no message yet
struct InterchangeDisconnected {};  // the worker ended without answering
struct InterchangeDiscarded {};     // a stale or cancelled result, cleaned up
using InterchangePoll = std::variant<InterchangeIdle, InterchangeDisconnected, InterchangeDiscarded, InterchangeResult>;

class InterchangeRunner {
 public:
  using SheetCopier = std::function<std::vector<ExportSheet>()>;
  static constexpr std::string_view kBusyMessage = "a spreadsheet import or export is already in progress";

  InterchangeRunner() = default;
  // Starts with the counter at `last_generation` (tests reach its maximum).
  explicit InterchangeRunner(std::uint64_t last_generation) : generation_(last_generation) {}

  // Starts a job on "cadrel-interchange". `copy_sheets` is called only when
  // the job will start, for exports. Fails when a job is running or its
  // result untaken, when the generations are exhausted, or when the thread
  // cannot be started.
  [[nodiscard]] orvo::Expected<void, std::string> start(InterchangeDirection direction, InterchangeFormat format,
                                                        std::string path, const SheetCopier& copy_sheets);

  // Takes the running job's result without blocking.
  InterchangePoll poll();

  // Marks the running job cancelled: its result is discarded on arrival.
  void cancel_running();
  bool is_cancelled(std::uint64_t generation) const { return cancelled_ == generation; }
  // Clears the cancel mark for `generation`; true when it was marked.
  bool take_cancelled(std::uint64_t generation);

  bool busy() const { return slot_.in_flight(); }
  bool has_receiver() const { return slot_.in_flight(); }
  std::uint64_t last_generation() const { return generation_; }
  std::uint64_t running_generation() const { return slot_.running_generation(); }

 private:
  static std::uint64_t generation_of(const InterchangeResult& result) { return result.generation; }

  orvo::JobSlot<InterchangeResult> slot_{generation_of};
  std::uint64_t generation_ = 0;
  std::optional<std::uint64_t> cancelled_;
};

}  // namespace cadrel
