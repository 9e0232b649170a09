// ODS export: every grid as one table of an OpenDocument spreadsheet (1.2),
// packed through ZipOutput.
//
// The package holds "mimetype" (stored, first, as readers sniff it),
// "META-INF/manifest.xml" and "content.xml" (DEFLATE), all dated 1980-01-01.
// content.xml goes to the package in pieces, each deflated on the package's
// worker while the next is built, so neither it nor the package is held whole
// by `write_ods`. Runs of empty cells and rows are written with the format's
// repeat counts, so the text grows with the grid's cells, not its area. Pure
// apart from `write_ods`'s file; runs on any thread. Fails with the file
// system's, zlib's or ZipOutput's error text.
#pragma once

#include <string>
#include <vector>

#include "model/sheet_grid.h"
#include "runtime/base/result.h"

namespace cadrel {

// The table names the writer gives the grids, in order: unique_file_sheet_name
// (sheet_names.h) of any length.
std::vector<std::string> ods_table_names(const std::vector<SheetGrid>& grids);

// The text of content.xml for the grids.
std::string ods_content_xml(const std::vector<SheetGrid>& grids);

// The bytes of the whole .ods package.
[[nodiscard]] orvo::Expected<std::string, std::string> build_ods(const std::vector<SheetGrid>& grids);

// build_ods written to `path` (created or truncated).
[[nodiscard]] orvo::Expected<void, std::string> write_ods(const std::vector<SheetGrid>& grids, const std::string& path);

inline constexpr std::string_view kOdsManifest =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">\n"
    " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" "
    "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>\n"
    " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
    "</manifest:manifest>";

}  // namespace cadrel
