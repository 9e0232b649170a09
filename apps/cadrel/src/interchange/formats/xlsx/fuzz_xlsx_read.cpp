// Fuzz target: the XLSX reader. The first byte chooses what the rest is: a
// whole package (even), or the XML of the first worksheet inside a fixed
// package built in memory (odd), which reaches the cell handling far more
// often than random archives do.
#include <cstdint>
#include <string>
#include <string_view>

#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/zip/test_zip.h"

namespace {

constexpr const char* kWorkbook =
    "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
    "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
constexpr const char* kRels =
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" Target=\"sharedStrings.xml\"/>"
    "<Relationship Id=\"rId3\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" Target=\"styles.xml\"/>"
    "</Relationships>";
constexpr const char* kStrings =
    "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><si><t>a</t></si><si><t>b_x0041_</t></si></sst>";
constexpr const char* kStyles =
    "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts>"
    "<numFmt numFmtId=\"164\" formatCode=\"yyyy\"/></numFmts><cellXfs><xf numFmtId=\"0\"/><xf numFmtId=\"164\"/></cellXfs></styleSheet>";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  if (data[0] % 2 == 0) {
    (void)cadrel::read_xlsx_bytes(rest);
  } else {
    const std::string package = cadrel::test::make_zip({{"xl/workbook.xml", kWorkbook},
                                                        {"xl/_rels/workbook.xml.rels", kRels},
                                                        {"xl/sharedStrings.xml", kStrings},
                                                        {"xl/styles.xml", kStyles},
                                                        {"xl/worksheets/sheet1.xml", std::string(rest)}});
    (void)cadrel::read_xlsx_bytes(package);
  }
  return 0;
}
