// Escaping of text for the XML the XLSX and ODS writers write.
//
// One rule for every file we write: a character that XML 1.0 cannot hold
// (control characters other than tab, LF and CR, U+FFFE, U+FFFF, and
// ill-formed UTF-8) never reaches the file as itself, since a reader refuses
// the whole document over one of them, and no character ever cuts a text.
// Where the format defines an escape for it (SpreadsheetML's "_xHHHH_" in
// cell texts and formulas) it is written escaped; elsewhere (ODS, names) it
// becomes U+FFFD. Pure functions, safe on any thread; none fails.
#pragma once

#include <string>
#include <string_view>

namespace cadrel {

// The text with U+FFFD for each character XML cannot hold, otherwise
// unchanged (not escaped): for names handed to a library that escapes.
std::string xml_safe_text(std::string_view text);

// Element content: "&", "<", ">" escaped; U+FFFD as above.
std::string xml_escape_text(std::string_view text);
// Attribute values: as for content, and '"' as "&quot;"; tab, LF and CR as
// character references, since a reader turns them into spaces otherwise.
std::string xml_escape_attr(std::string_view text);
// The same appended to `out`.
void append_xml_escaped_attr(std::string& out, std::string_view text);

// Element content of a SpreadsheetML text (a cell text, a cached result, a
// formula): "&", "<", ">" escaped; a character XML cannot hold, and CR
// (which a reader would turn into LF), written "_xHHHH_"; an "_" that starts
// what would read as such an escape written "_x005F_"; ill-formed UTF-8 as
// U+FFFD.
std::string xlsx_escape_text(std::string_view text);

// Appends `text` as the content of an OpenDocument paragraph: escaped, with
// the spaces a reader would collapse written as <text:s/> and tabs as
// <text:tab/>. `text` holds no line break: a cell's lines are paragraphs of
// their own (see append_ods_paragraphs).
void append_ods_paragraph(std::string& out, std::string_view text);

// Appends `text` as the paragraphs of a cell: one <text:p> per line, as
// office suites write multi-line cells (lines end at LF, CR LF or CR).
void append_ods_paragraphs(std::string& out, std::string_view text);

}  // namespace cadrel
