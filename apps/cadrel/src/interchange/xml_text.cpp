#include "interchange/xml_text.h"

#include <cstdint>

namespace cadrel {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at `i` and its scalar value, or
// 0 when the bytes there are ill-formed.
std::size_t decode_at(std::string_view s, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) { cp = b0; return 1; }
  std::size_t len = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) { len = 2; cp = b0 & 0x1F; min = 0x80; }
  else if ((b0 & 0xF0) == 0xE0) { len = 3; cp = b0 & 0x0F; min = 0x800; }
  else if ((b0 & 0xF8) == 0xF0) { len = 4; cp = b0 & 0x07; min = 0x10000; }
  else return 0;
  if (i + len > s.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

bool allowed_in_xml(char32_t cp) {
  if (cp < 0x20) return cp == 0x9 || cp == 0xA || cp == 0xD;
  return cp != 0xFFFE && cp != 0xFFFF;
}

// Calls `emit(cp, bytes)` for each character, with U+FFFD in place of
// anything XML cannot hold.
template <class Emit>
void for_each_xml_char(std::string_view text, Emit&& emit) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    std::size_t len = decode_at(text, i, cp);
    if (len == 0 || !allowed_in_xml(cp)) {
      emit(char32_t{0xFFFD}, kReplacement);
      i += len == 0 ? 1 : len;
      continue;
    }
    emit(cp, text.substr(i, len));
    i += len;
  }
}

void append_escaped(std::string& out, char32_t cp, std::string_view bytes, bool attr) {
  switch (cp) {
    case '&': out += "&amp;"; return;
    case '<': out += "&lt;"; return;
    case '>': out += "&gt;"; return;
    case '"': if (attr) { out += "&quot;"; return; } break;
    case '\t': if (attr) { out += "&#9;"; return; } break;
    case '\n': if (attr) { out += "&#10;"; return; } break;
    case '\r': if (attr) { out += "&#13;"; return; } break;
    default: break;
  }
  out += bytes;
}

}  // namespace

std::string xml_escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_xml_char(text, [&](char32_t cp, std::string_view bytes) { append_escaped(out, cp, bytes, false); });
  return out;
}

std::string xml_escape_attr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_xml_char(text, [&](char32_t cp, std::string_view bytes) { append_escaped(out, cp, bytes, true); });
  return out;
}

void append_ods_paragraph(std::string& out, std::string_view text) {
  std::uint64_t spaces = 0;      // pending run of spaces
  bool after_literal = false;    // the last thing written was a plain character
  bool after_cr = false;
  auto flush_spaces = [&] {
    if (spaces == 0) return;
    // A reader keeps one space after a plain character and collapses the
    // rest, so only the first of a run may stand as itself.
    if (after_literal) {
      out.push_back(' ');
      --spaces;
    }
    if (spaces == 1) out += "<text:s/>";
    else if (spaces > 1) out += "<text:s text:c=\"" + std::to_string(spaces) + "\"/>";
    spaces = 0;
    after_literal = false;
  };
  for_each_xml_char(text, [&](char32_t cp, std::string_view bytes) {
    if (cp == '\n' && after_cr) {  // the LF of a CR LF pair is already written
      after_cr = false;
      return;
    }
    after_cr = false;
    if (cp == ' ') {
      ++spaces;
      return;
    }
    flush_spaces();
    if (cp == '\t') {
      out += "<text:tab/>";
      after_literal = false;
    } else if (cp == '\n' || cp == '\r') {
      out += "<text:line-break/>";
      after_literal = false;
      after_cr = cp == '\r';
    } else {
      append_escaped(out, cp, bytes, false);
      after_literal = true;
    }
  });
  // Spaces at the end are written as elements too: readers may trim them.
  after_literal = false;
  flush_spaces();
}

}  // namespace cadrel
