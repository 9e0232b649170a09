// Test helper: a ZIP package in memory from (name, content) pairs, as the
// reader tests and fuzz seeds need them.
#pragma once

#include <expat.h>
#include <zip.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace cadrel::test {

using ZipEntries = std::vector<std::pair<std::string, std::string>>;

inline std::string make_zip(const ZipEntries& entries) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* sink = zip_source_buffer_create(nullptr, 0, 0, &error);
  zip_source_keep(sink);
  zip_t* z = zip_open_from_source(sink, ZIP_TRUNCATE, &error);
  for (const auto& [name, content] : entries) {
    zip_source_t* src = zip_source_buffer(z, content.data(), content.size(), 0);
    zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE);
  }
  zip_close(z);
  zip_stat_t st;
  zip_source_stat(sink, &st);
  std::string bytes(st.size, '\0');
  zip_source_open(sink);
  zip_source_read(sink, bytes.data(), st.size);
  zip_source_close(sink);
  zip_source_free(sink);
  zip_error_fini(&error);
  return bytes;
}

// The content of one entry of a package, or "" when it is missing.
inline std::string zip_entry(const std::string& bytes, const std::string& name) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!z) return "";
  std::string out;
  if (zip_file_t* f = zip_fopen(z, name.c_str(), 0)) {
    char buf[65536];
    zip_int64_t n;
    while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, static_cast<std::size_t>(n));
    zip_fclose(f);
  }
  zip_discard(z);
  return out;
}

// Every entry of a package whose name ends in ".xml" or ".rels", parsed by
// expat as a whole: "" when all are well-formed, else the first entry's name
// and expat's complaint.
inline std::string first_malformed_xml_part(const std::string& bytes) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &error);
  zip_error_fini(&error);
  if (!z) return "not a ZIP package";
  std::string problem;
  std::size_t parts = 0;
  for (zip_int64_t i = 0; problem.empty() && i < zip_get_num_entries(z, 0); ++i) {
    const std::string name = zip_get_name(z, static_cast<zip_uint64_t>(i), 0);
    auto ends_with = [&](std::string_view end) {
      return name.size() >= end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0;
    };
    if (!ends_with(".xml") && !ends_with(".rels")) continue;
    ++parts;
    const std::string xml = zip_entry(bytes, name);
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (XML_Parse(parser, xml.data(), static_cast<int>(xml.size()), 1) == XML_STATUS_ERROR) {
      problem = name + ": " + XML_ErrorString(XML_GetErrorCode(parser)) + " at line " +
                std::to_string(XML_GetCurrentLineNumber(parser));
    }
    XML_ParserFree(parser);
  }
  zip_discard(z);
  if (problem.empty() && parts == 0) return "no XML part";
  return problem;
}

}  // namespace cadrel::test
