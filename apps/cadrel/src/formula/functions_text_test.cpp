/*
 * Checks the text functions by evaluating whole formulas in small sheets and comparing each
 * result's General display with the expected text. Most tests hand lists of cases to expect_cases,
 * where each case is a formula plus any cells it reads. A cell such as A9 that the case leaves out
 * has no input. One test instead builds a sheet of TEXT calls and reads the values straight from
 * one recalculation, to check the shared pattern cache. The last test calls proper_case directly.
 */
#include <gtest/gtest.h>

#include <string>

#include "formula/functions_test_fixture.h"
#include "formula/functions_text.h"
#include "formula/recalculate.h"
#include "formula/text_limit.h"

namespace cadrel {
namespace {

using testing::Cells;
using testing::display_in_sheet;
using testing::expect_cases;

// Non-ASCII letters count as one character each and are case-mapped in full; non-text arguments
// are read as their text.
TEST(TextFunctions, LengthsAndCase) {
  expect_cases({
      {{}, "=LEN(\"héllo\")", "5"},
      {{}, "=LEN()", "0"},
      {{}, "=LEN(1/0)", "7"},  // an error is measured by its name
      {{}, "=LEN(TRUE)", "4"},
      {{}, "=UPPER(1/0)", "#DIV/0!"},
      {{}, "=UPPER(12)", "12"},
      {{}, "=UPPER(\"straße\")", "STRASSE"},
      {{}, "=LOWER(\"ÀÉÎ\")", "àéî"},
      {{}, "=UPPER()", "#ERROR!"},
      {{}, "=TRIM(\"  a  b  \")", "a  b"},  // inner runs of spaces stay
      {{}, "=PROPER(\"hello WORLD\")", "Hello World"},
      {{}, "=PROPER(\"2nd o'neil-smith\")", "2Nd O'Neil-Smith"},
      {{}, "=PROPER(\"élan ÉTÉ\")", "Élan Été"},
  });
}

// Counts past either end are capped and starts are clamped rather than refused; only a missing
// required argument gives #ERROR!.
TEST(TextFunctions, CuttingByCharacters) {
  expect_cases({
      {{}, "=LEFT(\"abc\")", "a"},
      {{}, "=LEFT(\"abc\",-1)", ""},
      {{}, "=LEFT(\"abc\",\"x\")", "a"},
      {{}, "=RIGHT(\"abc\",5)", "abc"},
      {{}, "=LEFT(1/0,2)", "#D"},
      {{}, "=RIGHT(\"añb\",2)", "ñb"},
      {{}, "=MID(\"abcdef\",2,3)", "bcd"},
      {{}, "=MID(\"abc\",0,2)", "ab"},
      {{}, "=MID(\"abc\",5,1)", "c"},  // a start past the end lands on the last character
      {{}, "=MID(\"abc\",2)", "#ERROR!"},
      {{}, "=MID(\"\",1,1)", ""},
      {{}, "=MID(\"日本語テキスト\",3,2)", "語テ"},
      {{}, "=REPLACE(\"abcdef\",2,3,\"X\")", "aXef"},
      {{}, "=REPLACE(\"abc\",1,0,\"X\")", "Xabc"},
      {{}, "=REPLACE(\"abc\",10,0,\"X\")", "abXc"},
      {{}, "=REPLACE(\"abc\",2,-5,\"X\")", "aXbc"},
  });
}

// FIND with an empty needle returns the start itself while the start is at most one past the
// length. A start or instance without a number falls back to its default.
TEST(TextFunctions, SearchingAndSubstituting) {
  expect_cases({
      {{}, "=FIND(\"b\",\"abcb\")", "2"},
      {{}, "=FIND(\"b\",\"abcb\",3)", "4"},
      {{}, "=FIND(\"B\",\"abc\")", "#VALUE!"},
      {{}, "=SEARCH(\"B\",\"abc\")", "2"},
      {{}, "=FIND(\"a\",\"abc\",0)", "1"},
      {{}, "=FIND(\"\",\"abc\")", "1"},
      {{}, "=FIND(\"\",\"abc\",4)", "4"},
      {{}, "=FIND(\"\",\"abc\",5)", "#VALUE!"},
      {{}, "=FIND(\"ü\",\"äöü\")", "3"},
      {{}, "=FIND(\"c\",\"abc\",\"x\")", "3"},
      {{}, "=SUBSTITUTE(\"aaaa\",\"aa\",\"b\")", "bb"},
      {{}, "=SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)", "a-b+c"},
      {{}, "=SUBSTITUTE(\"abc\",\"x\",\"y\",0)", "abc"},
      {{}, "=SUBSTITUTE(\"abc\",\"\",\"y\")", "abc"},
      {{}, "=SUBSTITUTE(\"a-b\",\"-\",\"+\",5)", "a-b"},
      {{}, "=SUBSTITUTE(\"a-b\",\"-\",\"+\",\"x\")", "a+b"},
      {{}, "=EXACT(\"a\",\"A\")", "FALSE"},
      {{}, "=EXACT(1,\"1\")", "TRUE"},
  });
}

TEST(TextFunctions, JoiningAndRepeating) {
  // B1 holds a number, so CONCAT over the row shows it as text. The whole-column cases join their
  // blank cells as runs.
  const Cells row = {{"A1", "x"}, {"B1", "2"}};
  expect_cases({
      {{}, "=CONCAT(\"a\",1,TRUE)", "a1TRUE"},
      {row, "=CONCAT(A1:B1)", "x2"},
      {{}, "=CONCAT(\"a\",1/0)", "#DIV/0!"},
      {{}, "=CONCATENATE()", ""},
      {{}, "=REPT(\"ab\",3)", "ababab"},
      {{}, "=REPT(\"a\")", ""},
      {{}, "=LEN(REPT(\"a\",20000))", "10000"},
      {{}, "=TEXTJOIN(\"-\",TRUE,\"a\",A9,\"b\")", "a-b"},
      {{}, "=TEXTJOIN(\"-\",FALSE,\"a\",A9,\"b\")", "a--b"},
      {{}, "=TEXTJOIN(\"-\",TRUE,\"a\",\"\")", "a-"},
      {{{"A2", "x"}, {"A4", "y"}}, "=TEXTJOIN(\",\",FALSE,A1:A5)", ",x,,y,"},
      {{{"A2", "x"}, {"A4", "y"}}, "=TEXTJOIN(\",\",TRUE,A1:A1048576)", "x,y"},
      {{{"A2", "x"}}, "=TEXTJOIN(\"\",FALSE,A1:A1048576)", "x"},
      {{}, "=TEXTJOIN(\"-\",TRUE)", "#ERROR!"},
      {{{"A2", "=1/0"}}, "=TEXTJOIN(\"-\",TRUE,\"a\",A1:A3)", "#DIV/0!"},
  });
}

// A number turned into text is the text General shows: fifteen significant
// digits at most, so joins and lengths carry no floating-point noise.
TEST(TextFunctions, NumbersBecomeTheTextTheyShow) {
  // A8's digits past the fifteenth come back as zeros, and the tiny values show as 0 or -0.
  const Cells typed = {{"A1", "12345678.9"}, {"A2", "1234567.89"}, {"A3", "123456789.123"}, {"A4", "6.02e23"},
                       {"A5", "-12345678.9"}, {"A6", "1e15"}, {"A7", "0.00000000001"}, {"A8", "123456789012345678"}};
  expect_cases({
      {typed, "=\"x\"&A1", "x12345678.9"},
      {typed, "=LEN(A1)", "10"},
      {typed, "=\"x\"&A2", "x1234567.89"},
      {typed, "=\"x\"&A3", "x123456789.123"},
      {typed, "=\"x\"&A4", "x602000000000000000000000"},
      {typed, "=\"x\"&A5", "x-12345678.9"},
      {typed, "=\"x\"&A6", "x1000000000000000"},
      {typed, "=\"x\"&A7", "x0"},
      {typed, "=\"x\"&A8", "x123456789012346000"},
      {typed, "=\"x\"&12345678.9", "x12345678.9"},
      {typed, "=\"x\"&(0.1+0.2)", "x0.3"},
      {typed, "=\"x\"&2/3", "x0.6666666667"},
      {typed, "=\"x\"&1E20", "x100000000000000000000"},
      {typed, "=\"x\"&-1E-11", "x-0"},
      {typed, "=CONCAT(A1,\"|\",A2)", "12345678.9|1234567.89"},
      {typed, "=TEXTJOIN(\";\",TRUE,A1:A3)", "12345678.9;1234567.89;123456789.123"},
      {typed, "=LEN(A4)", "24"},
      {typed, "=EXACT(A1,\"12345678.9\")", "TRUE"},
  });
}

// Texts taken over from cells and nested calls, ASCII or not, empty or
// missing, and literal arguments read in place: the same text as the full
// case mapping and a fresh copy give.
TEST(TextFunctions, CellTextsAndLiteralsInPlace) {
  // The cells mix pure ASCII, partly and fully non-ASCII texts, so both the byte loop and the full
  // mapping run. C1 supplies the TEXT pattern through a formula.
  const Cells cells = {{"A1", "straße"}, {"A2", "ßtraße"}, {"A3", "日本語"}, {"A4", "ÀbC"}, {"A5", "item7"},
                       {"A6", "ñandú"}, {"B1", "1.5"}, {"B2", "-0.25"}, {"C1", "=\"0.00\""}};
  // The limit cases add 30000 + 2767 + 1 = 32768 characters, which passes though é makes it 32769
  // bytes. One more d makes 32769 characters and gives #VALUE!.
  expect_cases({
      {cells, "=UPPER(LEFT(A1,3))", "STR"},
      {cells, "=UPPER(LEFT(A2,3))", "SSTR"},
      {cells, "=UPPER(A1)", "STRASSE"},
      {cells, "=LOWER(A4)", "àbc"},
      {cells, "=UPPER(A4)", "ÀBC"},
      {cells, "=UPPER(\"ǆemal\")", "ǄEMAL"},
      {cells, "=LOWER(\"İ\")", "i̇"},
      {cells, "=UPPER(\"i\")", "I"},
      {cells, "=UPPER(A9)", ""},
      {cells, "=LOWER(\"\")", ""},
      {cells, "=LOWER(TRUE)", "true"},
      {cells, "=UPPER(\"a1-z~\")", "A1-Z~"},
      {cells, "=LOWER(\"A@[Z`\")", "a@[z`"},
      {cells, "=LEFT(A3,2)", "日本"},
      {cells, "=LEFT(A3,9)", "日本語"},
      {cells, "=LEFT(A9,2)", ""},
      {cells, "=LEFT(A5,0)", ""},
      {cells, "=LEFT(B1,2)", "1."},
      {cells, "=LEFT(LEFT(A6,3),2)", "ña"},
      {cells, "=CONCATENATE(UPPER(LEFT(A6,3)),\"-\",TEXT(B1,\"0.00\"))", "ÑAN-1.50"},
      {cells, "=CONCATENATE(UPPER(LEFT(A5,3)),\"-\",TEXT(B2,\"0.00\"))", "ITE--0.25"},
      {cells, "=CONCATENATE(\"\",\"\")", ""},
      {cells, "=CONCATENATE(\"é\",A9,\"x\",A3)", "éx日本語"},
      {cells, "=CONCATENATE(\"a\",1/0,\"b\")", "#DIV/0!"},
      {cells, "=LEN(CONCATENATE(REPT(\"a\",10000),REPT(\"b\",10000),REPT(\"c\",10000),\"dddddddddddddddd\"))",
       "30016"},
      // At the limit in characters, one byte past it: a literal counts by characters.
      {cells, "=LEN(CONCATENATE(REPT(\"a\",10000),REPT(\"b\",10000),REPT(\"c\",10000),REPT(\"d\",2767),\"é\"))",
       "32768"},
      {cells, "=CONCATENATE(REPT(\"a\",10000),REPT(\"b\",10000),REPT(\"c\",10000),REPT(\"d\",2768),\"é\")",
       "#VALUE!"},
      {cells, "=TEXT(B1,C1)", "1.50"},
  });
}

// No text a formula produces may pass the limit: the result is #VALUE!.
TEST(TextFunctions, LongResultsAreRefused) {
  const std::string chunk = std::string(10000, 'x');
  // A1 holds 10000 characters: three copies fit and four pass the limit. Four values joined by A1
  // give 4 + 3 × 10000 = 30004 characters, and five pass. UPPER doubling each ß to 20000 still
  // fits.
  const Cells big = {{"A1", chunk.c_str()}};
  expect_cases({
      {{}, "=LEN(REPT(\"abcd\",8192))", "32768"},
      {{}, "=REPT(\"abcd\",8193)", "#VALUE!"},
      {big, "=LEN(CONCAT(A1,A1,A1))", "30000"},
      {big, "=CONCAT(A1,A1,A1,A1)", "#VALUE!"},
      {big, "=CONCAT(A1,A1,A1,A1,1/0)", "#DIV/0!"},  // a later error still wins
      {big, "=SUBSTITUTE(A1,\"x\",\"xxxx\")", "#VALUE!"},
      {big, "=LEN(TEXTJOIN(A1,FALSE,1,2,3,4))", "30004"},
      {big, "=IFERROR(TEXTJOIN(A1,FALSE,1,2,3,4,5),\"refused\")", "refused"},
      {{}, "=TEXTJOIN(\",\",FALSE,A1:A1048576)", "#VALUE!"},
      {big, "=REPLACE(A1,1,0,REPT(A1,3))", "#VALUE!"},
      {{}, "=LEN(REPT(\"é\",10000)&REPT(\"é\",10000))", "20000"},
      {{}, "=LEN(UPPER(REPT(\"ß\",10000)))", "20000"},
  });
}

// CHAR(65.9) shows the code cut to a whole number, and CHAR of a negative code gives NUL, which
// CODE reads back as 0.
TEST(TextFunctions, Conversions) {
  expect_cases({
      {{}, "=VALUE(\"12%\")", "0.12"},
      {{}, "=VALUE(\"1,5\")", "15"},
      {{}, "=VALUE(\"$1,234.50\")", "1234.5"},
      {{}, "=VALUE(\" 12 % \")", "0.12"},
      {{}, "=VALUE(\"(5)\")", "#VALUE!"},
      {{}, "=VALUE(\"1e3\")", "1000"},
      {{}, "=VALUE(\"abc\")", "#VALUE!"},
      {{}, "=VALUE(\" \")", "#VALUE!"},
      {{}, "=CHAR(65)", "A"},
      {{}, "=CHAR(65.9)", "A"},
      {{}, "=CHAR(55296)", "#VALUE!"},
      {{}, "=CHAR(1114112)", "#VALUE!"},
      {{}, "=CHAR(233)", "é"},
      {{}, "=LEN(CHAR(-1))", "1"},
      {{}, "=CODE(CHAR(-1))", "0"},
      {{}, "=CODE(\"A\")", "65"},
      {{}, "=CODE(\"€uro\")", "8364"},
      {{}, "=CODE(\"\")", "#VALUE!"},
      {{}, "=CODE(1/0)", "35"},
  });
}

// Date patterns read 45356.75 as 5 March 2024 at 18:00: the whole part is the day and the fraction
// the time of day.
TEST(TextFunctions, TextPatterns) {
  expect_cases({
      {{}, "=TEXT(0.5,\"0%\")", "50%"},
      {{}, "=TEXT(1234.567,\"#,##0.00\")", "1,234.57"},
      {{}, "=TEXT(1234.567,\"0.0\")", "1234.6"},
      {{}, "=TEXT(2.5,\"0\")", "2"},
      {{}, "=TEXT(-0.4,\"0\")", "-0"},
      {{}, "=TEXT(5,\"$0.00\")", "$5.00"},
      {{}, "=TEXT(-5,\"$0\")", "$-5"},
      {{}, "=TEXT(\"abc\",\"0.00\")", "abc"},
      {{}, "=TEXT(TRUE,\"0\")", "1"},
      {{}, "=TEXT(A9,\"0.0\")", "0.0"},
      {{}, "=TEXT(1/0,\"0\")", "#DIV/0!"},
      {{}, "=TEXT(5,1/0)", "#4iv/0!"},  // the format's error is read as its text
      {{}, "=TEXT(45356.75,\"yyyy-mm-dd\")", "2024-03-05"},
      {{}, "=TEXT(45356.75,\"dd mmm yy\")", "05 Mar 24"},
      {{}, "=TEXT(45356.75,\"mmmm d, yyyy\")", "March 5, 2024"},
      {{}, "=TEXT(45356.75,\"hh:mm\")", "18:00"},
      {{}, "=TEXT(45356.75,\"h:mm AM/PM\")", "6:00 PM"},
      {{}, "=TEXT(45356.75,\"m/d\")", "3/5"},
      {{}, "=TEXT(\"45356\",\"yyyy\")", "2024"},
      {{}, "=TEXT(5)", "#ERROR!"},
  });
}

// One recalculation reads each TEXT's own pattern, whatever the call before
// it read: alike, different, or the same letters in another case.
TEST(TextFunctions, EachCallReadsItsOwnPattern) {
  // Each row of column 0 holds one TEXT call, all in one recalculation with one shared cache.
  // Repeated, changed and case-changed patterns check that a cached pattern is reused only for
  // identical text.
  CellInputMap in;
  const char* const patterns[][2] = {{"0.00", "2.50"}, {"0.00", "2.50"}, {"0%", "250%"}, {"0.00", "2.50"},
                                     {"$0", "$2"},     {"yyyy", "1900"}, {"YYYY", "1900"}, {"0.0", "2.5"}};
  for (std::uint32_t r = 0; r < std::size(patterns); ++r) {
    in.insert_or_assign(CellAddress{0, r}, std::string("=TEXT(2.5,\"") + patterns[r][0] + "\")");
  }
  // The values are compared directly rather than through the display, since each result is a text.
  const CellValueMap out = recalculate_cells(in);
  for (std::uint32_t r = 0; r < std::size(patterns); ++r) {
    EXPECT_EQ(out.value_at(CellAddress{0, r}), CellValue(std::string(patterns[r][1]))) << patterns[r][0];
  }
}

// ß at a word start upper-cases to two letters, and the digit before "rd" starts a new word.
TEST(ProperCase, WordsRestartAfterEveryNonLetter) {
  EXPECT_EQ(proper_case("o'NEIL 3rd"), "O'Neil 3Rd");
  EXPECT_EQ(proper_case(""), "");
  EXPECT_EQ(proper_case("ßa"), "SSa");
}

}  // namespace
}  // namespace cadrel
