/*
 * Checks that the fast reader gives exactly expat's events for the plain XML office suites write,
 * that it never completes a read of anything outside that subset, and that kept fuzz inputs and
 * office files read alike by both readers. A helper reads each document once with expat in a
 * single chunk and with the fast reader in several chunk sizes. A last test goes through the ODS
 * and XLSX readers to show that a part declined half-way ends up with the same cells once expat
 * reads it again.
 */
#include "interchange/formats/xml/xml_stream.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

#include "interchange/formats/spreadsheet_reader.h"
#include "interchange/formats/test_files.h"
#include "interchange/formats/xml/test_xml_events.h"
#include "interchange/formats/zip/test_zip.h"

namespace cadrel {
namespace {

using Reader = XmlStream::Reader;

// Reads `doc` with both readers, in several chunkings for the fast one.
// Where the fast reader does not decline, expat must read the document too
// and give the same events, unless a bound stops both alike.
// Answers whether the fast reader read it.
bool fast_read_matches_expat(std::string_view doc, const std::string& what) {
  // The chunk size doc.size() + 1 exceeds the document, so expat reads it whole; its result is the
  // reference for every fast chunking.
  const test::XmlRead expat = test::read_xml_events(doc, Reader::Expat, doc.size() + 1);
  bool read = false;
  // Chunks of 1, 3 and 7 bytes cut names, references and multibyte characters across chunk ends,
  // testing the markup held back between chunks; 64 and the whole document cover the usual path.
  for (std::size_t chunk : {std::size_t{1}, std::size_t{3}, std::size_t{7}, std::size_t{64}, doc.size() + 1}) {
    const test::XmlRead fast = test::read_xml_events(doc, Reader::Fast, chunk);
    // A decline skips only this chunking; the others still run and may read the document.
    if (fast.declined) continue;
    // The fast reader fails without declining only past a bound, which
    // stops expat alike before it sees the bytes.
    if (!fast.ok) {
      // The messages must match text for text, so a bound reports the same error whichever reader
      // was chosen.
      EXPECT_EQ(fast.error, expat.error) << what << " in chunks of " << chunk;
      continue;
    }
    // read turns true if any one chunking reads the document to the end, which is what the
    // callers' EXPECT_TRUE and EXPECT_FALSE judge.
    read = true;
    EXPECT_TRUE(fast.ok) << what << " in chunks of " << chunk << ": " << fast.error;
    // A decline is the only way back to expat, so a document the fast reader accepts but expat
    // refuses would have its error hidden.
    EXPECT_TRUE(expat.ok) << what << ": the fast reader took what expat refuses: " << expat.error;
    // The event lists must be equal item for item, whatever the chunk size.
    EXPECT_EQ(fast.events, expat.events) << what << " in chunks of " << chunk;
  }
  return read;
}

// Each document exercises a feature the fast reader must handle itself, such as a byte order mark,
// both quote kinds, every reference form, line-end normalisation, comments, and namespaces bound,
// rebound and undeclared with xmlns="".
TEST(XmlStream, FastReaderGivesExpatsEventsForPlainDocuments) {
  const std::vector<std::pair<std::string, std::string>> plain = {
      {"declaration and mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\" standalone=\"yes\"?>\n<a x=\"1\"/>"},
      {"quoting and spacing", "<a  x = '1'\n\ty=\"it's\"\r\nz='say \"hi\"' ><b/></a >"},
      {"references", "<a v=\"&lt;&gt;&amp;&quot;&apos;&#65;&#x42;&#x1F600;\">&lt;b&gt; &amp; &#x20AC;&#10;&#13;&#9;</a>"},
      {"line ends", "<a v=\"one\r\ntwo\rthree\nfour\tfive&#10;six&#13;&#9;\">one\r\ntwo\rthree\r\n\r\n</a>"},
      {"comments", "<!-- before --><a><!-- inside - with dash --><b>x</b><!----></a><!-- after -->\n"},
      {"namespaces",
       "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" a=\"1\" p:b=\"2\" xml:space=\"preserve\"><p:c/>"
       "<e xmlns:p=\"urn:q\" p:b=\"3\"><p:c/></e><f xmlns=\"\"><g/></f><p:c xmlns:p=\"urn:p2\"/></r>"},
      {"text beside markup", "<a>x ]] &gt; y > z</a>"},
      {"characters past ASCII", "<a t=\"\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\">\xC3\xA9t\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC</a>"},
      {"white space only", "\n<a>\n  <b>  </b>\n</a>\n\n"},
      {"a spreadsheet row",
       "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData><row r=\"1\">"
       "<c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\"><f>SUM(A1:A2)&amp;\"x\"</f><v>3</v></c></row></sheetData></worksheet>"},
  };
  // Events are compared inside the helper, so a failure here means every chunking declined or
  // stopped at a bound.
  for (const auto& [what, doc] : plain) EXPECT_TRUE(fast_read_matches_expat(doc, what)) << what << " was declined";
}

// Mixes well-formed constructs outside the fast reader's subset (CDATA, processing instructions,
// other encodings) with faults of every kind; for each, expat must either read it or give the
// error.
TEST(XmlStream, FastReaderLeavesAnythingElseToExpat) {
  const std::vector<std::pair<std::string, std::string>> others = {
      {"document type", "<!DOCTYPE a><a/>"},
      {"entity declaration", "<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>"},
      {"CDATA", "<a><![CDATA[<x>]]></a>"},
      {"processing instruction", "<a><?pi data?></a>"},
      {"other encoding", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>"},
      {"other version", "<?xml version=\"1.1\"?><a/>"},
      {"name past ASCII", "<\xC3\xA9t\xC3\xA9/>"},
      {"unbound prefix", "<p:a/>"},
      {"local name starting with a digit", "<a xmlns:p=\"urn:p\" p:1b=\"2\"/>"},
      {"element's local name starting with a dot", "<p:.a xmlns:p=\"urn:p\"/>"},
      {"prefix starting with a digit", "<a xmlns:1p=\"urn:p\"/>"},
      {"two colons", "<a xmlns:p=\"urn:p\" p:b:c=\"1\"/>"},
      {"repeated attribute", "<a x=\"1\" x=\"2\"/>"},
      {"repeated expanded attribute", "<a xmlns:p=\"urn:x\" xmlns:q=\"urn:x\" p:x=\"1\" q:x=\"2\"/>"},
      {"undeclared prefix", "<a xmlns:p=\"\"/>"},
      {"reserved prefix", "<a xmlns:xmlns=\"urn:x\"/>"},
      {"separator in a URI", "<a xmlns=\"urn:x y\"/>"},
      {"unknown entity", "<a>&nbsp;</a>"},
      {"reference to nothing", "<a>&#0;</a>"},
      {"upper-case hex reference", "<a>&#X41;</a>"},
      {"unterminated reference", "<a>&amp</a>"},
      {"control character", "<a>\x01</a>"},
      {"ill-formed UTF-8", "<a>\xC3</a>"},
      {"surrogate", "<a>\xED\xA0\x80</a>"},
      {"overlong", "<a>\xC0\xAF</a>"},
      {"cdata end in text", "<a>]]></a>"},
      {"less-than in a value", "<a x=\"<\"/>"},
      {"mismatched end", "<a></b>"},
      {"unclosed", "<a><b></b>"},
      {"text after the root", "<a/>x"},
      {"second root", "<a/><b/>"},
      {"no root", "<!-- only -->"},
      {"empty", ""},
      {"attributes run together", "<a x='1'y='2'/>"},
      {"double dash in a comment", "<a><!-- a -- b --></a>"},
      {"unquoted value", "<a x=1/>"},
  };
  for (const auto& [what, doc] : others) EXPECT_FALSE(fast_read_matches_expat(doc, what)) << what << " was read";
}

// Every XML part of every file the fuzzers and the reader tests keep, and
// of the files office suites wrote: the parts office suites wrote must be
// read by the fast reader.
TEST(XmlStream, FastReaderGivesExpatsEventsForEveryKeptFile) {
  // Any bytes that do not open as a zip give an empty list, so fuzz inputs that are not packages
  // are still read whole below.
  auto xml_parts = [](const std::string& bytes) {
    std::vector<std::pair<std::string, std::string>> parts;
    zip_error_t error;
    zip_error_init(&error);
    // The buffer source leaves the bytes unowned; an archive opened from it takes it over, so it
    // is freed here only when the open fails.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
    zip_t* z = src ? zip_open_from_source(src, ZIP_RDONLY, &error) : nullptr;
    zip_error_fini(&error);
    if (!z) {
      if (src) zip_source_free(src);
      return parts;
    }
    for (zip_int64_t i = 0; i < zip_get_num_entries(z, 0); ++i) {
      const std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
      // Only entries ending in .xml or .rels are taken; their contents come from test::zip_entry,
      // looked up by name.
      if (name.ends_with(".xml") || name.ends_with(".rels")) parts.emplace_back(name, test::zip_entry(bytes, name));
    }
    zip_discard(z);
    return parts;
  };
  // Counts the inputs read, so the final check fails if every corpus directory and test file gave
  // nothing.
  std::size_t documents = 0;
  for (const char* target : {"fuzz_ods_read", "fuzz_xlsx_read", "fuzz_xml_read"}) {
    for (const auto& entry : std::filesystem::directory_iterator(std::string(FUZZ_CORPUS) + "/" + target)) {
      const std::string bytes = test::read_file(entry.path().string());
      // An empty file has no leading byte to drop.
      if (bytes.empty()) continue;
      const std::string rest = bytes.substr(1);  // the first byte chooses how the target reads the rest
      // For fuzz inputs the answer is ignored: events must match where the fast reader reads, but
      // it may decline.
      for (const auto& [name, xml] : xml_parts(rest)) fast_read_matches_expat(xml, entry.path().string() + ":" + name);
      // The rest is also read as one document, which covers inputs that are bare XML rather than
      // packages.
      fast_read_matches_expat(rest, entry.path().string());
      documents += 1;
    }
  }
  for (const char* file : {"libreoffice_book.ods", "libreoffice_book.xlsx", "libreoffice_book.fods"}) {
    const std::string bytes = test::read_file(std::string(INTERCHANGE_TESTDATA) + "/" + file);
    auto parts = xml_parts(bytes);
    // A file that does not open as a zip, such as the flat .fods, is read whole as a single
    // document.
    if (parts.empty()) parts.emplace_back(file, bytes);
    for (const auto& [name, xml] : parts) {
      // Here a decline is a failure, since office-suite output is what the fast reader must take.
      EXPECT_TRUE(fast_read_matches_expat(xml, std::string(file) + ":" + name)) << file << ":" << name << " was declined";
    }
    documents += parts.size();
  }
  EXPECT_GT(documents, 0u);
}

// A part the fast reader declines half-way is read again from its start:
// the cells read before the decline are not kept twice.
TEST(XmlStream, APartReadAgainByExpatGivesTheSameCells) {
  // A first row with one float cell valued 1, read before the cell that differs.
  const std::string rows =
      "<table:table-row><table:table-cell office:value-type=\"float\" office:value=\"1\"><text:p>1</text:p>"
      "</table:table-cell></table:table-row>";
  // The ODS content part's second row holds `late`: escaped text for the plain read, CDATA for the
  // other, so the fast reader gives the first row's events before it declines.
  auto content = [&](const std::string& late) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
           "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
           "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
           "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\"><office:body><office:spreadsheet>"
           "<table:table table:name=\"S\">" +
           rows + "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>" + late +
           "</text:p></table:table-cell></table:table-row></table:table></office:spreadsheet></office:body>"
           "</office:document-content>";
  };
  auto plain = read_ods_bytes(test::make_zip({{"content.xml", content("a&lt;b")}}));
  // The CDATA makes the fast reader decline partway through content.xml, so expat reads the part
  // again from its start into a fresh handler; the cell text is a<b in both books.
  auto again = read_ods_bytes(test::make_zip({{"content.xml", content("<![CDATA[a<b]]>")}}));
  ASSERT_TRUE(plain) << plain.error();
  ASSERT_TRUE(again) << again.error();
  ASSERT_EQ(plain->size(), 1u);
  // Had the handler from the declined read been kept, the first row would be there twice and the
  // books would differ.
  EXPECT_EQ(again->front(), plain->front());

  // The same check for XLSX: a workbook naming one sheet through its relationship, with a number
  // in A1 and an inline string in A2.
  auto xlsx = [](const std::string& late) {
    const std::string sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row><row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><t>" +
        late + "</t></is></c></row></sheetData></worksheet>";
    return test::make_zip(
        {{"xl/workbook.xml",
          "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
          "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
          "<sheets><sheet name=\"S\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
         {"xl/_rels/workbook.xml.rels",
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
          "Target=\"sheet.xml\"/></Relationships>"},
         {"xl/sheet.xml", sheet}});
  };
  auto plain_book = read_xlsx_bytes(xlsx("a&lt;b"));
  auto again_book = read_xlsx_bytes(xlsx("<![CDATA[a<b]]>"));
  ASSERT_TRUE(plain_book) << plain_book.error();
  ASSERT_TRUE(again_book) << again_book.error();
  ASSERT_EQ(plain_book->size(), 1u);
  // Two rows are required, so a first row kept twice after the decline would show as a mismatch
  // below.
  EXPECT_EQ(plain_book->front().rows.size(), 2u);
  EXPECT_EQ(again_book->front(), plain_book->front());
}

}  // namespace
}  // namespace cadrel
