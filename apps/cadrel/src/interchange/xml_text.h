// Escaping of text for the XML the ODS writer builds.
//
// Every character that XML 1.0 does not allow (control characters other than
// tab, LF and CR, U+FFFE, U+FFFF, and ill-formed UTF-8) becomes U+FFFD, since
// a reader refuses the whole document over one of them. Pure functions, safe
// on any thread; none fails.
#pragma once

#include <string>
#include <string_view>

namespace cadrel {

// Element content: "&", "<", ">" escaped (in that order of effect).
std::string xml_escape_text(std::string_view text);
// Attribute values: as for content, and '"' as "&quot;"; tab, LF and CR as
// character references, since a reader turns them into spaces otherwise.
std::string xml_escape_attr(std::string_view text);

// Appends `text` as the content of an OpenDocument paragraph: escaped, with
// the spaces a reader would collapse written as <text:s/>, tabs as
// <text:tab/> and line breaks (LF, CR LF or CR) as <text:line-break/>.
void append_ods_paragraph(std::string& out, std::string_view text);

}  // namespace cadrel
