// Sample records for tests, fuzz seeds and benchmarks: one value of every
// action and operation variant, with texts that exercise the escapes.
// Header-only; not part of the library.
#pragma once

#include <vector>

#include "actions/action_records.h"
#include "actions/operation_records.h"

namespace cadrel::samples {

// Each record carries edge values. DeleteSheet's position is the largest std::uint64_t,
// InsertColumn's index is the largest std::uint32_t, and SetFormat uses column 16383 and row
// 1048575. The texts hold quotes, tabs, newlines, backslashes, non-ASCII letters and the control
// character U+0001.
inline std::vector<CadrelAction> every_action() {
  // One sheet identity is shared by the records that address an existing sheet. ImportSheets,
  // AddSheet and InsertSheet carry their own identity strings instead.
  const std::string sheet = "0b6f9a52-3c1d-4e8f-9a7b-2d5c8e1f4a60";
  // Optional fields appear both absent (std::nullopt) and present. The second imported sheet has
  // no writes, so an empty write list is covered too.
  return {
      ImportSheets{{ImportedSheet{"Data \"2024\"", "5e2a8c1d-7f4b-4a9e-8c3d-1b6f0e9a2d74",
                                  {CellWrite{0, 0, "Name", std::nullopt}, CellWrite{1, 0, "=SUM(B2:B9)", "number"}}},
                    ImportedSheet{"Empty", "c3d9e1f7-2a4b-4c8d-9e0f-5a6b7c8d9e0f", {}}}},
      SetCell{0, sheet, 1, 2, "5", std::nullopt},
      SetFormat{3, sheet, 16383, 1048575, "currency:EUR"},
      SetCells{1, sheet, {CellWrite{0, 0, "tab\there", "text"}, CellWrite{2, 5, "line\nbreak \\ \u00e9", std::nullopt}}},
      SetFormats{2, sheet, {FormatWrite{0, 0, "percent"}, FormatWrite{4, 4, "date:Long"}}},
      AddSheet{"Sheet 2", "8f1e2d3c-4b5a-4697-8a8b-9c0d1e2f3a4b"},
      InsertSheet{1, std::string("aaaaaaaa-0000-4000-8000-000000000001"), std::nullopt, "Inserted",
                  "bbbbbbbb-0000-4000-8000-000000000002"},
      DeleteSheet{18446744073709551615ull, sheet},
      RenameSheet{0, sheet, "Résumé ✓"},
      MoveSheet{0, sheet, 2, std::nullopt, std::string("aaaaaaaa-0000-4000-8000-000000000001")},
      DuplicateSheet{0, sheet, "dddddddd-0000-4000-8000-000000000004"},
      SetSheetColor{0, sheet, 3u},
      InsertRow{0, sheet, 4},
      DeleteRow{0, sheet, 0},
      InsertColumn{0, sheet, 4294967295u},
      DeleteColumn{0, sheet, 7},
      SetDocSettings{Currency::EUR, std::nullopt, TimeFormat::H12},
      PutChart{0, sheet, "eeeeeeee-0000-4000-8000-000000000005", "Sales / Q1", "line", 0, 0, 1, 4},
      DeleteChart{0, sheet, "eeeeeeee-0000-4000-8000-000000000005"},
      PutComment{0, sheet, "ffffffff-0000-4000-8000-000000000006", 2, 3, 2, 3, "Ada", "Check \u0001 this"},
      ReplyComment{0, sheet, "ffffffff-0000-4000-8000-000000000006", "99999999-0000-4000-8000-000000000007", "Bob",
                   "Done."},
      EditComment{0, sheet, "ffffffff-0000-4000-8000-000000000006", "Edited \"body\""},
      DeleteComment{0, sheet, "ffffffff-0000-4000-8000-000000000006"},
      SetCommentResolved{0, sheet, "ffffffff-0000-4000-8000-000000000006", true},
  };
}

// Operations with an optional path appear both with std::nullopt and with a path, and one path
// holds a space and quotes. The operations without fields are listed once each.
inline std::vector<CadrelOperation> every_operation() {
  return {
      ImportCsv{std::nullopt},
      ImportXlsx{std::string("/home/user/book.xlsx")},
      ImportOds{std::nullopt},
      ExportCsv{std::string("/tmp/out \"q\".csv")},
      ExportXlsx{std::nullopt},
      ExportOds{std::string("/tmp/out.ods")},
      OpenCommandPalette{},
      GoToCell{"B7"},
      ToggleFormulaView{},
      RevealSheet{"0b6f9a52-3c1d-4e8f-9a7b-2d5c8e1f4a60"},
      RevealCell{"0b6f9a52-3c1d-4e8f-9a7b-2d5c8e1f4a60", 1, 6},
  };
}

}  // namespace cadrel::samples
