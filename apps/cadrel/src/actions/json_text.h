// The byte-level rules of JSON text shared by the reader and the writer:
// UTF-8 well-formedness and the compact string escapes.
//
// Pure functions, safe on any thread; none fails.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

namespace cadrel::json {

// Bytes that a JSON string cannot hold as they are (quotation mark, backslash,
// controls) or that start a multi-byte UTF-8 sequence to check; 1 marks them.
// Both the reader and the writer copy runs of the other bytes unexamined.
inline constexpr std::array<unsigned char, 256> kStringSpecialBytes = [] {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = 1;
  table['"'] = 1;
  table['\\'] = 1;
  for (int c = 0x80; c < 0x100; ++c) table[c] = 1;
  return table;
}();

// Length of the well-formed UTF-8 sequence that starts at `p` (1 to 4), or 0
// when the bytes there are not one. `p` < `end`.
std::size_t utf8_sequence_length(const unsigned char* p, const unsigned char* end);

// Appends `text` as a JSON string, quotes included: quotation mark and
// backslash escaped, \b \t \n \f \r for those controls, \u00xx (lower-case
// hex) for the other characters below U+0020, everything else as its UTF-8
// bytes. Text is expected to be valid UTF-8; should an ill-formed sequence
// reach the writer anyway, each maximal ill-formed part is written as U+FFFD,
// so that the output is always valid JSON.
void append_string(std::string& out, std::string_view text);

// Appends `text` quoted as `append_string` does, cut after `max_chars`
// characters with "…" when longer: for describing found values in errors.
void append_string_excerpt(std::string& out, std::string_view text, std::size_t max_chars);

}  // namespace cadrel::json
