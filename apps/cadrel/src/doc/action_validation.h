// The first phase of applying an action: checking the whole action against
// the current workbook, in each variant's fixed order, before anything is
// written. The first failing check decides; it comes back as the action
// framework's refusal carrying one fixed lower-case message.
//
// Sheets are addressed only by identity; the position fields of the records
// are never read. Every function here only reads the document (const
// reference) and keeps no state between calls. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "actions/action_records.h"
#include "actions/cell_write_check.h"
#include "doc/document_values.h"
#include "runtime/actions/action_error.h"
#include "runtime/base/result.h"

namespace cadrel {

using PositionResult = orvo::Expected<std::size_t, orvo::ActionError>;

inline constexpr std::string_view kSheetIdentityMissing = "sheet identity is missing";
inline constexpr std::string_view kSheetTargetMismatch = "sheet target no longer matches its identity";
inline constexpr std::string_view kSheetTargetGone = "sheet target no longer exists";
inline constexpr std::string_view kNewSheetIdNotUuid = "new sheet identity is not a UUID";
inline constexpr std::string_view kNewSheetIdExists = "new sheet identity already exists";
inline constexpr std::string_view kSheetNameInvalid = "sheet name is empty, too long, or contains control characters";
inline constexpr std::string_view kAnchorMismatch = "sheet insertion anchor no longer matches";
inline constexpr std::string_view kSheetColorInvalid = "sheet color is invalid";
inline constexpr std::string_view kRowInsertOutside = "row insertion position is outside the workbook grid";
inline constexpr std::string_view kColumnInsertOutside = "column insertion position is outside the workbook grid";
inline constexpr std::string_view kRowInsertOverflow = "row insertion would push cells off the workbook grid";
inline constexpr std::string_view kColumnInsertOverflow = "column insertion would push cells off the workbook grid";
inline constexpr std::string_view kRowOutside = "row is outside the workbook grid";
inline constexpr std::string_view kColumnOutside = "column is outside the workbook grid";
inline constexpr std::string_view kImportSheetCount = "an import must contain between one and 64 sheets";
inline constexpr std::string_view kImportSheetName =
    "imported sheet name is empty, too long, or contains control characters";
inline constexpr std::string_view kImportReusesIdentity = "an import reuses a sheet identity";
inline constexpr std::string_view kImportTooManyCells = "an import has too many populated cells";
inline constexpr std::string_view kImportInputTooLarge = "imported cell input is too large";
inline constexpr std::string_view kImportCellOutside = "imported cell is outside the workbook bounds";
inline constexpr std::string_view kImportCellTooLarge = "an imported cell holds more than 32768 bytes of input";
inline constexpr std::string_view kImportFormatInvalid = "imported cell format is invalid";
inline constexpr std::string_view kImportCellRepeated = "an imported sheet contains the same cell more than once";
inline constexpr std::string_view kChartPayloadInvalid = "chart payload is invalid";
inline constexpr std::string_view kChartIdInvalid = "chart identity is invalid";
inline constexpr std::string_view kCommentPayloadInvalid = "comment payload is invalid";
inline constexpr std::string_view kReplyPayloadInvalid = "comment reply payload is invalid";
inline constexpr std::string_view kEditPayloadInvalid = "comment edit payload is invalid";
inline constexpr std::string_view kCommentIdInvalid = "comment identity is invalid";
inline constexpr std::string_view kCommentThreadGone = "comment thread no longer exists";

inline constexpr std::size_t kMaxImportSheets = 64;
inline constexpr std::size_t kMaxImportCells = 65536;
inline constexpr std::size_t kMaxImportInputBytes = 8388608;
inline constexpr std::size_t kMaxSheetNameChars = 100;
inline constexpr std::size_t kMaxAnnotationTextBytes = 4096;
inline constexpr std::uint32_t kTabPaletteSize = 6;

// Valid UTF-8, not blank after trimming white space, at most 100 characters
// and no control character.
bool sheet_name_is_valid(std::string_view name);
// A name the program derives from another (a copy's name, a file's base
// name): `base` cut on a character boundary so that `base` followed by
// `suffix` holds at most 100 characters, then `suffix`. A valid `base` gives
// a valid name, so what the program names it can also write and read back.
std::string derived_sheet_name(std::string_view base, std::string_view suffix = {});
// A name the program derives that no sheet of `taken` holds yet, compared
// ignoring case as other spreadsheet programs compare sheet names (an
// export of two equal names is a corrupt file to some of them): `name`
// itself when free, else `name` followed by " 2", " 3" and so on (cut by
// derived_sheet_name to stay within 100 characters). A user's own names
// (a rename, an AddSheet given a name) are not passed through this.
std::string unused_sheet_name(std::string_view name, std::span<const std::string> taken);
// Names sheets one after another as unused_sheet_name does, each apart from
// `taken` and from the names given before it (an import's sheets, named apart
// from the workbook's and from each other). The names taken are held once,
// folded, in a set, and each wanted name resumes where its last search
// ended, so naming n sheets costs time in proportion to n and to the names
// taken, never to their product.
class SheetNamer {
 public:
  explicit SheetNamer(std::span<const std::string> taken);
  // The name for `name`, taken from then on.
  std::string take(std::string_view name);

 private:
  std::unordered_set<std::string> folded_;                   // every name taken, folded
  std::unordered_map<std::string, std::uint64_t> next_suffix_;  // per wanted name, the first suffix not yet tried
};
// The name of a new sheet: "Sheet{n}" with n the sheet count plus one, or
// the first n past it whose name is free.
std::string new_sheet_name(std::span<const std::string> taken);
// Valid UTF-8, at most 4096 bytes, not blank after trimming, no control character.
bool comment_text_is_valid(std::string_view text);
// Valid UTF-8, not blank after trimming, at most 4096 bytes.
bool chart_title_is_valid(std::string_view title);

// An empty identity, or one that names no sheet, is refused.
[[nodiscard]] CheckResult check_sheet_identity(const WorkbookDocument& doc, std::string_view sheet_id);
// The same check as a callable, for the shared cell-write rules.
SheetIdentityCheck sheet_identity_check(const WorkbookDocument& doc);
// The position of the sheet, or "sheet target no longer exists".
[[nodiscard]] PositionResult resolve_sheet_target(const WorkbookDocument& doc, std::string_view sheet_id);
// The text must be a UUID that no sheet has yet (compared byte for byte).
[[nodiscard]] CheckResult check_new_sheet_identity(const WorkbookDocument& doc, std::string_view sheet_id);

// The anchors must agree with the tab order without the excluded sheet:
// both given, the before sheet directly follows the after sheet; one given,
// it exists; none given, there is no other sheet.
[[nodiscard]] CheckResult check_insertion_anchors(const WorkbookDocument& doc, std::optional<std::string_view> before,
                                                  std::optional<std::string_view> after,
                                                  std::optional<std::string_view> excluded);
// The insertion position in that order: the before sheet's place, else just
// after the after sheet, else 0.
[[nodiscard]] PositionResult resolve_insertion_index(const WorkbookDocument& doc,
                                                     std::optional<std::string_view> before,
                                                     std::optional<std::string_view> after,
                                                     std::optional<std::string_view> excluded);

// Every check of the action, in its variant's order.
[[nodiscard]] CheckResult validate_cadrel_action(const WorkbookDocument& doc, const CadrelAction& action);

}  // namespace cadrel
