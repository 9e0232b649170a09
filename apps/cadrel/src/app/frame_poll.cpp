// The per-frame poll: the one place where the application starts the
// workbook load, takes what its workers answered, keeps the view in step
// with the document, refreshes the status bubble and starts saves. Every
// receive is non-blocking; an idle frame compares heads and selection and
// allocates nothing.
#include "app/cadrel_app.h"

#include <utility>
#include <vector>

#include "app/interchange_steps.h"
#include "app/persistence_steps.h"
#include "app/user_locale.h"
#include "app/document_sync.h"

namespace cadrel {

void CadrelApp::poll_workers(orvo::State& state) {
  if (!persistence.ready()) {
    env.user_locale = read_user_locale();
    if (!env.first_poll) {
      env.first_poll = true;
      start_workbook_load(*this, state);
    }
    handle_persistence_result(*this, state);
    if (!persistence.ready()) return;
  }
  // Parked operations, the file chooser's answer and the import and export
  // results come before the persistence result.
  run_operation_poll_steps(*this, state);
  handle_persistence_result(*this, state);
  follow_workbook_file(*this, state);
  sync_from_document(*this, state.document);
  // Input held while the first read ran goes on now, in the order it came.
  if (!view.reading() && !input.held.empty()) {
    std::vector<orvo::InputEvent> held = std::exchange(input.held, {});
    for (const orvo::InputEvent& event : held) handle_event(state, event);
    sync_from_document(*this, state.document);
  }
  chrome.bubble.active_format = active_cell_format();
  refresh_status_bubble(chrome.bubble, ChromeLook(*this));
  start_workbook_save(*this, state.document);
}

}  // namespace cadrel
