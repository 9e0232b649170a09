// The byte-level rules of JSON text shared by the reader and the writer:
// UTF-8 well-formedness and the compact string escapes.
//
// Pure functions, safe on any thread; none fails.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace cadrel::json {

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
