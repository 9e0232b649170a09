/*
 * Writes text as a JSON string. append_string copies runs of bytes that kStringSpecialBytes leaves
 * unmarked with a single append each. Marked ASCII bytes are escaped through append_escape. Each
 * marked byte of 0x80 or above is checked with utf8_sequence_length, which uses
 * maximal_subpart_length for the UTF-8 byte ranges. An ill-formed part becomes one U+FFFD per
 * maximal subpart. append_string_excerpt uses the same length function to choose a cut point, then
 * hands the prefix to append_string.
 */
#include "actions/json_text.h"

#include <array>

namespace cadrel::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";
// The UTF-8 bytes of U+FFFD, written in place of each ill-formed part.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the longest prefix at `p` that could begin a well-formed
// sequence (at least 1): the part that one U+FFFD stands for.
std::size_t maximal_subpart_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = p[0];
  std::size_t need = 0;
  // The allowed range of the second byte. Only the leads E0, ED, F0 and F4 narrow it, which
  // excludes overlong forms, surrogates and code points above U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) {
    need = 1;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2;
    if (lead == 0xE0) lo = 0xA0;
    if (lead == 0xED) hi = 0x9F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    need = 3;
    if (lead == 0xF0) lo = 0x90;
    if (lead == 0xF4) hi = 0x8F;
  } else {
    // Bytes 80–C1 and F5–FF never begin a sequence, so each stands alone for one U+FFFD.
    return 1;
  }
  std::size_t n = 1;
  // Stops at the first out-of-range byte or at `end`, so a truncated sequence counts only its
  // valid prefix. For example, E2 82 41 gives 2, and 41 is then read on its own.
  for (std::size_t i = 0; i < need && p + n < end; ++i) {
    const unsigned char c = p[n];
    if (c < lo || c > hi) break;
    ++n;
    // Only the byte right after the lead has the narrowed range; later continuation bytes take the
    // full 80–BF.
    lo = 0x80;
    hi = 0xBF;
  }
  return n;
}

// Appends the escape of one byte that kStringSpecialBytes marks and is ASCII.
void append_escape(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: {
      const char text[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
      out.append(text, 6);
    }
  }
}

}  // namespace

std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end) {
  const unsigned char lead = p[0];
  if (lead < 0x80) return 1;
  const std::size_t n = maximal_subpart_length(p, end);
  // The length the lead byte calls for. A stray continuation lead such as 0x80 gets want 2 against
  // n 1, so the result is 0; for example, F0 9F 98 at `end` gives n 3 against want 4, also 0.
  const std::size_t want = lead <= 0xDF ? 2 : lead <= 0xEF ? 3 : 4;
  return lead >= 0xC2 && lead <= 0xF4 && n == want ? n : 0;
}

void append_string(std::string& out, std::string_view text) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  // Marks the first byte not yet copied. A well-formed multi-byte sequence stays inside the run,
  // and only an escape or a replacement flushes it.
  const auto* run = p;
  while (p < end) {
    if (!kStringSpecialBytes[*p]) {
      ++p;
      continue;
    }
    if (*p >= 0x80) {
      const std::size_t n = utf8_sequence_length(p, end);
      if (n != 0) {
        p += n;
        continue;
      }
      out.append(reinterpret_cast<const char*>(run), p - run);
      out += kReplacement;
      // Skips the whole maximal subpart, so E2 82 41 writes one U+FFFD and then `A`.
      p += maximal_subpart_length(p, end);
    } else {
      out.append(reinterpret_cast<const char*>(run), p - run);
      append_escape(out, *p);
      ++p;
    }
    run = p;
  }
  out.append(reinterpret_cast<const char*>(run), p - run);
  out += '"';
}

void append_string_excerpt(std::string& out, std::string_view text, std::size_t max_chars) {
  std::size_t cut = 0;
  std::size_t chars = 0;
  while (cut < text.size() && chars < max_chars) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data()) + cut;
    const std::size_t n = utf8_sequence_length(p, reinterpret_cast<const unsigned char*>(text.data()) + text.size());
    // An ill-formed byte counts as one character here, though append_string may merge several such
    // bytes into one U+FFFD.
    cut += n == 0 ? 1 : n;
    ++chars;
  }
  append_string(out, text.substr(0, cut));
  // The ellipsis goes after the closing quote, giving output like "0123"….
  if (cut < text.size()) out += "…";
}

}  // namespace cadrel::json
