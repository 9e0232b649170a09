#include "app/persistence_steps.h"

#include "app/commands/action_kind.h"
#include "app/commands/action_labels.h"
#include "app/commands/action_dispatch.h"
#include "doc/stored_workbook.h"
#include "doc/workbook_layout.h"

namespace cadrel {

namespace {

using Clock = WorkbookPersistence::Clock;

void show(CadrelApp& app, std::optional<std::string> status) {
  if (status) app.chrome.bubble.message = std::move(*status);
}

}  // namespace

void start_workbook_load(CadrelApp& app, orvo::State& state) {
  if (app.env.screenshot_mode) {
    init_loaded_document(app, state.document, std::nullopt);
    return;
  }
  LoadStart start = app.persistence.start_load(state.document, Clock::now());
  if (!start.status.empty()) app.chrome.bubble.message = std::move(start.status);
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
  if (app.chrome.bubble.message == kLoadingWorkbook) app.chrome.bubble.message = "Ready";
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
