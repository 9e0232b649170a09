// Test helper: ODS and XLSX packages of many empty sheets, a few kilobytes
// however many they hold, as the tests and benchmark of the sheet limit need.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "interchange/formats/zip/test_zip.h"

namespace cadrel::test {

// `tables` empty, unnamed tables, then `tail` inside the spreadsheet element.
inline std::string ods_of_empty_tables(std::size_t tables, std::string_view tail = {}) {
  std::string content =
      "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
      "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\"><office:body><office:spreadsheet>";
  for (std::size_t i = 0; i < tables; ++i) content += "<table:table/>";
  content.append(tail);
  content += "</office:spreadsheet></office:body></office:document-content>";
  return make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}, {"content.xml", content}});
}

// `sheets` sheets "S1", "S2", ..., all of them the one empty worksheet part;
// without `parts`, the package has no relationships, so no sheet has a part.
inline std::string xlsx_of_empty_sheets(std::size_t sheets, bool parts = true) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  std::string workbook = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                         rel + "\"><sheets>";
  std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (std::size_t i = 1; i <= sheets; ++i) {
    const std::string n = std::to_string(i);
    workbook += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n + "\" Type=\"" + rel + "/worksheet\" Target=\"sheet.xml\"/>";
  }
  workbook += "</sheets></workbook>";
  rels += "</Relationships>";
  ZipEntries entries = {{"xl/workbook.xml", workbook}};
  if (parts) {
    entries.push_back({"xl/_rels/workbook.xml.rels", rels});
    entries.push_back({"xl/sheet.xml",
                       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                       "<sheetData/></worksheet>"});
  }
  return make_zip(entries);
}

}  // namespace cadrel::test
