// A workbook of two sheets, "Alpha" and "Beta", with known identities, in a
// runtime State, and a CadrelApp that has polled it once.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "app/cadrel_app.h"
#include "app/dispatch.h"
#include "app/view_sync.h"
#include "doc/workbook_layout.h"

namespace cadrel::testing {

inline constexpr const char* kAlpha = "aaaaaaaa-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
inline constexpr const char* kBeta = "bbbbbbbb-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
inline constexpr const char* kGamma = "cccccccc-cccc-4ccc-8ccc-cccccccccccc";

class AppFixture : public ::testing::Test {
 protected:
  AppFixture() {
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

  orvo::State state;
  CadrelApp app;
};

}  // namespace cadrel::testing
