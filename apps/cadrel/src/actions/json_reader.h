// A strict pull reader over one JSON text (RFC 8259), for decoders that must
// report errors in the order of the text.
//
// The caller walks the value itself: peek at the next token, enter objects
// and arrays, read member names, strings, numbers and literals, or skip a
// value whole. Nothing is built that the caller does not ask for, so a
// decoder can refuse an unknown name before it reads what follows.
//
// Failure: the first error is kept with its byte offset and every later call
// answers false; error_text() adds its line and column. Objects and arrays
// nest at most kMaxDepth levels. Strings must be valid UTF-8 without raw
// control characters; \u escapes must pair their surrogates. Numbers follow
// the JSON grammar exactly (no leading zeros, no "+", no bare ".").
//
// Views the reader hands out point into the text or into its own scratch
// buffer and stay valid until the next read. Not thread-safe; cheap to make.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace cadrel::json {

inline constexpr int kMaxDepth = 127;

enum class Token : std::uint8_t { Object, Array, String, Number, True, False, Null, End, Invalid };

struct Number {
  enum class Kind : std::uint8_t {
    Unsigned,  // an integer from 0 to 2^64 - 1: `magnitude`
    Negative,  // an integer from -2^63 to -1: minus `magnitude`
    Float,     // a fraction, an exponent, minus zero or an integer beyond those ranges
  };
  Kind kind = Kind::Unsigned;
  std::uint64_t magnitude = 0;
  std::string_view text;  // the literal as written
};

class Reader {
 public:
  enum class Step : std::uint8_t { Item, End, Failed };

  explicit Reader(std::string_view text);

  // Skips white space and tells what the next value is by its first byte
  // (End at the end of the text, Invalid for a byte no value begins with).
  Token peek();
  // Offset of the byte that peek() stopped at.
  std::size_t offset() const { return static_cast<std::size_t>(pos_ - begin_); }
  // Offset where the last member name, closing bracket or value read began.
  std::size_t token_offset() const { return token_; }

  // Consume "{" or "[" (the next token must be one); fail beyond kMaxDepth.
  bool enter_object();
  bool enter_array();

  // Inside an object: Item with the next member's name (the cursor then sits
  // before its ":"), or End after consuming "}". `first` is true for the
  // first call after enter_object() and is cleared by it.
  Step next_member(bool& first, std::string_view& name);
  // Consumes the ":" after a member name.
  bool member_colon();
  // Inside an array: Item when a value follows, or End after consuming "]".
  Step next_element(bool& first);
  // The container was read to its last expected item: consume "}" or "]".
  bool close_object();
  bool close_array();

  bool read_string(std::string& out);
  bool read_string_view(std::string_view& out);
  bool read_number(Number& out);
  // Consumes true, false or null; `token` is what peek() answered.
  bool read_literal(Token token);
  bool skip_value();
  // Only white space may remain.
  bool finish();

  // Records an error at `offset` unless one is recorded; answers false.
  bool fail(std::size_t offset, std::string message);
  // Fails at the cursor with the syntax error for the token there
  // ("unexpected end of input" or `message`).
  bool fail_here(std::string_view message);

  bool failed() const { return failed_; }
  const std::string& error_message() const { return error_message_; }
  std::size_t error_offset() const { return error_offset_; }
  // 1-based line, and 1-based column in characters, of the error.
  std::size_t error_line() const;
  std::size_t error_column() const;

 private:
  void skip_space();
  bool scan_string(std::string& buffer, std::string_view& out);
  bool read_escape(std::string& buffer);
  bool read_hex4(std::uint32_t& out);

  const char* begin_;
  const char* pos_;
  const char* end_;
  std::size_t token_ = 0;
  int depth_ = 0;
  bool failed_ = false;
  std::string scratch_;
  std::string error_message_;
  std::size_t error_offset_ = 0;
};

}  // namespace cadrel::json
