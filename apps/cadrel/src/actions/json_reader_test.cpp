/*
 * Tests the JSON pull reader. Valid documents must skip to the end, and each syntax error must
 * give its message, line and column. Nesting must stop at the depth limit without recursion, and
 * numbers must be classified by kind. Escapes must decode with NUL kept, the word-at-a-time string
 * scan must catch special bytes at any offset, members must read in order, and the first error
 * must be kept.
 */
#include "actions/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace cadrel::json {
namespace {

struct SkipResult {
  bool ok;
  std::string message;
  std::size_t line;
  std::size_t column;
};

// Line and column are read only on failure; a success reports zeros.
SkipResult skip_all(std::string_view text) {
  Reader r(text);
  const bool ok = r.skip_value() && r.finish();
  if (ok) return {true, "", 0, 0};
  return {false, r.error_message(), r.error_line(), r.error_column()};
}

TEST(JsonReader, AcceptsValidDocuments) {
  const char* rows[] = {
      "0", "-1", "1.5e-3", "1E+2", "true", " null ", "\"\"", "[]", "{}", "[1,[2,[3]],{\"a\":{}}]",
      "\"\\u00e9\\ud83d\\ude00\\/\\b\\f\\n\\r\\t\\\\\\\"\"", "\"\xC3\xA9\xE2\x9C\x93\xF0\x9F\x98\x80\"",
      "\t\r\n{ \"a\" : [ 1 , 2 ] }\n",
  };
  // Each row must be skipped as one value with only white space after it.
  for (const char* text : rows) EXPECT_TRUE(skip_all(text).ok) << text;
}

TEST(JsonReader, SyntaxErrorsWithPositions) {
  struct Row {
    const char* text;
    const char* message;
    std::size_t line;
    std::size_t column;
  };
  // Columns are 1-based. For example, "[1 2]" fails at the '2', offset 3, which is column 4, and
  // "tru" fails at the end of the text, column 4.
  const Row rows[] = {
      {"", "unexpected end of input", 1, 1},
      {"[1,]", "trailing comma", 1, 4},
      {"{\"a\":1,}", "trailing comma", 1, 8},
      {"[1 2]", "expected `,` or `]`", 1, 4},
      {"{\"a\" 1}", "expected `:`", 1, 6},
      {"{1:2}", "key must be a string", 1, 2},
      {"{\"a\":1 \"b\":2}", "expected `,` or `}`", 1, 8},
      {"[", "unexpected end of input", 1, 2},
      {"01", "invalid number", 1, 1},
      {"-", "invalid number", 1, 1},
      {"1.", "invalid number", 1, 1},
      {"1e+", "invalid number", 1, 1},
      {".5", "expected value", 1, 1},
      {"+1", "expected value", 1, 1},
      {"tru", "unexpected end of input", 1, 4},
      {"nul1", "invalid literal", 1, 1},
      {"\"abc", "unexpected end of input in a string", 1, 5},
      {"\"a\\x\"", "invalid escape", 1, 3},
      {"\"\\u12G4\"", "invalid \\u escape", 1, 6},
      {"\"\\ud800\"", "lone leading surrogate in \\u escape", 1, 2},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in \\u escape", 1, 2},
      {"\"\\udc00\"", "lone trailing surrogate in \\u escape", 1, 2},
      {"\"a\tb\"", "control character in a string", 1, 3},
      {"\"\xC3\"", "invalid UTF-8 in a string", 1, 2},
      {"\"\xED\xA0\x80\"", "invalid UTF-8 in a string", 1, 2},  // an encoded surrogate
      {"\"\xC0\xAF\"", "invalid UTF-8 in a string", 1, 2},      // an overlong form
      {"\xEF\xBB\xBF{}", "expected value", 1, 1},                // a byte order mark
      {"1 2", "trailing characters", 1, 3},
      // Lines count line feeds; columns count characters, not bytes.
      {"[\n\"\xC3\xA9\xC3\xA9\", x]", "expected value", 2, 7},
      {"{\n\n  \"a\": ]", "expected value", 3, 8},
  };
  for (const Row& row : rows) {
    const SkipResult result = skip_all(row.text);
    ASSERT_FALSE(result.ok) << row.text;
    EXPECT_EQ(result.message, row.message) << row.text;
    EXPECT_EQ(result.line, row.line) << row.text;
    EXPECT_EQ(result.column, row.column) << row.text;
  }
}

TEST(JsonReader, NestingStopsAtTheLimit) {
  const auto nested = [](int depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  // 127 nested arrays pass. The 128th '[' is at offset 127, which is column 128.
  EXPECT_TRUE(skip_all(nested(kMaxDepth)).ok);
  const SkipResult deep = skip_all(nested(kMaxDepth + 1));
  EXPECT_EQ(deep.message, "recursion limit exceeded");
  EXPECT_EQ(deep.column, static_cast<std::size_t>(kMaxDepth + 1));
  // Far deeper input fails the same way, without recursion in the reader.
  EXPECT_EQ(skip_all(std::string(100000, '[')).message, "recursion limit exceeded");
  // 200 brackets followed by an open object still fail at the limit before the object is reached.
  EXPECT_EQ(skip_all(std::string(200, '[') + "{\"a\":").message, "recursion limit exceeded");
}

TEST(JsonReader, NumbersAreClassified) {
  struct Row {
    const char* text;
    Number::Kind kind;
    std::uint64_t magnitude;
  };
  // The magnitude is compared only for integer kinds. "-9223372036854775808" is the lowest
  // Negative value, and one less becomes Float.
  const Row rows[] = {
      {"0", Number::Kind::Unsigned, 0},
      {"4294967296", Number::Kind::Unsigned, 4294967296ull},
      {"18446744073709551615", Number::Kind::Unsigned, 18446744073709551615ull},
      {"18446744073709551616", Number::Kind::Float, 0},  // beyond 64 bits
      {"-1", Number::Kind::Negative, 1},
      {"-9223372036854775808", Number::Kind::Negative, 9223372036854775808ull},
      {"-9223372036854775809", Number::Kind::Float, 0},  // below the signed range
      {"-0", Number::Kind::Float, 0},                    // minus zero
      {"1.0", Number::Kind::Float, 0},
      {"1e0", Number::Kind::Float, 0},
  };
  for (const Row& row : rows) {
    Reader r(row.text);
    Number n;
    ASSERT_TRUE(r.read_number(n)) << row.text;
    EXPECT_EQ(n.kind, row.kind) << row.text;
    EXPECT_EQ(n.text, row.text);
    if (row.kind != Number::Kind::Float) {
      EXPECT_EQ(n.magnitude, row.magnitude) << row.text;
    }
  }
}

TEST(JsonReader, StringsDecodeEscapesAndKeepNul) {
  Reader r("\"a\\u0000b\\ud83d\\ude00\\u00e9\\n\"");
  std::string out;
  ASSERT_TRUE(r.read_string(out));
  EXPECT_EQ(out, std::string("a\0b\xF0\x9F\x98\x80\xC3\xA9\n", 10));
}

// Long plain runs are scanned a word at a time: every special byte must be
// seen at every position in and around a word.
TEST(JsonReader, SpecialBytesAtEveryOffset) {
  // Offsets 0 to 23 place the special byte in each lane of the first three eight-byte words after
  // the opening quote.
  for (std::size_t at = 0; at < 24; ++at) {
    const std::string before(at, 'a');
    const std::string after(13, 'b');
    {
      const std::string text = "\"" + before + "\\n" + after + "\"";
      Reader r(text);
      std::string out;
      ASSERT_TRUE(r.read_string(out)) << at;
      EXPECT_EQ(out, before + "\n" + after);
    }
    {
      const std::string text = "\"" + before + "\xC3\xA9" + after + "\"";
      Reader r(text);
      std::string out;
      ASSERT_TRUE(r.read_string(out)) << at;
      EXPECT_EQ(out, before + "\xC3\xA9" + after);
    }
    {
      // The closing quote ends the string early, and the bytes after it are not read.
      const std::string text = "\"" + before + "\"" + after;
      Reader r(text);
      std::string out;
      ASSERT_TRUE(r.read_string(out)) << at;
      EXPECT_EQ(out, before);
    }
    for (const char* bad : {"\x01", "\x1f", "\xFF", "\xC3"}) {
      const std::string text = "\"" + before + bad + after + "\"";
      Reader r(text);
      std::string out;
      EXPECT_FALSE(r.read_string(out)) << at;
      // The bad byte lies at offset at + 1 because of the opening quote. A lone lead byte followed
      // by 'b' is invalid UTF-8.
      EXPECT_EQ(r.error_offset(), at + 1) << at;
    }
  }
}

TEST(JsonReader, MembersAndElementsInOrder) {
  Reader r("{\"a\":[1,2],\"b\\u0021\":null}");
  ASSERT_TRUE(r.enter_object());
  bool first = true;
  std::string_view name;
  ASSERT_EQ(r.next_member(first, name), Reader::Step::Item);
  EXPECT_EQ(name, "a");
  // Offset 1 is the opening quote of the name "a".
  EXPECT_EQ(r.token_offset(), 1u);
  ASSERT_TRUE(r.member_colon());
  ASSERT_TRUE(r.skip_value());
  ASSERT_EQ(r.next_member(first, name), Reader::Step::Item);
  // The escape in the name is decoded, giving "b!".
  EXPECT_EQ(name, "b!");
  ASSERT_TRUE(r.member_colon());
  ASSERT_EQ(r.peek(), Token::Null);
  ASSERT_TRUE(r.read_literal(Token::Null));
  ASSERT_EQ(r.next_member(first, name), Reader::Step::End);
  EXPECT_TRUE(r.finish());
}

TEST(JsonReader, FirstErrorIsKept) {
  Reader r("x");
  EXPECT_FALSE(r.fail(0, "first"));
  EXPECT_FALSE(r.fail(0, "second"));
  // With an error recorded, skip_value refuses at once and leaves "first" in place.
  EXPECT_FALSE(r.skip_value());
  EXPECT_EQ(r.error_message(), "first");
}

}  // namespace
}  // namespace cadrel::json
