// The text group: measuring, cutting, joining, searching, replacing and
// converting texts. Lengths and positions count characters, not bytes.
#include "formula/functions_text.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <cstdint>
#include <limits>

#include "formula/function_api.h"
#include "formula/function_helpers.h"
#include "formula/text_limit.h"
#include "formula/text_pattern.h"
#include "model/decimal_number.h"
#include "model/unicode.h"

namespace cadrel {
namespace {

// Counts characters, not bytes, so "héllo" measures 5 although é takes two bytes in UTF-8.
std::uint64_t char_length(std::string_view text) { return utf8_char_count(text); }

// The characters [from, from + count) of `text`, cut to its end.
std::string_view char_slice(std::string_view text, std::uint64_t from, std::uint64_t count) {
  // The start is turned into a byte offset first. The count is then measured inside the remaining
  // text, so both ends fall on whole UTF-8 sequences.
  const std::size_t begin = utf8_offset_of_char(text, from);
  const std::string_view rest = text.substr(begin);
  return rest.substr(0, utf8_offset_of_char(rest, count));
}

// A whole number from an argument's number, or `fallback` when it has none.
std::int64_t whole_or(const std::optional<double>& n, std::int64_t fallback) {
  // The fallback applies only when there is no number; a zero or negative number is kept as it is.
  return n ? whole_number(*n) : fallback;
}

CellValue fn_len(const FunctionArgs& args) {
  // With no argument LEN measures an empty text and gives 0. An error argument is read as its
  // text, so LEN(1/0) gives 7.
  return count_to_number(char_length(optional_arg_text(args, 0)));
}

// Used by TRIM and PROPER. An error argument comes back unchanged, while numbers and booleans are
// turned into text before kMap sees them.
template <std::string (*kMap)(std::string_view)>
CellValue fn_mapped(const FunctionArgs& args) {
  if (args.empty()) return ErrorValue::Error;
  const CellValue value = args.eval(0);
  if (const ErrorValue* e = std::get_if<ErrorValue>(&value)) return *e;
  return text_result(kMap(value_to_text(value)));
}

// The cast keeps bytes from 0x80 up from reading as negative chars; any such byte belongs to a
// multi-byte UTF-8 sequence.
bool is_ascii_text(std::string_view text) {
  for (const char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  }
  return true;
}

// UPPER and LOWER. An ASCII text is mapped in place, byte for byte as the
// full case mapping maps it; any other goes through the full mapping.
template <bool kUpper>
CellValue fn_case(const FunctionArgs& args) {
  if (args.empty()) return ErrorValue::Error;
  // Not const, so it can be moved into owned_text, and the loop below then edits the string
  // itself.
  CellValue value = args.eval(0);
  if (const ErrorValue* e = std::get_if<ErrorValue>(&value)) return *e;
  std::string text = owned_text(std::move(value));
  // One character can map to several, as ß upper-cases to SS, so any non-ASCII text needs the full
  // mapping rather than the byte loop.
  if (!is_ascii_text(text)) return text_result(kUpper ? to_upper(text) : to_lower(text));
  for (char& c : text) {
    // ASCII letter cases differ only in bit 0x20, so flipping it maps 'a' (0x61) to 'A' (0x41).
    // The range test leaves digits and neighbours such as '@', '[' and '`' untouched.
    if (kUpper ? (c >= 'a' && c <= 'z') : (c >= 'A' && c <= 'Z')) c = static_cast<char>(c ^ 0x20);
  }
  return text_result(std::move(text));
}

// Copies the trimmed view, because fn_mapped expects an owned string; inner runs of spaces stay.
std::string trim_text(std::string_view text) { return std::string(trim_white_space(text)); }

// LEFT and RIGHT: one argument takes 1 character; a count without a number 1.
std::uint64_t side_count(const FunctionArgs& args, std::uint64_t length) {
  // With no count argument the result is 1, or 0 for an empty text.
  if (args.size() < 2) return std::min<std::uint64_t>(1, length);
  // A negative count becomes 0 before the unsigned cast, so LEFT("abc",-1) gives an empty text
  // rather than a huge count. The min then caps the count at the length.
  const std::int64_t count = whole_or(arg_number(args, 1), 1);
  return std::min<std::uint64_t>(static_cast<std::uint64_t>(std::max<std::int64_t>(count, 0)), length);
}

CellValue fn_left(const FunctionArgs& args) {
  if (args.empty()) return ErrorValue::Error;
  // The text is cut in place: the characters past the count go.
  std::string text = owned_text(args.eval(0));
  const std::uint64_t count = side_count(args, char_length(text));
  // The resize cuts at a character boundary. An error value reaches this point as its text, so
  // LEFT(1/0,2) gives "#D".
  text.resize(utf8_offset_of_char(text, count));
  return text;
}

CellValue fn_right(const FunctionArgs& args) {
  if (args.empty()) return ErrorValue::Error;
  const std::string text = arg_text(args, 0);
  const std::uint64_t length = char_length(text);
  const std::uint64_t count = side_count(args, length);
  // side_count never returns more than length, so the start cannot wrap below zero. For
  // RIGHT("añb",2) the slice starts at character 1 and gives "ñb".
  return std::string(char_slice(text, length - count, count));
}

// MID and REPLACE: the characters skipped before the start. A start below 1
// (or without a number) is 1; a start past the end lands on the last character.
std::uint64_t skipped_before_start(const std::optional<double>& start, std::uint64_t length) {
  // A missing start, a NaN (which fails the comparison) or anything below 1 stays at 1, so nothing
  // is skipped.
  std::int64_t s = 1;
  if (start && *start >= 1) s = std::max<std::int64_t>(whole_number(*start), 1);
  const auto bounded = std::min<std::uint64_t>(static_cast<std::uint64_t>(s), length);
  // With start 5 on "abc", bounded is 3 and 2 characters are skipped, landing on "c". An empty
  // text bounds to 0, and the test keeps the subtraction from wrapping.
  return bounded == 0 ? 0 : bounded - 1;
}

std::uint64_t span_count(const std::optional<double>& count, std::uint64_t length) {
  // A missing or negative count takes nothing. A count above the length is capped, so no offset is
  // asked for beyond the text.
  const std::int64_t c = std::max<std::int64_t>(whole_or(count, 0), 0);
  return std::min<std::uint64_t>(static_cast<std::uint64_t>(c), length);
}

CellValue fn_mid(const FunctionArgs& args) {
  // All three arguments are required: MID with two gives #ERROR!.
  if (args.size() < 3) return ErrorValue::Error;
  const std::string text = arg_text(args, 0);
  // A start or count that is not a number is no error here; it falls back through
  // skipped_before_start and span_count.
  const std::optional<double> start = value_to_number(args.eval(1));
  const std::optional<double> count = value_to_number(args.eval(2));
  const std::uint64_t length = char_length(text);
  return std::string(char_slice(text, skipped_before_start(start, length), span_count(count, length)));
}

CellValue fn_replace(const FunctionArgs& args) {
  if (args.size() < 4) return ErrorValue::Error;
  const std::string text = arg_text(args, 0);
  const std::optional<double> start = value_to_number(args.eval(1));
  const std::optional<double> count = value_to_number(args.eval(2));
  const std::string replacement = arg_text(args, 3);
  const std::uint64_t length = char_length(text);
  const std::uint64_t skip = skipped_before_start(start, length);
  const std::uint64_t removed = span_count(count, length);
  const std::size_t head = utf8_offset_of_char(text, skip);
  // tail is searched within the text after head, so `removed` counts characters from the start.
  // REPLACE("abcdef",2,3,"X") skips 1 character and removes 3, keeping "a" and "ef" around "X".
  const std::size_t tail = head + utf8_offset_of_char(std::string_view(text).substr(head), removed);
  BoundedText out;
  out.append(std::string_view(text).substr(0, head));
  out.append(replacement);
  out.append(std::string_view(text).substr(tail));
  // If the joined parts pass the formula text limit, the result is #VALUE!.
  if (out.failed()) return ErrorValue::Value;
  return out.take();
}

CellValue fn_concat(const FunctionArgs& args) {
  BoundedText out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    // A text literal is read straight from the formula tree, without being evaluated into a value
    // first.
    if (const auto* literal = std::get_if<TextNode>(&args.node(i))) {
      out.append(args.tree().text(literal->text));
      continue;
    }
    std::optional<ErrorValue> error;
    // The walk visits each value of the argument, each cell of a range included; returning false
    // stops it at the first error.
    args.visit_values(i, [&](const CellValue& v) {
      if (const ErrorValue* e = std::get_if<ErrorValue>(&v)) {
        error = *e;
        return false;
      }
      // Texts are appended as they are and empty cells add nothing. Numbers and booleans go
      // through value_to_text, so TRUE adds "TRUE".
      if (const std::string* s = std::get_if<std::string>(&v)) {
        out.append(*s);
      } else if (!is_empty(v)) {
        out.append(value_to_text(v));
      }
      return true;
    });
    // The error returns at once, ahead of any length failure.
    if (error) return *error;
  }
  // Past the limit the walk went on: an error later in the arguments wins.
  if (out.failed()) return ErrorValue::Value;
  return out.take();
}

CellValue fn_substitute(const FunctionArgs& args) {
  if (args.size() < 3) return ErrorValue::Error;
  const std::string text = arg_text(args, 0);
  const std::string old_text = arg_text(args, 1);
  const std::string new_text = arg_text(args, 2);
  std::optional<std::int64_t> instance;
  if (args.size() >= 4) {
    // An instance that is not a number is ignored, so every match is replaced:
    // SUBSTITUTE("a-b","-","+","x") gives "a+b".
    if (std::optional<double> n = value_to_number(args.eval(3))) instance = whole_number(*n);
  }
  // An empty old text would match at every position, so the text comes back unchanged.
  if (old_text.empty()) return text;
  if (instance && *instance < 1) return text;
  BoundedText out;
  std::size_t at = 0;
  std::int64_t seen = 0;
  // Each search restarts after the end of the previous match, so matches never overlap: "aaaa"
  // with "aa" finds two and gives "bb".
  for (std::size_t found = text.find(old_text); found != std::string::npos; found = text.find(old_text, at)) {
    ++seen;
    // With no instance every match is replaced. With one, only the match whose count equals it is
    // replaced, the loop stops, and the final append copies the rest. An instance above the number
    // of matches leaves the text as it was.
    if (!instance || seen == *instance) {
      out.append(std::string_view(text).substr(at, found - at));
      out.append(new_text);
      at = found + old_text.size();
      if (instance) break;
    } else {
      // An unreplaced match is copied along with the text before it.
      out.append(std::string_view(text).substr(at, found + old_text.size() - at));
      at = found + old_text.size();
    }
  }
  out.append(std::string_view(text).substr(at));
  if (out.failed()) return ErrorValue::Value;
  return out.take();
}

// SEARCH lower-cases both texts before the plain byte search; FIND searches them as given.
template <bool kIgnoreCase>
CellValue fn_find(const FunctionArgs& args) {
  if (args.size() < 2) return ErrorValue::Error;
  std::string needle = arg_text(args, 0);
  std::string text = arg_text(args, 1);
  std::uint64_t offset = 0;
  if (args.size() >= 3) {
    if (std::optional<double> start = value_to_number(args.eval(2))) {
      // A start below 1 counts as 1, so offset is the number of characters skipped and
      // FIND("a","abc",0) searches from the first character.
      offset = static_cast<std::uint64_t>(std::max<std::int64_t>(whole_number(*start), 1)) - 1;
    }
  }
  if (kIgnoreCase) {
    needle = to_lower(needle);
    text = to_lower(text);
  }
  // offset may equal the length. An empty needle then matches at the end, so FIND("","abc",4)
  // gives 4, while a start of 5 gives #VALUE!.
  if (offset > char_length(text)) return ErrorValue::Value;
  const std::size_t from = utf8_offset_of_char(text, offset);
  const std::size_t found = text.find(needle, from);
  if (found == std::string::npos) return ErrorValue::Value;
  // The byte offset of the match is turned back into a position by counting characters from
  // `from`, then adding the skipped ones and 1. FIND("ü","äöü") gives 3, though ü starts at byte
  // offset 4.
  const std::uint64_t before = char_length(std::string_view(text).substr(from, found - from));
  return count_to_number(offset + before + 1);
}

CellValue fn_rept(const FunctionArgs& args) {
  const std::string text = optional_arg_text(args, 0);
  std::int64_t count = 0;
  // The count is clamped to 0..10000 before any product is taken, so REPT("a",20000) yields 10000
  // characters.
  if (args.size() >= 2) count = std::clamp<std::int64_t>(whole_or(arg_number(args, 1), 0), 0, 10000);
  const std::uint64_t chars = char_length(text);
  // The limit is checked in characters, before any memory is reserved.
  if (chars * static_cast<std::uint64_t>(count) > kMaxFormulaTextChars) return ErrorValue::Value;
  std::string out;
  out.reserve(text.size() * static_cast<std::size_t>(count));
  for (std::int64_t i = 0; i < count; ++i) out += text;
  return out;
}

CellValue fn_value(const FunctionArgs& args) {
  const std::string text = optional_arg_text(args, 0);
  std::string cleaned;
  for (const char c : text) {
    // Spaces, dollar signs and commas are dropped wherever they stand, so "1,5" reads as 15 and
    // "$1,234.50" as 1234.5.
    if (c != ' ' && c != '$' && c != ',') cleaned += c;
  }
  std::string_view number = cleaned;
  // Every trailing '%' is stripped, but the number is divided by 100 only once, however many there
  // were.
  const bool percent = number.ends_with('%');
  while (number.ends_with('%')) number.remove_suffix(1);
  std::optional<double> n = parse_decimal_number(number);
  if (!n) return ErrorValue::Value;
  return percent ? *n / 100 : *n;
}

CellValue fn_exact(const FunctionArgs& args) {
  if (args.size() < 2) return ErrorValue::Error;
  const std::string a = arg_text(args, 0);
  const std::string b = arg_text(args, 1);
  // Both sides are compared as texts, byte for byte, so EXACT(1,"1") is TRUE and case matters.
  return a == b;
}

// Four bytes hold any code point in UTF-8. The macro does not check the value, and fn_char passes
// it only scalar values.
std::string code_point_text(UChar32 c) {
  char buf[4];
  std::int32_t length = 0;
  U8_APPEND_UNSAFE(buf, length, c);
  return std::string(buf, static_cast<std::size_t>(length));
}

CellValue fn_char(const FunctionArgs& args) {
  const std::optional<double> n = arg_number(args, 0);
  // A missing or non-number argument, or a code outside 0..4294967295, gives a one-character text
  // holding NUL, not an error. LEN(CHAR(-1)) is therefore 1.
  if (!n) return std::string(1, '\0');
  const std::int64_t code = whole_number(*n);
  if (code < 0 || code > 4294967295) return std::string(1, '\0');
  // Surrogates D800..DFFF and codes past 10FFFF are not Unicode scalar values and give #VALUE!.
  if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return ErrorValue::Value;
  return code_point_text(static_cast<UChar32>(code));
}

CellValue fn_code(const FunctionArgs& args) {
  const std::string text = optional_arg_text(args, 0);
  if (text.empty()) return ErrorValue::Value;
  std::int32_t at = 0;
  UChar32 c = 0;
  // U8_NEXT decodes only the first character and sets c negative on a malformed sequence, which is
  // reported as U+FFFD. An error argument is read as its text, so CODE(1/0) gives 35 for '#'.
  U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), at, static_cast<std::int32_t>(text.size()), c);
  return static_cast<double>(c < 0 ? 0xFFFD : c);
}

CellValue fn_textjoin(const FunctionArgs& args) {
  if (args.size() < 3) return ErrorValue::Error;
  const std::string delimiter = arg_text(args, 0);
  const bool skip_empty = value_is_truthy(args.eval(1));
  const std::uint64_t delimiter_chars = char_length(delimiter);
  BoundedText out;
  std::uint64_t joined = 0;  // values written so far
  bool too_long = false;
  // `count` values of the same text in a row; checked before any allocation.
  auto join = [&](std::string_view text, std::uint64_t count) {
    if (count == 0 || too_long) return;
    // With both texts empty nothing is written, so only the count moves on. This way a whole
    // column with an empty delimiter costs one call per run of blanks, not one per cell.
    if (text.empty() && delimiter.empty()) {
      joined += count;
      return;
    }
    // The first value written has no delimiter before it, so a run at the start of the result has
    // one fewer.
    const std::uint64_t delimiters = joined == 0 ? count - 1 : count;
    const std::uint64_t text_chars = char_length(text);
    const std::uint64_t room = kMaxFormulaTextChars - out.chars();
    // Each product is tested by division first, so it cannot overflow 64 bits. Once too_long is
    // set, later joins return at once, but the walk goes on, so a later error still wins.
    if ((delimiter_chars && delimiters > room / delimiter_chars) ||
        (text_chars && count > room / text_chars) ||
        delimiters * delimiter_chars + count * text_chars > room) {
      too_long = true;
      return;
    }
    for (std::uint64_t i = 0; i < count; ++i) {
      if (joined > 0) out.append(delimiter);
      out.append(text);
      ++joined;
    }
  };
  for (std::size_t i = 2; i < args.size(); ++i) {
    std::optional<ErrorValue> error;
    std::uint64_t next = 0;  // the next position of this argument to be written
    // next marks how far this argument has been written. The gap up to `position` is a run of
    // cells without input, joined in one call.
    const PositionedWalk walk = visit_positions(args, i, [&](std::uint64_t position, const CellValue& v) {
      if (const ErrorValue* e = std::get_if<ErrorValue>(&v)) {
        error = *e;
        return false;
      }
      if (!skip_empty) join("", position - next);  // the cells without input between
      next = position + 1;
      // An empty text literal is not an empty value, so TEXTJOIN("-",TRUE,"a","") still gives
      // "a-".
      if (!(skip_empty && is_empty(v))) join(value_to_text(v), 1);
      return true;
    });
    if (error) return *error;
    // Fills the cells without input after the last value, so A1:A5 with values in A2 and A4 gives
    // ",x,,y,".
    if (!skip_empty) join("", walk.length - next);
  }
  if (too_long) return ErrorValue::Value;
  return out.take();
}

// The last pattern TEXT read in this recalculation: a TEXT filled down a
// column reads the same pattern at every call.
struct LastTextPattern : RecalcCache {
  std::optional<TextPattern> pattern;
};

CellValue fn_text(const FunctionArgs& args) {
  if (args.size() < 2) return ErrorValue::Error;
  const CellValue value = args.eval(0);
  if (const ErrorValue* e = std::get_if<ErrorValue>(&value)) return *e;
  std::string scratch;
  const std::string_view pattern = arg_text_view(args, 1, scratch);
  const std::optional<double> n = value_to_number(value);
  // A value without a number comes back as its text, unformatted: TEXT("abc","0.00") gives "abc".
  if (!n) return value_to_text(value);
  std::optional<TextPattern>& last = args.context().shared_cache<LastTextPattern>().pattern;
  // The cache is compared by pattern text, case included. A run of cells with one pattern reads it
  // once, and any other pattern, "YYYY" after "yyyy" too, is read anew.
  if (!last || last->text != pattern) last = read_text_pattern(pattern);
  std::optional<std::string> rendered = format_text_function(*n, *last);
  if (!rendered) return ErrorValue::Value;
  return std::move(*rendered);
}

bool is_alphabetic(UChar32 c) {
  // ASCII takes the fast test; code points from 0x80 below U+00AA count as non-alphabetic without
  // an ICU lookup.
  if (c < 0x80) return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return c >= 0xAA && u_hasBinaryProperty(c, UCHAR_ALPHABETIC);
}

}  // namespace

std::string proper_case(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool in_word = false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  // The ICU macros take int32 offsets, so at most INT32_MAX bytes are walked.
  const auto length = static_cast<std::int32_t>(std::min<std::size_t>(text.size(), INT32_MAX));
  std::int32_t at = 0;
  while (at < length) {
    const std::int32_t start = at;
    UChar32 c = 0;
    // U8_NEXT moves `at` past one character. `one` holds its bytes, copied unchanged when c is
    // negative (malformed) or not a letter.
    U8_NEXT(bytes, at, length, c);
    const std::string_view one = text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
    if (c >= 0 && is_alphabetic(c)) {
      if (c < 0x80) {
        const char ch = static_cast<char>(c);
        // Clearing bit 0x20 upper-cases an ASCII letter and setting it lower-cases one.
        out += in_word ? static_cast<char>(ch | 0x20) : static_cast<char>(ch & ~0x20);
      } else {
        // Non-ASCII letters go through the full mapping one character at a time, so ß at a word
        // start becomes "SS".
        out += in_word ? to_lower(one) : to_upper(one);
      }
      in_word = true;
    } else {
      out += one;
      in_word = false;
    }
  }
  return out;
}

std::span<const FunctionDef> text_functions() {
  // CONCAT and CONCATENATE share one function, as ROUNDDOWN-like aliases do; FIND and SEARCH
  // differ only by case folding.
  static constexpr FunctionDef kTable[] = {
      {"LEN", &fn_len},
      {"UPPER", &fn_case<true>},
      {"LOWER", &fn_case<false>},
      {"TRIM", &fn_mapped<trim_text>},
      {"PROPER", &fn_mapped<proper_case>},
      {"LEFT", &fn_left},
      {"RIGHT", &fn_right},
      {"MID", &fn_mid},
      {"CONCAT", &fn_concat},
      {"CONCATENATE", &fn_concat},
      {"SUBSTITUTE", &fn_substitute},
      {"REPLACE", &fn_replace},
      {"FIND", &fn_find<false>},
      {"SEARCH", &fn_find<true>},
      {"REPT", &fn_rept},
      {"VALUE", &fn_value},
      {"EXACT", &fn_exact},
      {"CHAR", &fn_char},
      {"CODE", &fn_code},
      {"TEXTJOIN", &fn_textjoin},
      {"TEXT", &fn_text},
  };
  return kTable;
}

}  // namespace cadrel
