#include "interchange/formats/xml/xml_text.h"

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

// The one rule: calls `emit(cp, bytes)` for each character XML can hold and
// `unwritable(cp)` for each it cannot (U+FFFD for ill-formed bytes).
template <class Emit, class Unwritable>
void for_each_xml_char(std::string_view text, Emit&& emit, Unwritable&& unwritable) {
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = 0;
    const std::size_t len = decode_at(text, i, cp);
    if (len == 0) {
      emit(char32_t{0xFFFD}, kReplacement);
      ++i;
      continue;
    }
    if (allowed_in_xml(cp)) emit(cp, text.substr(i, len));
    else unwritable(cp);
    i += len;
  }
}

// As above with U+FFFD in place of every character XML cannot hold.
template <class Emit>
void for_each_xml_char(std::string_view text, Emit&& emit) {
  for_each_xml_char(text, emit, [&](char32_t) { emit(char32_t{0xFFFD}, kReplacement); });
}

// As above, but runs of printable ASCII that `plain` accepts go to `run`
// whole: most text is such runs, and one call per character costs more
// than the rest of the writing.
template <class Plain, class Run, class Emit>
void for_each_xml_run(std::string_view text, Plain&& plain, Run&& run, Emit&& emit) {
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t end = i;
    while (end < text.size() && text[end] >= 0x20 && text[end] < 0x7F && plain(text[end])) ++end;
    if (end > i) run(text.substr(i, end - i));
    if (end == text.size()) return;
    // One character the slow way; a run may begin again after it.
    char32_t cp = 0;
    const std::size_t len = decode_at(text, end, cp);
    if (len == 0) {
      emit(char32_t{0xFFFD}, kReplacement);
      i = end + 1;
      continue;
    }
    if (allowed_in_xml(cp)) emit(cp, text.substr(end, len));
    else emit(char32_t{0xFFFD}, kReplacement);
    i = end + len;
  }
}

bool plain_in_text(char c) { return c != '&' && c != '<' && c != '>'; }
bool plain_in_attr(char c) { return plain_in_text(c) && c != '"'; }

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

void append_xlsx_escape(std::string& out, char32_t cp) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  out += "_x";
  for (int shift = 12; shift >= 0; shift -= 4) out.push_back(kHex[(cp >> shift) & 0xF]);
  out.push_back('_');
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Whether "_xHHHH_" starts at `i`, which a reader would take for an escape.
bool escape_like_at(std::string_view s, std::size_t i) {
  if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return false;
  return is_hex(s[i + 2]) && is_hex(s[i + 3]) && is_hex(s[i + 4]) && is_hex(s[i + 5]);
}

}  // namespace

std::string xml_safe_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_xml_char(text, [&](char32_t, std::string_view bytes) { out += bytes; });
  return out;
}

std::string xml_escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_xml_run(
      text, plain_in_text, [&](std::string_view run) { out += run; },
      [&](char32_t cp, std::string_view bytes) { append_escaped(out, cp, bytes, false); });
  return out;
}

void append_xml_escaped_attr(std::string& out, std::string_view text) {
  for_each_xml_run(
      text, plain_in_attr, [&](std::string_view run) { out += run; },
      [&](char32_t cp, std::string_view bytes) { append_escaped(out, cp, bytes, true); });
}

std::string xml_escape_attr(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_xml_escaped_attr(out, text);
  return out;
}

std::string xlsx_escape_text(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for_each_xml_char(
      text,
      [&](char32_t cp, std::string_view bytes) {
        if (cp == '\r') {
          append_xlsx_escape(out, cp);
        } else if (cp == '_' && escape_like_at(text, static_cast<std::size_t>(bytes.data() - text.data()))) {
          append_xlsx_escape(out, cp);
        } else {
          append_escaped(out, cp, bytes, false);
        }
      },
      [&](char32_t cp) { append_xlsx_escape(out, cp); });
  return out;
}

void append_ods_paragraph(std::string& out, std::string_view text) {
  std::uint64_t spaces = 0;      // pending run of spaces
  bool after_literal = false;    // the last thing written was a plain character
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
  auto plain = [](char c) { return c != ' ' && plain_in_text(c); };
  auto run = [&](std::string_view bytes) {
    flush_spaces();
    out += bytes;
    after_literal = true;
  };
  for_each_xml_run(text, plain, run, [&](char32_t cp, std::string_view bytes) {
    if (cp == ' ') {
      ++spaces;
      return;
    }
    flush_spaces();
    if (cp == '\t') {
      out += "<text:tab/>";
      after_literal = false;
    } else if (cp == '\n' || cp == '\r') {
      out += "<text:line-break/>";  // only reached when a caller passes a line break
      after_literal = false;
    } else {
      append_escaped(out, cp, bytes, false);
      after_literal = true;
    }
  });
  // Spaces at the end are written as elements too: readers may trim them.
  after_literal = false;
  flush_spaces();
}

void append_ods_paragraphs(std::string& out, std::string_view text) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find_first_of("\r\n", start);
    out += "<text:p>";
    append_ods_paragraph(out, text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    out += "</text:p>";
    if (end == std::string_view::npos) return;
    start = end + (text[end] == '\r' && end + 1 < text.size() && text[end + 1] == '\n' ? 2 : 1);
  }
}

}  // namespace cadrel
