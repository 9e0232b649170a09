// A workbook of two sheets, "Alpha" and "Beta", with known identities, in a
// runtime State, and a CadrelApp that has polled it once.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "app/cadrel_app.h"
#include "app/commands/action_dispatch.h"
#include "app/document_sync.h"
#include "doc/sheet_cells.h"
#include "doc/workbook_layout.h"
#include "runtime/ui/drivers/script_line.h"

namespace cadrel::testing {

inline constexpr const char* kAlpha = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
inline constexpr const char* kBeta = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
inline constexpr const char* kGamma = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";

// The workbook and the application, for tests that need a fresh one per case.
struct AppHarness {
  AppHarness() {
    append_sheet_object(state.document, "Alpha", kAlpha);
    append_sheet_object(state.document, "Beta", kBeta);
    state.document.commit();
    app.persistence = WorkbookPersistence::disabled();
    app.poll_workers(state);
  }

  // Dispatches and syncs; the action must be accepted.
  void perform(CadrelAction action) {
    auto done = dispatch_cadrel_action(app, state, action);
    ASSERT_TRUE(done) << done.error().text();
    sync_from_document(app, state.document);
  }

  void set_cells(const char* sheet_id, std::vector<CellWrite> writes) {
    perform(SetCells{0, sheet_id, std::move(writes)});
  }

  // Feeds one headless script line through the application's input.
  void line(std::string_view json) {
    auto members = orvo::parse_script_line(json);
    ASSERT_TRUE(members) << json;
    auto events = orvo::script_input_events(*members);
    ASSERT_TRUE(events) << json << ": " << events.error();
    for (const orvo::InputEvent& event : *events) app.handle_event(state, event);
  }

  std::string raw(std::size_t sheet, std::uint32_t col, std::uint32_t row) {
    return read_cell_raw(state.document, sheet, {col, row});
  }

  orvo::State state;
  CadrelApp app;
};

class AppFixture : public ::testing::Test, public AppHarness {};

}  // namespace cadrel::testing
