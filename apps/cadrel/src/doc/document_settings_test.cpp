/*
 * Checks the document settings round trip: a fresh document reads as all unset and records no
 * change, written fields read back, unset fields remove their keys, stored texts are parsed by
 * each key's own rule, and a settings entry that is not a map is replaced on write.
 */
#include "doc/document_settings.h"

#include <gtest/gtest.h>

#include "doc/workbook_layout.h"

namespace cadrel {
namespace {

TEST(DocumentSettings, AFreshDocumentHasNoneAndReadingWritesNothing) {
  WorkbookDocument doc;
  EXPECT_EQ(doc_settings_read(doc), DocSettings{});
  // Empty heads: reading recorded no change.
  EXPECT_TRUE(doc.heads().empty());
}

TEST(DocumentSettings, WrittenFieldsReadBackAndUnsetFieldsAreDeleted) {
  WorkbookDocument doc;
  const DocSettings all{Currency::GBP, DateFormat::Long, TimeFormat::H12};
  write_doc_settings(doc, all);
  EXPECT_EQ(doc_settings_read(doc), all);
  const crdt::ObjId map = *find_settings_map(doc);
  EXPECT_EQ(text_or_empty(doc, map, "currency"), "GBP");
  EXPECT_EQ(text_or_empty(doc, map, "date_format"), "Long");
  EXPECT_EQ(text_or_empty(doc, map, "time_format"), "H12");

  write_doc_settings(doc, DocSettings{std::nullopt, DateFormat::EU, std::nullopt});
  EXPECT_EQ(doc_settings_read(doc), (DocSettings{std::nullopt, DateFormat::EU, std::nullopt}));
  // Only date_format remains; the two unset fields deleted their keys.
  EXPECT_EQ(doc.keys(map), std::vector<std::string>{"date_format"});
}

TEST(DocumentSettings, StoredTextsAreReadByTheirOwnRules) {
  struct Row {
    const char* key;
    crdt::Scalar value;
    DocSettings expected;
  };
  const Row rows[] = {
      {"currency", std::string("eur"), {Currency::EUR, std::nullopt, std::nullopt}},  // code case-insensitive
      {"currency", std::string("XYZ"), {}},
      {"currency", std::int64_t{1}, {}},
      {"date_format", std::string("iso"), {}},  // styles exact
      {"date_format", std::string("US"), {std::nullopt, DateFormat::US, std::nullopt}},
      {"time_format", std::string("h24"), {}},
      {"time_format", std::string("H24"), {std::nullopt, std::nullopt, TimeFormat::H24}},
  };
  for (const Row& row : rows) {
    WorkbookDocument doc;
    // Puts the raw value directly, bypassing write_doc_settings, to test how reading treats stored
    // values.
    ASSERT_TRUE(doc.put(settings_map(doc), row.key, row.value));
    EXPECT_EQ(doc_settings_read(doc), row.expected) << row.key;
  }
  WorkbookDocument wrong_kind;
  // settings holds text instead of a map: reading sees no settings, and writing replaces it with a
  // map.
  ASSERT_TRUE(wrong_kind.put(workbook_root(wrong_kind), "settings", std::string("x")));
  EXPECT_EQ(doc_settings_read(wrong_kind), DocSettings{});
  write_doc_settings(wrong_kind, DocSettings{Currency::CHF, std::nullopt, std::nullopt});
  EXPECT_EQ(doc_settings_read(wrong_kind).currency, Currency::CHF);
}

}  // namespace
}  // namespace cadrel
