#include "interchange/formats/zip/zip_input.h"

#include <gtest/gtest.h>

#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/zip/test_zip.h"
#include "model/cell_address.h"

namespace cadrel {
namespace {

std::string ods_content(const std::string& text) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
         "<office:document-content xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
         "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
         "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
         "<table:table table:name=\"T\"><table:table-row><table:table-cell office:value-type=\"string\"><text:p>" +
         text + "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet></office:body></office:document-content>";
}

// Names that differ only in case are different parts: the one asked for is
// read whichever comes first in the package, and a name in another case
// alone is no part of that name.
TEST(ZipInput, FindsPartsByTheirExactNames) {
  const std::string both = test::make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                                           {"Content.xml", ods_content("other")},
                                           {"content.xml", ods_content("saved")}});
  auto read = read_ods_bytes(both);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->size(), 1u);
  ASSERT_NE(grid_cell_at((*read)[0], {0, 0}), nullptr);
  EXPECT_EQ(grid_cell_at((*read)[0], {0, 0})->value, "saved");

  const std::string other_case = test::make_zip({{"Content.xml", ods_content("other")}});
  auto zip = ZipInput::open(other_case, "ODS");
  ASSERT_TRUE(zip);
  EXPECT_TRUE(zip->has("Content.xml"));
  EXPECT_FALSE(zip->has("content.xml"));
  EXPECT_FALSE(read_ods_bytes(other_case));
}

// An XLSX package's part names are compared without ASCII case, so a part
// spelled in another case than the relationship names is still found; an
// exact name wins where both spellings are present.
TEST(ZipInput, XlsxPartsAreFoundInAnyCaseExactFirst) {
  const std::string both = test::make_zip({{"XL/Workbook.xml", "other"}, {"xl/workbook.xml", "saved"}});
  auto zip = ZipInput::open(both, "XLSX", PartNames::AsciiCaseInsensitive);
  ASSERT_TRUE(zip);
  ImportBudget budget;
  std::string text;
  auto sink = [&](std::string_view chunk) -> orvo::Expected<void, std::string> {
    text += chunk;
    return {};
  };
  ASSERT_TRUE(zip->read("xl/workbook.xml", budget, sink));
  EXPECT_EQ(text, "saved");

  const std::string other_case = test::make_zip({{"XL/Workbook.xml", "only"}});
  auto only = ZipInput::open(other_case, "XLSX", PartNames::AsciiCaseInsensitive);
  ASSERT_TRUE(only);
  EXPECT_TRUE(only->has("xl/workbook.xml"));
  text.clear();
  ASSERT_TRUE(only->read("xl/workbook.xml", budget, sink));
  EXPECT_EQ(text, "only");
}

}  // namespace
}  // namespace cadrel
