/*
 * Runs one spreadsheet import or export on a worker thread and handles the main thread's side of
 * it. run_interchange_job picks run_export or run_import, wraps the outcome with the job's
 * direction, format, generation and path, and sends it on the job's reply channel. If nobody
 * receives it, any temporary file is deleted. An export checks and resolves the destination,
 * creates the parent directories, reserves an exclusive hidden temporary file beside the target,
 * builds and writes the grids, and syncs the file. The main thread later moves it into place with
 * write_export_atomically. InterchangeRunner numbers each job with a new generation, keeps it in a
 * JobSlot, and drops stale or cancelled results when it polls.
 */
#include "interchange/interchange_job.h"

#include <filesystem>
#include <utility>

#include "actions/identity.h"
#include "formula/cell_maps.h"
#include "formula/sheet_snapshot.h"
#include "interchange/export_destination.h"
#include "interchange/formats/csv/csv_format.h"
#include "interchange/formats/import_file.h"
#include "interchange/formats/ods/ods_writer.h"
#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/xlsx/xlsx_writer.h"
#include "model/unicode.h"
#include "runtime/file_atomic/atomic_write.h"
#include "runtime/file_atomic/file_ops.h"
#include "runtime/base/overloaded.h"

namespace cadrel {
namespace {

namespace fs = std::filesystem;
namespace fa = orvo::file_atomic;

// Builds the error side of an Expected from a message, so each return site names only its value
// type.
template <class T>
orvo::Expected<T, std::string> fail(std::string message) {
  return orvo::unexpected(std::move(message));
}

// The destination without a trailing separator, so the parent of
// "dir/out.csv/" is "dir" (an export there is refused for the separator).
fs::path destination_file(const std::string& destination) {
  fs::path path(destination);
  // A path ending in a separator has an empty filename but a relative path, so "/tmp/dir/" becomes
  // "/tmp/dir". "" and "/" have no relative path and come back unchanged.
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  return path;
}

// The file name that goes inside the temporary name. It falls back to "workbook" when the name is
// empty or not valid UTF-8, so the temporary name only ever holds valid text.
std::string export_name_part(const std::string& destination) {
  std::string name = destination_file(destination).filename().string();
  return !name.empty() && is_valid_utf8(name) ? name : std::string("workbook");
}

// Evaluates a sheet's raw inputs on the worker. The std::map entries are copied into vectors so
// the maps can be built with from_sorted, and then the whole sheet snapshot is recalculated.
SheetGrid evaluate_copy(const SheetContents& sheet) {
  // std::map iterates in CellAddress order, the order CellMap keeps.
  std::vector<CellInputMap::Entry> raw(sheet.raw.begin(), sheet.raw.end());
  std::vector<CellFormatMap::Entry> formats(sheet.formats.begin(), sheet.formats.end());
  return evaluate_sheet_snapshot(sheet.name, CellInputMap::from_sorted(std::move(raw)),
                                 CellFormatMap::from_sorted(std::move(formats)));
}

// Creates the temporary file exclusively; a name that exists is retried with
// a fresh UUID, any other error ends the export.
orvo::Expected<std::pair<std::string, fa::WriteFile>, std::string> reserve_temp_file(const std::string& parent,
                                                                                      std::string_view name_part,
                                                                                      std::uint64_t generation) {
  // At most kExportTempAttempts (4) names are tried. Each try draws a new identity, so only an
  // exact name clash leads to another attempt.
  for (int attempt = 0; attempt < kExportTempAttempts; ++attempt) {
    std::string temp = export_temp_path(parent, name_part, generation, new_identity());
    auto created = fa::create_exclusive(temp);
    if (created) return std::pair<std::string, fa::WriteFile>(std::move(temp), std::move(*created));
    if (!created.error().already_exists) return fail<std::pair<std::string, fa::WriteFile>>(created.error().text);
  }
  return fail<std::pair<std::string, fa::WriteFile>>("could not reserve an exclusive export temporary file");
}

// Writes the grids into the reserved file, which `file` still holds open.
orvo::Expected<void, std::string> write_grids(InterchangeFormat format, const std::vector<SheetGrid>& grids,
                                              const std::string& temp, fa::WriteFile& file) {
  // CSV writes only the first grid, as text built in memory through the reserved handle. The XLSX
  // and ODS writers write to the path themselves, so the handle is closed before they open it.
  switch (format) {
    case InterchangeFormat::Csv: {
      // With no grids nothing is written, and run_export then removes the empty temporary file.
      if (grids.empty()) return fail<void>("there is no active sheet to export");
      auto text = write_csv(grids.front());
      if (!text) return fail<void>(std::move(text.error()));
      // The write's result is kept and returned only after the handle is closed, so a failed write
      // still closes the file.
      auto written = file.write_all(std::string_view(*text));
      file.close();
      return written;
    }
    case InterchangeFormat::Xlsx:
      file.close();
      return write_xlsx(grids, temp);
    // Ods leaves the switch so the function ends on a return after it for every value of the enum.
    case InterchangeFormat::Ods:
      break;
  }
  file.close();
  return write_ods(grids, temp);
}

// The checks run in a fixed order, and all of them come before a temporary file exists: the parent
// of the path as given, the trailing "/", the destination lookup, then the parent of the resolved
// target. An export that fails after the reservation removes its temporary file.
InterchangeOutcome run_export(InterchangeJob& job) {
  auto parent = export_parent_directory(job.path);
  if (!parent) return InterchangeFailure{std::move(parent.error())};
  // Such a path can only be renamed onto as a directory; say so before any
  // file is made, where the rename would only answer "Not a directory".
  if (job.path.ends_with('/')) return InterchangeFailure{export_names_directory_message(job.path)};
  // Only a regular file is replaced (through a link to one): anything else
  // is refused before a temporary file is made.
  auto target = export_destination(job.path);
  if (!target) return InterchangeFailure{std::move(target.error())};
  // When the destination resolves to another path, the parent is taken again from that target. The
  // temporary file then sits in the same directory as the file the later rename replaces.
  if (*target != job.path) parent = export_parent_directory(*target);
  if (!parent) return InterchangeFailure{std::move(parent.error())};
  // Missing directories are created, as in "new/deeper/book.xlsx". This fails when a part of the
  // path is a regular file.
  if (auto made = fa::make_directories(*parent); !made) return InterchangeFailure{std::move(made.error())};
  auto reserved = reserve_temp_file(*parent, export_name_part(*target), job.generation);
  if (!reserved) return InterchangeFailure{std::move(reserved.error())};
  // References into the reserved pair. temp is moved into the result only at the end.
  auto& [temp, file] = *reserved;

  std::vector<SheetGrid> grids;
  grids.reserve(job.sheets.size());
  for (const ExportSheet& sheet : job.sheets) grids.push_back(export_grid(sheet));
  // The copied sheets are released once their grids exist.
  job.sheets.clear();

  auto written = write_grids(job.format, grids, temp, file);
  // The file is synced only after a successful write, so its data reaches disk before the main
  // thread renames it.
  if (written) written = fa::sync_file(temp);
  if (!written) {
    remove_temp_file(temp);
    return InterchangeFailure{std::move(written.error())};
  }
  // The names a file cannot hold are changed by its writer; the message says which.
  std::vector<RenamedSheet> renamed;
  // The writer's sheet names are compared with the grids' names to report each sheet stored under
  // another name. CSV reports none.
  if (job.format == InterchangeFormat::Xlsx) renamed = renamed_sheets(grids, xlsx_sheet_names(grids));
  if (job.format == InterchangeFormat::Ods) renamed = renamed_sheets(grids, ods_table_names(grids));
  return ExportedTempFile{std::move(temp), std::move(renamed)};
}

// A CSV file is read from its path into a single grid, and left_out stays default-constructed.
// XLSX and ODS files are read as bytes, then parsed into a book whose left_out records what was
// not imported.
InterchangeOutcome run_import(const InterchangeJob& job) {
  if (job.format == InterchangeFormat::Csv) {
    auto grid = read_csv_file(job.path);
    if (!grid) return InterchangeFailure{std::move(grid.error())};
    ImportedGridList list;
    list.grids.push_back(std::move(*grid));
    return list;
  }
  auto bytes = read_import_file(job.path);
  if (!bytes) return InterchangeFailure{std::move(bytes.error())};
  // Any format other than Xlsx reaching this line is read as ODS.
  ImportedBookResult book = job.format == InterchangeFormat::Xlsx ? read_xlsx_book(*bytes) : read_ods_book(*bytes);
  if (!book) return InterchangeFailure{std::move(book.error())};
  return ImportedGridList{std::move(book->grids), book->left_out};
}

}  // namespace

// SheetContents is recalculated here. An EvaluatedSheet is turned into a snapshot from the values
// it carries, with no recalculation.
SheetGrid export_grid(const ExportSheet& sheet) {
  return std::visit(orvo::Overloaded{
                        [](const SheetContents& contents) { return evaluate_copy(contents); },
                        [](const EvaluatedSheet& evaluated) {
                          return sheet_snapshot(evaluated.name, evaluated.raw, evaluated.final_formats,
                                                evaluated.values);
                        },
                    },
                    sheet);
}

std::string_view interchange_extension(InterchangeFormat format) {
  switch (format) {
    case InterchangeFormat::Csv:
      return "csv";
    case InterchangeFormat::Xlsx:
      return "xlsx";
    case InterchangeFormat::Ods:
      break;
  }
  return "ods";
}

// For example, parent "/tmp", name "out.csv", generation 1 and a UUID give
// "/tmp/.out.csv.orvo-export-1-<uuid>.tmp". The leading dot hides the file, and generation plus
// UUID keep the name apart per job and per attempt.
std::string export_temp_path(const std::string& parent, std::string_view name_part, std::uint64_t generation,
                             std::string_view uuid) {
  std::string name = ".";
  name += name_part;
  name += ".orvo-export-";
  name += std::to_string(generation);
  name += '-';
  name += uuid;
  name += ".tmp";
  return (fs::path(parent) / name).string();
}

// "" and "/" fail. "out.csv" has an empty parent, which becomes ".". "/tmp/dir/" becomes
// "/tmp/dir", whose parent is "/tmp".
orvo::Expected<std::string, std::string> export_parent_directory(const std::string& destination) {
  fs::path path = destination_file(destination);
  if (!path.has_relative_path()) return fail<std::string>("export destination has no parent directory");
  fs::path parent = path.parent_path();
  return parent.empty() ? std::string(".") : parent.string();
}

std::string export_names_directory_message(const std::string& destination) {
  // repair_utf8 keeps the message valid text even when the path's bytes are not valid UTF-8.
  return "the export destination " + repair_utf8(destination) + " ends in \"/\", so it names a directory, not a file";
}

void run_interchange_job(InterchangeJob job) {
  InterchangeOutcome outcome =
      job.direction == InterchangeDirection::Export ? run_export(job) : run_import(job);
  // job.path is moved only here, after run_export or run_import has finished using it.
  InterchangeResult result{job.direction, job.format, job.generation, std::move(job.path), std::move(outcome)};
  // Nobody listens any more (the application is gone): the result is
  // dropped, and a written temporary file with it.
  if (std::optional<InterchangeResult> unsent = std::move(job.reply).send(std::move(result)))
    discard_interchange_result(*unsent);
}

// Each step runs only if every earlier step succeeded: resolve the destination again, find its
// parent, rename the temporary file onto the target, then sync the directory so the rename lasts.
// On any failure the temporary path is removed quietly.
orvo::Expected<void, std::string> write_export_atomically(const std::string& temp_path,
                                                          const std::string& destination) {
  // Asked again: the destination may have changed since the job looked.
  auto target = export_destination(destination);
  orvo::Expected<void, std::string> done;
  if (!target) done = fail<void>(std::move(target.error()));
  // The parent comes from the resolved target when there is one. It is used only while done still
  // holds.
  auto parent = export_parent_directory(target ? *target : destination);
  if (done && !parent) done = fail<void>(std::move(parent.error()));
  if (done) done = fa::rename_file(temp_path, *target);
  if (done) done = fa::sync_directory(*parent);
  if (!done) remove_temp_file(temp_path);
  return done;
}

void remove_temp_file(const std::string& path) { fa::remove_quietly(path); }

// Only an ExportedTempFile outcome names a file. Imports and failures leave nothing to remove.
void discard_interchange_result(const InterchangeResult& result) {
  if (const auto* exported = std::get_if<ExportedTempFile>(&result.outcome)) remove_temp_file(exported->temp_path);
}

orvo::Expected<void, std::string> InterchangeRunner::start(InterchangeDirection direction, InterchangeFormat format,
                                                           std::string path, const SheetCopier& copy_sheets) {
  // A job still in flight, whether running or with its result untaken, blocks a new start.
  if (slot_.in_flight()) return fail<void>(std::string(kBusyMessage));
  // next_generation yields nothing once the counter is at its maximum. The copier has not been
  // called at that point.
  const std::optional<std::uint64_t> generation = orvo::next_generation(generation_);
  if (!generation) return fail<void>("spreadsheet operation generation is exhausted; restart Cadrel");
  // The counter advances before the thread starts, so a start that then fails still uses up this
  // generation.
  generation_ = *generation;

  std::vector<ExportSheet> sheets;
  // Sheets are copied on the calling thread, only for exports and only when a copier was given.
  if (direction == InterchangeDirection::Export && copy_sheets) sheets = copy_sheets();
  // The slot hands over the reply Sender. The returned body owns the whole job by move and runs it
  // on the worker.
  auto started = slot_.start("cadrel-interchange", *generation, [&](orvo::Sender<InterchangeResult> reply) {
    return [job = InterchangeJob{std::move(reply), std::move(path), std::move(sheets), *generation, direction,
                                 format}]() mutable { run_interchange_job(std::move(job)); };
  });
  if (!started) {
    // A thread that could not start reports its own message. Any other refusal from the slot is
    // reported as busy.
    if (const auto* failed = std::get_if<orvo::JobThreadFailed>(&started.error()))
      return fail<void>("could not start spreadsheet worker: " + failed->message);
    return fail<void>(std::string(kBusyMessage));
  }
  return {};
}

InterchangePoll InterchangeRunner::poll() {
  orvo::JobPoll<InterchangeResult> polled = slot_.poll();
  // An idle slot and a job still waiting both read as idle. A stale result, one whose generation
  // is not the running job's, is discarded along with its temporary file.
  return std::visit(orvo::Overloaded{
                        [](orvo::JobSlotIdle) -> InterchangePoll { return InterchangeIdle{}; },
                        [](orvo::JobWaiting) -> InterchangePoll { return InterchangeIdle{}; },
                        [](orvo::JobDisconnected) -> InterchangePoll { return InterchangeDisconnected{}; },
                        [](orvo::JobStale<InterchangeResult>& stale) -> InterchangePoll {
                          discard_interchange_result(stale.result);
                          return InterchangeDiscarded{};
                        },
                        [this](InterchangeResult& result) -> InterchangePoll {
                          // take_cancelled clears the mark, so one cancel drops exactly one
                          // result.
                          if (take_cancelled(result.generation)) {
                            discard_interchange_result(result);
                            return InterchangeDiscarded{};
                          }
                          return std::move(result);
                        },
                    },
                    polled);
}

void InterchangeRunner::cancel_running() {
  // Only the running generation is marked, and a newer mark replaces an older one. With no job in
  // flight nothing changes.
  if (slot_.in_flight()) cancelled_ = slot_.running_generation();
}

bool InterchangeRunner::take_cancelled(std::uint64_t generation) {
  // True only once per mark; the next call for the same generation answers false.
  if (cancelled_ != generation) return false;
  cancelled_.reset();
  return true;
}

}  // namespace cadrel
