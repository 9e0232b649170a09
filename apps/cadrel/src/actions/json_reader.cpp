/*
 * Implements the strict pull reader as a cursor over the text, which advances as the caller enters
 * containers and reads values. After the first recorded error, the reading steps answer false at
 * once. The reader keeps only a depth count; the caller, or skip_value's own stack, knows whether
 * it is inside an object or an array. Strings are scanned a word at a time and are viewed in place
 * unless escapes force decoding into a buffer. Errors are stored as byte offsets and are turned
 * into a line and column only on request.
 */
#include "actions/json_reader.h"

#include <array>
#include <cstring>

#include "actions/json_text.h"
#include "runtime/base/ascii.h"
#include "runtime/base/utf8.h"

namespace cadrel::json {

namespace {

using orvo::is_ascii_digit;

// Eight bytes at a time while none of them is a quote, a backslash, a
// control or a non-ASCII byte (the common case of long plain text), then
// byte by byte up to the first one that is.
const char* skip_plain_run(const char* p, const char* end) {
  // Multiplying kOnes by a byte repeats that byte in all eight lanes. kHighs selects the high bit
  // of each lane.
  constexpr std::uint64_t kOnes = 0x0101010101010101ull;
  constexpr std::uint64_t kHighs = 0x8080808080808080ull;
  while (end - p >= 8) {
    std::uint64_t word;
    // memcpy reads the eight bytes without an alignment requirement. The test looks at the word as
    // a whole, so byte order does not change the outcome.
    std::memcpy(&word, p, 8);
    // The XOR leaves a lane zero exactly where that byte equals the quote.
    const std::uint64_t quote = word ^ (kOnes * '"');
    const std::uint64_t backslash = word ^ (kOnes * '\\');
    // A byte's high bit is set in each term when that byte is zero, or
    // below 0x20, respectively; `word` itself flags non-ASCII bytes.
    const std::uint64_t special = ((quote - kOnes) & ~quote) | ((backslash - kOnes) & ~backslash) |
                                  (word - kOnes * 0x20) | word;
    // A flag raised spuriously by a borrow only ends the fast loop early; the byte loop below then
    // finds the exact position.
    if ((special & kHighs) != 0) break;
    p += 8;
  }
  while (p < end && !kStringSpecialBytes[static_cast<unsigned char>(*p)]) ++p;
  return p;
}

}  // namespace

// begin_ is kept so offsets, lines and columns can be counted from the start of the text.
Reader::Reader(std::string_view text)
    : begin_(text.data()), pos_(text.data()), end_(text.data() + text.size()) {}

// Only the four JSON white-space bytes are skipped. Anything else, such as a byte order mark, is
// left for peek to call Invalid.
void Reader::skip_space() {
  while (pos_ < end_ && (*pos_ == ' ' || *pos_ == '\n' || *pos_ == '\r' || *pos_ == '\t')) ++pos_;
}

// Only the first byte is looked at, so "nul1" peeks as Null and read_literal must confirm it. "+1"
// and ".5" peek as Invalid.
Token Reader::peek() {
  skip_space();
  if (pos_ == end_) return Token::End;
  switch (*pos_) {
    case '{': return Token::Object;
    case '[': return Token::Array;
    case '"': return Token::String;
    case 't': return Token::True;
    case 'f': return Token::False;
    case 'n': return Token::Null;
    case '-': return Token::Number;
    default: return is_ascii_digit(*pos_) ? Token::Number : Token::Invalid;
  }
}

// Later failures are ignored, so the earliest position survives even when callers fail again while
// unwinding.
bool Reader::fail(std::size_t offset, std::string message) {
  if (!failed_) {
    failed_ = true;
    error_offset_ = offset;
    error_message_ = std::move(message);
  }
  return false;
}

// Skipping space first means "[ " fails at the end with "unexpected end of input" rather than with
// the caller's message.
bool Reader::fail_here(std::string_view message) {
  skip_space();
  return fail(offset(), pos_ == end_ ? "unexpected end of input" : std::string(message));
}

std::size_t Reader::error_line() const {
  std::size_t line = 1;
  for (const char* p = begin_; p < begin_ + error_offset_; ++p) line += *p == '\n';
  return line;
}

std::size_t Reader::error_column() const {
  const char* at = begin_ + error_offset_;
  const char* line_start = at;
  while (line_start > begin_ && line_start[-1] != '\n') --line_start;
  std::size_t column = 1;
  // Continuation bytes (10xxxxxx) are not counted, so a two-byte character advances one column. In
  // the line `"` plus two such characters plus `", x`, the x is at column 7.
  for (const char* p = line_start; p < at; ++p) column += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
  return column;
}

bool Reader::enter_object() {
  if (failed_) return false;
  skip_space();
  if (pos_ == end_ || *pos_ != '{') return fail_here("expected `{`");
  // The bracket check comes first, so a wrong token gets a syntax message. The depth error points
  // at the bracket that would exceed the limit.
  if (depth_ == kMaxDepth) return fail(offset(), "recursion limit exceeded");
  ++depth_;
  ++pos_;
  return true;
}

bool Reader::enter_array() {
  if (failed_) return false;
  skip_space();
  if (pos_ == end_ || *pos_ != '[') return fail_here("expected `[`");
  if (depth_ == kMaxDepth) return fail(offset(), "recursion limit exceeded");
  ++depth_;
  ++pos_;
  return true;
}

Reader::Step Reader::next_member(bool& first, std::string_view& name) {
  if (failed_) return Step::Failed;
  skip_space();
  // '}' ends the object whether or not `first` is set, so "{}" answers End at once.
  if (pos_ < end_ && *pos_ == '}') {
    token_ = offset();
    ++pos_;
    --depth_;
    return Step::End;
  }
  if (!first) {
    // The comma operator records the error and still yields Failed.
    if (pos_ == end_ || *pos_ != ',') return fail_here("expected `,` or `}`"), Step::Failed;
    ++pos_;
    skip_space();
    // A '}' right after a comma is reported at the brace, e.g. column 8 in {"a":1,}.
    if (pos_ < end_ && *pos_ == '}') return fail(offset(), "trailing comma"), Step::Failed;
  }
  first = false;
  if (pos_ == end_ || *pos_ != '"') return fail_here("key must be a string"), Step::Failed;
  // The name is viewed in scratch_ when it has escapes, so it lasts only until the next string
  // read.
  if (!scan_string(scratch_, name)) return Step::Failed;
  return Step::Item;
}

bool Reader::member_colon() {
  if (failed_) return false;
  skip_space();
  if (pos_ == end_ || *pos_ != ':') return fail_here("expected `:`");
  ++pos_;
  return true;
}

Reader::Step Reader::next_element(bool& first) {
  if (failed_) return Step::Failed;
  skip_space();
  if (pos_ < end_ && *pos_ == ']') {
    // The closing bracket's offset becomes the token offset.
    token_ = offset();
    ++pos_;
    --depth_;
    return Step::End;
  }
  if (!first) {
    if (pos_ == end_ || *pos_ != ',') return fail_here("expected `,` or `]`"), Step::Failed;
    ++pos_;
    skip_space();
    if (pos_ < end_ && *pos_ == ']') return fail(offset(), "trailing comma"), Step::Failed;
  }
  first = false;
  // No value is consumed here; the caller reads or skips the element next.
  return Step::Item;
}

bool Reader::close_object() {
  if (failed_) return false;
  skip_space();
  // Used by decoders that know the member count, unlike next_member, which also accepts a new
  // member.
  if (pos_ == end_ || *pos_ != '}') return fail_here("expected `}`");
  token_ = offset();
  ++pos_;
  --depth_;
  return true;
}

bool Reader::close_array() {
  if (failed_) return false;
  skip_space();
  if (pos_ == end_ || *pos_ != ']') return fail_here("expected `]`");
  token_ = offset();
  ++pos_;
  --depth_;
  return true;
}

bool Reader::read_hex4(std::uint32_t& out) {
  out = 0;
  for (int i = 0; i < 4; ++i) {
    if (pos_ == end_) return fail(offset(), "unexpected end of input");
    const char c = *pos_;
    int digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      digit = c - 'A' + 10;
    } else {
      return fail(offset(), "invalid \\u escape");
    }
    out = out * 16 + static_cast<std::uint32_t>(digit);
    ++pos_;
  }
  return true;
}

// At the backslash: appends the escaped character to `buffer`.
bool Reader::read_escape(std::string& buffer) {
  // Errors other than bad hex digits are reported at the backslash.
  const std::size_t start = offset();
  ++pos_;
  if (pos_ == end_) return fail(offset(), "unexpected end of input");
  const char c = *pos_++;
  switch (c) {
    case '"': buffer += '"'; return true;
    case '\\': buffer += '\\'; return true;
    case '/': buffer += '/'; return true;
    case 'b': buffer += '\b'; return true;
    case 'f': buffer += '\f'; return true;
    case 'n': buffer += '\n'; return true;
    case 'r': buffer += '\r'; return true;
    case 't': buffer += '\t'; return true;
    case 'u': break;
    default: return fail(start, "invalid escape");
  }
  std::uint32_t cp;
  if (!read_hex4(cp)) return false;
  // A trailing surrogate is refused when it comes first.
  if (cp >= 0xDC00 && cp <= 0xDFFF) return fail(start, "lone trailing surrogate in \\u escape");
  if (cp >= 0xD800 && cp <= 0xDBFF) {
    if (end_ - pos_ < 2 || pos_[0] != '\\' || pos_[1] != 'u') {
      return fail(start, "lone leading surrogate in \\u escape");
    }
    pos_ += 2;
    std::uint32_t low;
    if (!read_hex4(low)) return false;
    if (low < 0xDC00 || low > 0xDFFF) return fail(start, "lone leading surrogate in \\u escape");
    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
  }
  orvo::append_utf8(buffer, cp);
  return true;
}

// At the opening quote. `out` views the text itself when the string has no
// escapes, else `buffer`, which then holds the decoded string.
bool Reader::scan_string(std::string& buffer, std::string_view& out) {
  if (failed_) return false;
  const std::size_t start = offset();
  ++pos_;
  // run marks where the bytes not yet copied into the buffer begin.
  const char* run = pos_;
  bool escaped = false;
  for (;;) {
    pos_ = skip_plain_run(pos_, end_);
    if (pos_ == end_) return fail(offset(), "unexpected end of input in a string");
    const auto c = static_cast<unsigned char>(*pos_);
    if (c == '"') break;
    if (c == '\\') {
      // The buffer is cleared only at the first escape, so a string with no escapes never touches
      // it.
      if (!escaped) {
        buffer.clear();
        escaped = true;
      }
      buffer.append(run, pos_);
      if (!read_escape(buffer)) return false;
      run = pos_;
    } else if (c < 0x20) {
      // Bytes below 0x20 must be written as escapes; a raw tab fails here.
      return fail(offset(), "control character in a string");
    } else {
      // Non-ASCII bytes are checked as one whole sequence. A length of 0 means the sequence is
      // invalid, and the error is reported at its lead byte.
      const std::size_t n = utf8_sequence_length(reinterpret_cast<const unsigned char*>(pos_),
                                                 reinterpret_cast<const unsigned char*>(end_));
      if (n == 0) return fail(offset(), "invalid UTF-8 in a string");
      pos_ += n;
    }
  }
  if (escaped) {
    buffer.append(run, pos_);
    out = buffer;
  } else {
    out = std::string_view(run, static_cast<std::size_t>(pos_ - run));
  }
  ++pos_;
  // The string's token offset is that of its opening quote.
  token_ = start;
  return true;
}

bool Reader::read_string(std::string& out) {
  std::string_view view;
  if (!scan_string(out, view)) return false;
  // With escapes, the view already points into `out`; otherwise the in-place text is copied.
  if (view.data() != out.data()) out.assign(view);
  return true;
}

// The view points into the text or into scratch_, so it lasts only until the next string read.
bool Reader::read_string_view(std::string_view& out) { return scan_string(scratch_, out); }

bool Reader::read_number(Number& out) {
  if (failed_) return false;
  const char* start = pos_;
  const bool negative = pos_ < end_ && *pos_ == '-';
  if (negative) ++pos_;
  std::uint64_t magnitude = 0;
  bool overflow = false;
  // After a lone 0 no digit may follow, so "01" fails at its start.
  if (pos_ < end_ && *pos_ == '0') {
    ++pos_;
    if (pos_ < end_ && is_ascii_digit(*pos_)) return fail(static_cast<std::size_t>(start - begin_), "invalid number");
  } else if (pos_ < end_ && is_ascii_digit(*pos_)) {
    while (pos_ < end_ && is_ascii_digit(*pos_)) {
      const auto digit = static_cast<std::uint64_t>(*pos_ - '0');
      // This checks before multiplying. With magnitude 1844674407370955161, digit 5 still fits
      // (UINT64_MAX), while digit 6 sets overflow.
      if (magnitude > (UINT64_MAX - digit) / 10) overflow = true;
      magnitude = magnitude * 10 + digit;
      ++pos_;
    }
  } else {
    // Neither a digit nor a zero follows, as in "-" or in "+1" read directly.
    return fail(static_cast<std::size_t>(start - begin_), "invalid number");
  }
  bool fraction_or_exponent = false;
  if (pos_ < end_ && *pos_ == '.') {
    ++pos_;
    if (pos_ == end_ || !is_ascii_digit(*pos_)) return fail(static_cast<std::size_t>(start - begin_), "invalid number");
    while (pos_ < end_ && is_ascii_digit(*pos_)) ++pos_;
    fraction_or_exponent = true;
  }
  if (pos_ < end_ && (*pos_ == 'e' || *pos_ == 'E')) {
    ++pos_;
    if (pos_ < end_ && (*pos_ == '+' || *pos_ == '-')) ++pos_;
    if (pos_ == end_ || !is_ascii_digit(*pos_)) return fail(static_cast<std::size_t>(start - begin_), "invalid number");
    while (pos_ < end_ && is_ascii_digit(*pos_)) ++pos_;
    fraction_or_exponent = true;
  }
  // The text covers the whole literal, including sign, fraction and exponent.
  out.text = std::string_view(start, static_cast<std::size_t>(pos_ - start));
  out.magnitude = magnitude;
  token_ = static_cast<std::size_t>(start - begin_);
  if (fraction_or_exponent || overflow) {
    out.kind = Number::Kind::Float;
  } else if (!negative) {
    out.kind = Number::Kind::Unsigned;
  } else if (magnitude == 0 || magnitude > (std::uint64_t{1} << 63)) {
    out.kind = Number::Kind::Float;  // minus zero, or below the signed 64-bit range
  } else {
    out.kind = Number::Kind::Negative;
  }
  return true;
}

bool Reader::read_literal(Token token) {
  if (failed_) return false;
  // The word to match comes from the token peek() answered.
  const std::string_view word = token == Token::True ? "true" : token == Token::False ? "false" : "null";
  const std::size_t start = offset();
  const std::size_t have = static_cast<std::size_t>(end_ - pos_);
  if (have < word.size()) {
    // A correct prefix cut off by the end is reported at the end of the text, so "tru" fails at
    // column 4.
    if (std::memcmp(pos_, word.data(), have) == 0) {
      return fail(static_cast<std::size_t>(end_ - begin_), "unexpected end of input");
    }
    return fail(start, "invalid literal");
  }
  if (std::memcmp(pos_, word.data(), word.size()) != 0) return fail(start, "invalid literal");
  pos_ += word.size();
  token_ = start;
  return true;
}

bool Reader::skip_value() {
  // One flag per open container skipped: true for an object.
  bool is_object[kMaxDepth + 1];
  int level = 0;
  bool first = false;
  for (;;) {
    // Here a value is due.
    const Token token = peek();
    switch (token) {
      case Token::Object:
      case Token::Array:
        if (!(token == Token::Object ? enter_object() : enter_array())) return false;
        is_object[level++] = token == Token::Object;
        // A container just entered needs no comma before its first item.
        first = true;
        break;
      case Token::String: {
        std::string_view ignored;
        if (!read_string_view(ignored)) return false;
        break;
      }
      case Token::Number: {
        Number ignored;
        if (!read_number(ignored)) return false;
        break;
      }
      case Token::True:
      case Token::False:
      case Token::Null:
        if (!read_literal(token)) return false;
        break;
      case Token::End:
      case Token::Invalid:
        return fail_here("expected value");
    }
    // Find the next value due, closing the containers that end here.
    for (;;) {
      // At level 0 the requested value is complete, and nothing after it is read.
      if (level == 0) return true;
      if (is_object[level - 1]) {
        std::string_view name;
        const Step step = next_member(first, name);
        if (step == Step::Failed) return false;
        if (step == Step::Item) {
          // After a member name, its colon is consumed and its value is due.
          if (!member_colon()) return false;
          break;
        }
      } else {
        const Step step = next_element(first);
        if (step == Step::Failed) return false;
        if (step == Step::Item) break;
      }
      // This container ended, which completes an item of its parent, so the parent's next item
      // needs a comma.
      --level;
      first = false;
    }
  }
}

bool Reader::finish() {
  if (failed_) return false;
  skip_space();
  // For example, "1 2" fails here at column 3.
  if (pos_ != end_) return fail(offset(), "trailing characters");
  return true;
}

}  // namespace cadrel::json
