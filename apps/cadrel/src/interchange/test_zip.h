// Test helper: a ZIP package in memory from (name, content) pairs, as the
// reader tests and fuzz seeds need them.
#pragma once

#include <zip.h>

#include <string>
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

}  // namespace cadrel::test
