// XLSX and ODS files of under a megabyte whose XML expands to 100 MB
// of white space in one place or to millions of levels of nesting: each is
// refused with a short message that names the part, what was too long or
// deep, and where, at a cost bounded by the limits rather than by the
// expansion (the time is measured by BM_RefuseHostileXml).
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/test_address_space.h"
#include "interchange/formats/test_hostile_xml.h"
#include "interchange/formats/zip/test_zip.h"

namespace cadrel {
namespace {

using ::testing::HasSubstr;

const std::vector<test::HostileXmlFile>& hostile_files() {
  static const std::vector<test::HostileXmlFile> files = test::hostile_xml_files();
  return files;
}

ImportedGrids read_hostile(const test::HostileXmlFile& f) { return f.ods ? read_ods_bytes(f.bytes) : read_xlsx_bytes(f.bytes); }

TEST(HostileXml, HugeWhiteSpaceAndDeepNestingAreRefusedWithAShortMessage) {
  for (const test::HostileXmlFile& f : hostile_files()) {
    ASSERT_FALSE(f.bytes.empty()) << f.what;
    EXPECT_LT(f.bytes.size(), 1u << 20) << f.what;  // a hundredth of what it expands to, or less
    auto read = read_hostile(f);
    ASSERT_FALSE(read) << f.what;
    EXPECT_THAT(read.error(), HasSubstr(f.refusal)) << f.what;
    EXPECT_LT(read.error().size(), 200u) << f.what << ": " << read.error();
  }
}

// Refusing them takes under 100 MB: each is read in a child process whose
// address space may grow by no more than that, where holding the expansion
// (or any per-level state of ten million levels) would fail to allocate.
TEST(HostileXml, RefusingThemTakesLessThanAHundredMegabytes) {
  CADREL_SKIP_WITHOUT_ADDRESS_SPACE_LIMIT();
  const std::vector<test::HostileXmlFile>& files = hostile_files();
  const int exit = test::run_within_address_space(test::address_space_bytes() + (100ull << 20), [&] {
    for (const test::HostileXmlFile& f : files) {
      auto read = read_hostile(f);
      if (read || read.error().find(f.refusal) == std::string::npos) return 3;
    }
    return 0;
  });
  EXPECT_EQ(exit, test::kChildDone) << "2: no limit, 3: read or refused otherwise, 4: out of memory, -1: killed";
}

// What a message quotes of the file (a reference, a shared string's index,
// a sheet's or a part's name) is at most 100 characters, cut with "…".
TEST(HostileXml, MessagesQuoteAtMostAHundredCharactersOfTheFile) {
  const std::string rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  auto xlsx = [&](const std::string& sheet_name, const std::string& target, const std::string& rows) {
    return test::make_zip(
        {{"xl/workbook.xml", "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" xmlns:r=\"" +
                                 rel + "\"><sheets><sheet name=\"" + sheet_name +
                                 "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship "
          "Id=\"" + std::string(target.empty() ? "none" : "rId1") + "\" Type=\"" + rel + "/worksheet\" Target=\"" +
              target + "\"/></Relationships>"},
         {"xl/" + target, "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>" +
                              rows + "</sheetData></worksheet>"}});
  };
  const std::string long_name = std::string(150, 'n');
  std::string accented;
  for (int i = 0; i < 150; ++i) accented += "\xC3\xA9";  // "é"
  const struct {
    const char* what;
    std::string bytes;
    std::string message;
  } cases[] = {
      {"an unreadable reference", xlsx("S", "s.xml", "<row><c r=\"A1" + std::string(100000, 'Z') + "\"><v>1</v></c></row>"),
       "a cell has an unreadable reference \"A1" + std::string(98, 'Z') + "…\""},
      {"a shared string's index", xlsx("S", "s.xml", "<row><c t=\"s\"><v>" + std::string(100000, '9') + "</v></c></row>"),
       "a cell refers to shared string " + std::string(100, '9') + "…, which does not exist"},
      {"a sheet's name", xlsx(accented, "", ""), "the sheet \"" + accented.substr(0, 200) + "…\" has no part"},
      {"a part's name", xlsx("S", long_name + ".xml", "<row>"),
       "malformed XML in xl/" + long_name.substr(0, 97) + "… at line 1: mismatched tag"},
  };
  for (const auto& c : cases) {
    auto read = read_xlsx_bytes(c.bytes);
    ASSERT_FALSE(read) << c.what;
    EXPECT_EQ(read.error(), c.message) << c.what;
  }
}

}  // namespace
}  // namespace cadrel
