#include "app/persistence_steps.h"

#include <algorithm>
#include <utility>

#include "app/commands/action_dispatch.h"
#include "app/commands/action_kind.h"
#include "app/commands/action_labels.h"
#include "doc/stored_workbook.h"
#include "doc/workbook_layout.h"
#include "runtime/threads/spawn.h"

namespace cadrel {

namespace {

using Clock = WorkbookPersistence::Clock;

void show(CadrelApp& app, std::optional<std::string> status) {
  if (status) app.chrome.bubble.show_status(std::move(*status));
}

}  // namespace

void start_workbook_load(CadrelApp& app, orvo::State& state) {
  if (app.env.screenshot_mode) {
    init_loaded_document(app, state.document, std::nullopt);
    return;
  }
  LoadStart start = app.persistence.start_load(state.document, Clock::now());
  if (!start.status.empty()) app.chrome.bubble.show_status(std::move(start.status));
  if (!start.started) init_loaded_document(app, state.document, std::nullopt);
}

void handle_persistence_result(CadrelApp& app, orvo::State& state) {
  const Clock::time_point now = Clock::now();
  PersistenceStep step = app.persistence.handle_result(state.document, now, app.default_currency());
  show(app, std::move(step.status));
  if (step.import) {
    // The stored sheets come in as new tabs through the ordinary dispatch,
    // validated and recorded like any action; the last of them is shown.
    std::optional<std::string> error;
    const CadrelAction import(std::move(*step.import));
    if (auto done = dispatch_typed_action(app, state, kActionKind, import, action_history_label(import)); done) {
      const std::size_t count = sheet_count(state.document);
      app.active_sheet = count > 0 ? count - 1 : 0;
    } else {
      error = done.error().text();
    }
    show(app, app.persistence.finish_import(state.document, now, error));
  }
  if (step.settle && !app.persistence.ready()) init_loaded_document(app, state.document, step.loaded_heads);
  // A read-only window says so for as long as it is open.
  if (app.persistence.read_only()) app.chrome.bubble.pinned = true;
}

void follow_workbook_file(CadrelApp& app, orvo::State& state) {
  if (!app.persistence.follows_file() || !app.persistence.ready()) return;
  if (!app.follow) app.follow.emplace(app.persistence.locate());
  FollowNews news = app.follow->poll(WorkbookFollow::Clock::now());
  // Once the writer closed, nobody saves the workbook: the window says so,
  // and says it no more if another copy takes the workbook again.
  if (news.writer_closed && app.persistence.note_writer_closed(*news.writer_closed)) {
    app.chrome.bubble.show_status(app.persistence.read_only_status());
    app.env.repaint = true;
  }
  std::optional<WorkbookDocument>& saved = news.workbook;
  if (!saved || saved->heads() == state.document.heads()) return;
  const std::string active = app.sheet_id_at(app.active_sheet);
  WorkbookDocument shown = std::exchange(state.document, std::move(*saved));
  // A large workbook takes a while to free: not on a frame.
  (void)orvo::spawn_named("cadrel-release",
                          [shown = std::move(shown)]() mutable { WorkbookDocument gone = std::move(shown); });
  // The same sheet stays in front when it is still there.
  const std::size_t count = sheet_count(state.document);
  const std::size_t kept = count > 0 ? std::min(app.active_sheet, count - 1) : 0;
  app.active_sheet = find_sheet_by_id(state.document, active).value_or(kept);
  app.chrome.bubble.show_status(app.persistence.read_only_status());
  app.env.repaint = true;
}

void init_loaded_document(CadrelApp& app, WorkbookDocument& document, const std::optional<crdt::Heads>& loaded_heads) {
  bool sample = false;
  if (workbook_is_empty(document)) {
    if (app.env.screenshot_mode) {
      write_sample_workbook(document);
      app.grid.select_cell({4, 1});  // E2
      sample = true;
    } else {
      append_sheet_named(document, "Sheet1");
    }
    app.active_sheet = 0;
  } else {
    app.active_sheet = active_sheet_index(document);
  }
  if (!sample) app.grid.select_cell({0, 0});
  app.persistence.settle(document, loaded_heads);
  // Loading has ended: its announcement must not stay up over the workbook.
  // A failure's message, set before this, stays.
  if (app.chrome.bubble.message() == kLoadingWorkbook) app.chrome.bubble.show_status("Ready");
}

void start_workbook_save(CadrelApp& app, WorkbookDocument& document) {
  if (app.env.screenshot_mode) return;
  // While the sheets are first read on their thread, the check of the loaded
  // history and the saves wait: they would take cores and memory from the
  // read that the first values on screen wait for. Input typed meanwhile is
  // held until the read ends, and whatever is due then starts after it.
  if (app.view.reading()) return;
  show(app, app.persistence.start_save(document, Clock::now()));
}

}  // namespace cadrel
