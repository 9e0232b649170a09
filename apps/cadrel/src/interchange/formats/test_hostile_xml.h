// Test helper: XLSX and ODS packages of under a megabyte
// whose XML inflates to 100 MB of white space in one place, or to millions
// of levels of nesting. Each part is deflated as it is made, in pieces, so
// neither a test nor a benchmark ever holds what it expands to.
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/formats/zip/zip_output.h"

namespace cadrel::test {

// One part made of `head`, then `unit` `repeats` times, then `tail`.
struct FilledPart {
  std::string name;
  std::string head;
  std::string unit;
  std::uint64_t repeats = 0;
  std::string tail;
};

// A package of those parts, in order; fails only on a fault of ZipOutput.
inline std::string filled_package(const std::vector<FilledPart>& parts) {
  std::string bytes;
  auto zip = ZipOutput::create_in_memory(bytes);
  if (!zip) return {};
  for (const FilledPart& part : parts) {
    if (!zip->begin_entry(part.name) || !zip->write(part.head)) return {};
    std::string piece;
    const std::uint64_t per_piece = std::max<std::uint64_t>(1, (1u << 20) / std::max<std::size_t>(part.unit.size(), 1));
    for (std::uint64_t left = part.repeats; left > 0;) {
      const std::uint64_t n = std::min(left, per_piece);
      if (piece.size() != n * part.unit.size()) {
        piece.clear();
        for (std::uint64_t i = 0; i < n; ++i) piece += part.unit;
      }
      if (!zip->write(piece)) return {};
      left -= n;
    }
    if (!zip->write(part.tail) || !zip->end_entry()) return {};
  }
  if (!zip->finish()) return {};
  return bytes;
}

inline constexpr std::string_view kHostileSheetPart = "xl/worksheets/sheet1.xml";

// An XLSX workbook of one sheet whose rows are `head`, `unit` `repeats`
// times and `tail`.
inline std::string xlsx_with_filled_sheet(std::string head, std::string unit, std::uint64_t repeats,
                                          std::string tail) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  return filled_package({
      {"xl/workbook.xml",
       "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" + rel +
           "\"><sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>",
       "", 0, ""},
      {"xl/_rels/workbook.xml.rels",
       "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
       "<Relationship Id=\"rId1\" Type=\"" + rel + "/worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>",
       "", 0, ""},
      {std::string(kHostileSheetPart),
       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" + head,
       std::move(unit), repeats, std::move(tail) + "</sheetData></worksheet>"},
  });
}

// An ODS spreadsheet of one table whose rows are `head`, `unit` `repeats`
// times and `tail`.
inline std::string ods_with_filled_table(std::string head, std::string unit, std::uint64_t repeats,
                                         std::string tail) {
  return filled_package({
      {"mimetype", "application/vnd.oasis.opendocument.spreadsheet", "", 0, ""},
      {"content.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
       "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
       "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
       "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
       "<table:table table:name=\"S\">" + head,
       std::move(unit), repeats,
       std::move(tail) + "</table:table></office:spreadsheet></office:body></office:document-content>"},
  });
}

struct HostileXmlFile {
  std::string what;
  bool ods = false;
  std::string bytes;
  std::string refusal;  // what the read's message must hold
};

// 100 MB of spaces inside a cell's reference, inside a row's tag and in an
// unknown attribute (XLSX), in a repeat count, inside a row's tag and in an
// unknown attribute (ODS), and nesting of a million and ten million levels
// in both.
inline std::vector<HostileXmlFile> hostile_xml_files() {
  constexpr std::uint64_t kSpaces = 100'000'000;
  const std::string value = "has an attribute value longer than 262144 bytes";
  const std::string space = "has white space longer than 65536 bytes inside a tag";
  const std::string deep = "has elements nested more than 256 levels deep";
  const std::string sheet(kHostileSheetPart);
  std::vector<HostileXmlFile> files;
  auto xlsx = [&](std::string what, std::string head, std::string unit, std::uint64_t repeats, std::string tail,
                  const std::string& refusal) {
    files.push_back({std::move(what), false, xlsx_with_filled_sheet(std::move(head), std::move(unit), repeats, std::move(tail)),
                     sheet + " " + refusal});
  };
  auto ods = [&](std::string what, std::string head, std::string unit, std::uint64_t repeats, std::string tail,
                 const std::string& refusal) {
    files.push_back({std::move(what), true, ods_with_filled_table(std::move(head), std::move(unit), repeats, std::move(tail)),
                     "content.xml " + refusal});
  };
  xlsx("XLSX spaces in r=\"A1 ...\"", "<row r=\"1\"><c r=\"A1", " ", kSpaces, "\"><v>1</v></c></row>", value);
  xlsx("XLSX spaces inside a row's tag", "<row r=\"1\"", " ", kSpaces, "><c r=\"A1\"><v>1</v></c></row>", space);
  xlsx("XLSX spaces in an unknown attribute", "<row r=\"1\"><c r=\"A1\" x=\"", " ", kSpaces, "\"><v>1</v></c></row>",
       value);
  xlsx("XLSX nested a million levels", "<row r=\"1\">", "<a>", 1'000'000, "", deep);
  xlsx("XLSX nested ten million levels", "<row r=\"1\">", "<a>", 10'000'000, "", deep);
  const std::string cell = "<table:table-cell office:value-type=\"float\" office:value=\"1\"/>";
  ods("ODS spaces in number-columns-repeated", "<table:table-row><table:table-cell table:number-columns-repeated=\"",
      " ", kSpaces, "5\"/></table:table-row>", value);
  ods("ODS spaces inside a row's tag", "<table:table-row", " ", kSpaces, ">" + cell + "</table:table-row>", space);
  ods("ODS spaces in an unknown attribute", "<table:table-row><table:table-cell x=\"", " ", kSpaces,
      "\"/></table:table-row>", value);
  ods("ODS nested a million levels", "<table:table-row><table:table-cell>", "<text:p>", 1'000'000, "", deep);
  ods("ODS nested ten million levels", "<table:table-row><table:table-cell>", "<text:p>", 10'000'000, "", deep);
  return files;
}

}  // namespace cadrel::test
