// The limits every import is held to, and the messages that name them.
//
// One budget per import: a reader charges it as it goes and stops at the
// first limit crossed, so a hostile file (a ZIP bomb, a table of billions of
// repeated cells, a shared-string table of gigabytes, one long text placed in
// thousands of cells) costs no more memory or time than a legal one. Cells
// are charged with the bytes of the input each will become before they are
// placed, repeats and shared texts included, so nothing the import would
// refuse is ever expanded. Plain value; one import owns one budget.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/cell_address.h"  // kGridColumns, kGridRows
#include "runtime/base/result.h"

namespace cadrel {

// What one cell's input and all of an import's inputs may hold: the limits of
// the action an import becomes, repeated here so that the readers need not
// know actions (the import conversion checks that they agree).
inline constexpr std::uint64_t kImportCellInputLimitBytes = 32768;
inline constexpr std::uint64_t kImportInputLimitBytes = 8388608;
inline constexpr std::uint64_t kImportFileLimitBytes = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kImportCellLimit = 65536;
inline constexpr std::uint64_t kCsvDenseCellLimit = 1000000;
// What the parts of one XLSX or ODS archive may inflate to, all together. A
// sheet of 65,536 cells is a few megabytes of XML; this leaves room for files
// padded with styles and unused parts, and stops a bomb long before memory.
inline constexpr std::uint64_t kDecompressedLimitBytes = 256ull * 1024 * 1024;
// Texts held while a file is read (shared strings, cell texts).
inline constexpr std::uint64_t kImportTextLimitBytes = 64ull * 1024 * 1024;
inline constexpr std::uint64_t kSharedStringLimit = 1048576;
// The sheets one import may bring: a reader refuses at the next one, before
// it names, holds or reads it, so a file of millions of empty tables costs
// no more than one of 64.
inline constexpr std::uint64_t kImportSheetLimit = 64;
inline constexpr std::string_view kImportSheetCountMessage = "an import must contain between one and 64 sheets";
// What the XML of one part may hold, whatever it inflates to: the readers
// hand no item of markup past these to expat or our own reader, so reading
// costs what the bytes are, never a scan of one item again and again, and
// no nesting costs memory per level. An attribute value may be a formula of
// 32 KiB with every character escaped ("&quot;" is six bytes); a reference
// in text is at most a few bytes; no valid file has more than a few spaces
// in a row inside a tag, or more than a handful of levels below its sheet
// data; a whole tag, comment or processing instruction holds a few values.
inline constexpr std::uint64_t kXmlValueLimitBytes = 262144;
inline constexpr std::uint64_t kXmlSpaceLimitBytes = 65536;
inline constexpr std::uint64_t kXmlMarkupLimitBytes = 1048576;
inline constexpr std::uint64_t kXmlDepthLimit = 256;
// How much of a file's own text a message quotes (a name, a reference, a
// part's name): 100 characters, and "…" after a longer text's first 100.
inline constexpr std::size_t kQuotedTextLimit = 100;

std::string too_many_cells_message();          // "the workbook contains more than 65536 populated cells"
std::string outside_grid_message();            // "a cell is outside the supported workbook grid"
std::string too_much_input_message();          // "the imported cells hold more than 8388608 bytes of cell text"
// "cell B3 holds more than 32768 bytes of text"
std::string cell_too_large_message(std::uint64_t column, std::uint64_t row);
// `text` from a file as a message quotes it: whole, or its first 100
// characters and "…" (a byte that starts no character counts as one).
std::string quoted_text(std::string_view text);

// What one import has used so far.
struct ImportBudget {
  std::uint64_t inflated_limit = kDecompressedLimitBytes;  // smaller in tests
  std::uint64_t cells = 0;
  std::uint64_t input_bytes = 0;  // of the inputs the placed cells become
  std::uint64_t inflated_bytes = 0;
  std::uint64_t text_bytes = 0;

  // `count` more populated cells whose inputs hold `bytes` in all; fails
  // past 65,536 cells or 8 MiB of input, charging nothing then. Counts
  // saturate, so a repeat of billions is refused, never wrapped.
  [[nodiscard]] orvo::Expected<void, std::string> add_cells(std::uint64_t count, std::uint64_t bytes);
  [[nodiscard]] orvo::Expected<void, std::string> add_inflated(std::uint64_t bytes);
  [[nodiscard]] orvo::Expected<void, std::string> add_text(std::uint64_t bytes);
};

}  // namespace cadrel
