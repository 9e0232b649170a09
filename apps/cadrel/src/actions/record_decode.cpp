// Reading records from JSON text in the order of the text: every decision
// (an unknown variant, a repeated field, a wrong value) is made as soon as
// the token that decides it has been read, so the first error in the text is
// the one reported.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "actions/json_reader.h"
#include "actions/json_text.h"
#include "actions/record_enums.h"
#include "actions/record_json.h"

namespace cadrel {

namespace {

using json::Number;
using json::Reader;
using json::Token;

// Found values are quoted in errors up to this many characters.
constexpr std::size_t kExcerptChars = 64;

// Carries the reader together with the mode flag. Every read_value overload takes it, so the
// parsed-value rules reach nested records and enumeration fields too.
struct Decoder {
  Reader& reader;
  // The rules of a value parsed as a whole before (the settings file's
  // locale): repeated members replace earlier ones, enumeration objects are
  // counted, surplus array elements are counted.
  bool parsed_value_rules = false;
};

// What a record is called in errors: "struct CellWrite" or, for a variant
// body, "struct variant CadrelAction::SetCell".
struct RecordLabel {
  std::string_view owner;  // empty for a plain record
  std::string_view name;

  std::string text() const {
    return owner.empty() ? "struct " + std::string(name)
                         : "struct variant " + std::string(owner) + "::" + std::string(name);
  }
};

// Integers are rebuilt from kind and magnitude, so -1 reads as integer `-1`. Floats keep their
// literal text, the only thing that shows forms such as `1e0` or `-0`.
std::string number_description(const Number& n) {
  switch (n.kind) {
    case Number::Kind::Unsigned: return "integer `" + std::to_string(n.magnitude) + "`";
    case Number::Kind::Negative: return "integer `-" + std::to_string(n.magnitude) + "`";
    case Number::Kind::Float: break;
  }
  // The literal as written, cut like found strings (it is ASCII).
  const bool cut = n.text.size() > kExcerptChars;
  // For example, a 70-character literal keeps its first 64 characters and ends in …`.
  return "floating point `" + std::string(n.text.substr(0, kExcerptChars)) + (cut ? "…`" : "`");
}

// Reads the value at the cursor to describe it, then fails at its start with
// "invalid type: {found}, expected {expected}".
bool invalid_type(Decoder& d, std::string_view expected) {
  Reader& r = d.reader;
  const Token token = r.peek();
  // Taken before the value is read, so the error points at the value's start rather than past it.
  const std::size_t at = r.offset();
  std::string found;
  switch (token) {
    case Token::String: {
      std::string_view text;
      // A failure inside the value itself, such as a bad escape or bad UTF-8, is reported instead
      // of the type error.
      if (!r.read_string_view(text)) return false;
      found = "string ";
      json::append_string_excerpt(found, text, kExcerptChars);
      break;
    }
    case Token::Number: {
      Number n;
      if (!r.read_number(n)) return false;
      found = number_description(n);
      break;
    }
    case Token::True:
    case Token::False:
      if (!r.read_literal(token)) return false;
      found = token == Token::True ? "boolean `true`" : "boolean `false`";
      break;
    case Token::Null:
      if (!r.read_literal(token)) return false;
      found = "null";
      break;
    // Arrays and objects are not read. The error ends the decode, so their contents are never
    // examined.
    case Token::Array: found = "sequence"; break;
    case Token::Object: found = "map"; break;
    case Token::End:
    // There is no value to describe, so the reader's own syntax error is reported instead.
    case Token::Invalid: return r.fail_here("expected value");
  }
  return r.fail(at, "invalid type: " + found + ", expected " + std::string(expected));
}

std::string unknown_variant(std::string_view name, std::span<const std::string_view> expected) {
  std::string text = "unknown variant `";
  text += name;
  text += "`, expected ";
  // Exactly two names read "`H24` or `H12`". Any other count reads "one of `A`, `B`, …".
  if (expected.size() != 2) text += "one of ";
  for (std::size_t i = 0; i < expected.size(); ++i) {
    if (i != 0) text += expected.size() == 2 ? " or " : ", ";
    text += '`';
    text += expected[i];
    text += '`';
  }
  return text;
}

template <std::size_t N>
int index_of(const std::array<std::string_view, N>& names, std::string_view name) {
  for (std::size_t i = 0; i < N; ++i) {
    // Names are compared byte for byte, so case matters: `usd` does not match `USD`.
    if (names[i] == name) return static_cast<int>(i);
  }
  return -1;
}

// Reads a string that names one of `names`: its index, or -1 once the
// failure (an unknown name is reported at the string) is recorded.
template <std::size_t N>
int read_variant_name(Reader& r, const std::array<std::string_view, N>& names) {
  const std::size_t at = r.offset();
  std::string_view name;
  if (!r.read_string_view(name)) return -1;
  const int index = index_of(names, name);
  // Records the failure at the string's start. The -1 is still returned, and callers turn it into
  // false.
  if (index < 0) r.fail(at, unknown_variant(name, names));
  return index;
}

// A unit body: null and nothing else.
bool read_unit(Decoder& d) {
  const Token token = d.reader.peek();
  if (token == Token::Null) return d.reader.read_literal(token);
  return invalid_type(d, "unit value");
}

// ---- Field values ----

bool read_unsigned(Decoder& d, std::uint64_t max, std::string_view type, std::uint64_t& out) {
  Reader& r = d.reader;
  // The type check comes first so a string or null is described as found, e.g. string "1".
  if (r.peek() != Token::Number) return invalid_type(d, type);
  const std::size_t at = r.offset();
  Number n;
  if (!r.read_number(n)) return false;
  switch (n.kind) {
    case Number::Kind::Unsigned:
      // An unsigned value above `max` and any negative value fall through to "invalid value",
      // since the kind is right and only the range is wrong. A float is "invalid type". For
      // example, 4294967296 for u32 is an invalid value, and 1.0 is an invalid type.
      if (n.magnitude > max) break;
      out = n.magnitude;
      return true;
    case Number::Kind::Negative: break;
    case Number::Kind::Float:
      return r.fail(at, "invalid type: " + number_description(n) + ", expected " + std::string(type));
  }
  return r.fail(at, "invalid value: " + number_description(n) + ", expected " + std::string(type));
}

bool read_value(Decoder& d, std::uint64_t& out) { return read_unsigned(d, UINT64_MAX, "u64", out); }

bool read_value(Decoder& d, std::uint32_t& out) {
  std::uint64_t wide = 0;
  if (!read_unsigned(d, UINT32_MAX, "u32", wide)) return false;
  // No bits are lost, because read_unsigned has already refused anything above UINT32_MAX.
  out = static_cast<std::uint32_t>(wide);
  return true;
}

bool read_value(Decoder& d, std::string& out) {
  if (d.reader.peek() != Token::String) return invalid_type(d, "a string");
  return d.reader.read_string(out);
}

bool read_value(Decoder& d, bool& out) {
  const Token token = d.reader.peek();
  if (token != Token::True && token != Token::False) return invalid_type(d, "a boolean");
  // The token alone decides the value; read_literal then consumes it.
  out = token == Token::True;
  return d.reader.read_literal(token);
}

// Counts the members of the object at the cursor without moving it; the
// text is known to be valid JSON (parsed-value rules only).
std::size_t count_members(Reader r) {
  // `r` is a copy, so it advances without moving the caller's cursor. Its results go unchecked
  // because deserialize_locale has already checked the whole text.
  std::size_t count = 0;
  bool first = true;
  std::string_view name;
  r.enter_object();
  while (r.next_member(first, name) == Reader::Step::Item) {
    r.member_colon();
    r.skip_value();
    ++count;
  }
  return count;
}

template <NamedEnum E>
bool read_value(Decoder& d, E& out) {
  constexpr const auto& names = EnumNames<E>::names;
  Reader& r = d.reader;
  const Token token = r.peek();
  if (token == Token::String) {
    const int index = read_variant_name(r, names);
    if (index < 0) return false;
    out = static_cast<E>(index);
    return true;
  }
  if (token != Token::Object) return invalid_type(d, "string or map");
  // Counting first makes {} and two-key maps fail at the map's start with one message, before any
  // member is read.
  if (d.parsed_value_rules && count_members(r) != 1) {
    return r.fail(r.offset(), "invalid value: map, expected map with a single key");
  }
  if (!r.enter_object()) return false;
  bool first = true;
  std::string_view name;
  const Reader::Step step = r.next_member(first, name);
  if (step == Reader::Step::Failed) return false;
  if (step == Reader::Step::End) return r.fail(r.token_offset(), "expected a variant name");
  const int index = index_of(names, name);
  if (index < 0) return r.fail(r.token_offset(), unknown_variant(name, names));
  // The member's value must be null; {"USD":1} fails as "expected unit value".
  if (!r.member_colon() || !read_unit(d)) return false;
  out = static_cast<E>(index);
  return r.close_object();
}

// Declared ahead because records nest. read_value for a record calls read_record, which reaches
// read_value again through read_field.
template <Record R>
bool read_record(Decoder& d, R& out, RecordLabel label);

template <class T>
bool read_value(Decoder& d, std::optional<T>& out) {
  const Token token = d.reader.peek();
  if (token == Token::Null) {
    out.reset();
    return d.reader.read_literal(token);
  }
  // Anything but null engages the optional and reads into it, so a failed read leaves it engaged
  // but returns false.
  out.emplace();
  return read_value(d, *out);
}

template <Record R>
bool read_value(Decoder& d, R& out) {
  // No owner, so errors name a nested record as "struct CellWrite".
  return read_record(d, out, RecordLabel{{}, RecordTraits<R>::name});
}

template <class T>
bool read_value(Decoder& d, std::vector<T>& out) {
  Reader& r = d.reader;
  if (r.peek() != Token::Array) return invalid_type(d, "a sequence");
  if (!r.enter_array()) return false;
  // Cleared so the result holds exactly the array's elements; each element is then built in place
  // and read into.
  out.clear();
  bool first = true;
  for (;;) {
    const Reader::Step step = r.next_element(first);
    if (step == Reader::Step::Failed) return false;
    if (step == Reader::Step::End) return true;
    if (!read_value(d, out.emplace_back())) return false;
  }
}

// ---- Records ----

template <Record R>
constexpr auto field_names() {
  // Names in declaration order. A name's index is the field index used by visit_field, by the
  // array form and by the seen mask.
  std::array<std::string_view, kFieldCount<R>> names{};
  std::size_t i = 0;
  for_each_field<R>([&](const auto& f) { names[i++] = f.name; });
  return names;
}

template <class M>
inline constexpr bool kIsOptional = false;
template <class T>
inline constexpr bool kIsOptional<std::optional<T>> = true;

template <Record R>
bool read_field(Decoder& d, R& out, std::size_t index) {
  bool ok = false;
  // visit_field runs the lambda on the field at `index`; ok stays false if no field matched.
  visit_field<R>(index, [&](const auto& f) { ok = read_value(d, out.*f.member); });
  return ok;
}

// How often each field's name occurs in the object at the cursor, without
// moving it; the text is known to be valid JSON (parsed-value rules only).
template <std::size_t N>
std::array<std::uint32_t, N> count_occurrences(Reader r, const std::array<std::string_view, N>& names) {
  std::array<std::uint32_t, N> counts{};
  bool first = true;
  std::string_view name;
  r.enter_object();
  while (r.next_member(first, name) == Reader::Step::Item) {
    const int index = index_of(names, name);
    if (index >= 0) ++counts[static_cast<std::size_t>(index)];
    r.member_colon();
    r.skip_value();
  }
  return counts;
}

template <Record R>
bool read_fields_object(Decoder& d, R& out) {
  static constexpr auto names = field_names<R>();
  // Bit i of `seen` stands for field i, so a record may have at most 32 fields.
  static_assert(names.size() <= 32, "seen fields are kept in a 32-bit mask");
  Reader& r = d.reader;
  // A parsed object holds only the last of repeated members: earlier ones
  // are skipped unread.
  std::array<std::uint32_t, names.size()> later{};
  // Without parsed-value rules every count stays 0, so the skip below never fires. With them, a
  // name seen twice counts 2: the first occurrence drops it to 1 and is skipped unread, so
  // {"currency":"bad","currency":"EUR"} causes no error, and only the second is read.
  if (d.parsed_value_rules && r.peek() == Token::Object) later = count_occurrences(r, names);
  if (!r.enter_object()) return false;
  std::uint32_t seen = 0;
  bool first = true;
  for (;;) {
    std::string_view name;
    const Reader::Step step = r.next_member(first, name);
    if (step == Reader::Step::Failed) return false;
    if (step == Reader::Step::End) break;
    const int index = index_of(names, name);
    if (index < 0) {
      // The unknown member's value is skipped, but it must still be valid JSON.
      if (!r.member_colon() || !r.skip_value()) return false;
      continue;
    }
    const std::uint32_t bit = std::uint32_t{1} << index;
    if ((seen & bit) != 0 && !d.parsed_value_rules) {
      // Reported at the repeated name before its value is read, so a payload cut right after the
      // second "col" still fails as a duplicate.
      return r.fail(r.token_offset(), "duplicate field `" + std::string(names[index]) + "`");
    }
    seen |= bit;
    if (!r.member_colon()) return false;
    // Count greater than 1 means a later occurrence of this name follows.
    if (std::uint32_t& count = later[static_cast<std::size_t>(index)]; count > 1) {
      --count;
      if (!r.skip_value()) return false;
      continue;
    }
    if (!read_field(d, out, static_cast<std::size_t>(index))) return false;
  }
  // Absent optionals keep their default (absent); required ones are missing.
  std::size_t index = 0;
  std::string_view missing;
  for_each_field<R>([&](const auto& f) {
    using Member = std::remove_cvref_t<decltype(out.*f.member)>;
    // Only the first missing required field in declaration order is kept. For example, SetCell
    // without col or row reports `col`.
    if (missing.empty() && !kIsOptional<Member> && (seen & (std::uint32_t{1} << index)) == 0) missing = f.name;
    ++index;
  });
  // The reader's last token here is the object's closing brace, so the error points there.
  if (!missing.empty()) return r.fail(r.token_offset(), "missing field `" + std::string(missing) + "`");
  return true;
}

std::string length_text(const RecordLabel& label, std::size_t count) {
  // For example, SetCell with 6 gives "struct variant CadrelAction::SetCell with 6 elements"; a
  // count of 1 gives "element".
  return label.text() + " with " + std::to_string(count) + (count == 1 ? " element" : " elements");
}

template <Record R>
bool read_fields_array(Decoder& d, R& out, const RecordLabel& label) {
  constexpr std::size_t count = kFieldCount<R>;
  Reader& r = d.reader;
  if (!r.enter_array()) return false;
  bool first = true;
  // Elements map to fields by position, and every field is required here, optionals included.
  for (std::size_t index = 0; index < count; ++index) {
    const Reader::Step step = r.next_element(first);
    if (step == Reader::Step::Failed) return false;
    if (step == Reader::Step::End) {
      // A short array fails at its end with the number of elements found, e.g. "invalid length 5"
      // for SetCell.
      return r.fail(r.token_offset(),
                    "invalid length " + std::to_string(index) + ", expected " + length_text(label, count));
    }
    if (!read_field(d, out, index)) return false;
  }
  // An extra element makes close_array fail with the reader's own message (expected `]`).
  if (!d.parsed_value_rules) return r.close_array();
  // A parsed array is refused by its whole length when it is too long.
  std::size_t length = count;
  for (;;) {
    const Reader::Step step = r.next_element(first);
    if (step == Reader::Step::Failed) return false;
    if (step == Reader::Step::End) break;
    if (!r.skip_value()) return false;
    ++length;
  }
  if (length == count) return true;
  return r.fail(r.token_offset(),
                "invalid length " + std::to_string(length) + ", expected fewer elements in array");
}

template <Record R>
bool read_record(Decoder& d, R& out, RecordLabel label) {
  switch (d.reader.peek()) {
    case Token::Object: return read_fields_object(d, out);
    case Token::Array: return read_fields_array(d, out, label);
    // Any other token fails and names the record, e.g. "expected struct variant
    // CadrelAction::SetCell".
    default: return invalid_type(d, label.text());
  }
}

// ---- Variants ----

template <class Variant>
constexpr auto variant_names() {
  // Each alternative's kName in variant order, so a name's index is its variant index.
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return std::array<std::string_view, sizeof...(I)>{std::variant_alternative_t<I, Variant>::kName...};
  }(std::make_index_sequence<std::variant_size_v<Variant>>{});
}

// Makes `out` hold the alternative at `index` and calls fn(alternative).
template <class Variant, class Fn>
bool with_alternative(Variant& out, std::size_t index, Fn&& fn) {
  return [&]<std::size_t... I>(std::index_sequence<I...>) {
    bool ok = false;
    (void)((index == I && (ok = fn(out.template emplace<I>()), true)) || ...);
    return ok;
  }(std::make_index_sequence<std::variant_size_v<Variant>>{});
}

template <class Variant>
bool read_variant(Decoder& d, Variant& out, std::string_view owner) {
  static constexpr auto names = variant_names<Variant>();
  Reader& r = d.reader;
  const Token token = r.peek();
  // A bare string names a unit alternative. The object form has one member whose name picks the
  // alternative and whose value is its body.
  if (token == Token::String) {
    const std::size_t at = r.offset();
    const int index = read_variant_name(r, names);
    if (index < 0) return false;
    return with_alternative(out, static_cast<std::size_t>(index), [&]<class Alt>(Alt&) {
      if constexpr (kIsUnit<Alt>) {
        return true;
      } else {
        // A struct alternative named bare fails at the string, because it needs a body.
        return r.fail(at, "invalid type: unit variant, expected struct variant");
      }
    });
  }
  if (token != Token::Object) return r.fail_here("expected an object or a variant name");
  if (!r.enter_object()) return false;
  bool first = true;
  std::string_view name;
  const Reader::Step step = r.next_member(first, name);
  if (step == Reader::Step::Failed) return false;
  // {} has no member to name the alternative.
  if (step == Reader::Step::End) return r.fail(r.token_offset(), "expected a variant name");
  const int index = index_of(names, name);
  if (index < 0) return r.fail(r.token_offset(), unknown_variant(name, names));
  if (!r.member_colon()) return false;
  const bool ok = with_alternative(out, static_cast<std::size_t>(index), [&]<class Alt>(Alt& alt) {
    if constexpr (kIsUnit<Alt>) {
      // A unit alternative's body must be null, so {"OpenCommandPalette":{}} is refused.
      return read_unit(d);
    } else {
      return read_record(d, alt, RecordLabel{owner, Alt::kName});
    }
  });
  // close_object fails if a second member follows the body.
  return ok && r.close_object();
}

JsonError error_of(const Reader& r) {
  return JsonError{r.error_message(), r.error_line(), r.error_column()};
}

template <class Variant>
orvo::Expected<Variant, JsonError> decode_variant(std::string_view payload, std::string_view owner) {
  Reader reader(payload);
  Decoder decoder{reader};
  // Seeded with the first alternative so the variant can be read in place. read_variant replaces
  // it on success.
  orvo::Expected<Variant, JsonError> result{Variant{}};
  // finish refuses anything but whitespace after the value, e.g. a second {} reports "trailing
  // characters".
  if (read_variant(decoder, *result, owner) && reader.finish()) return result;
  return orvo::unexpected(error_of(reader));
}

}  // namespace

std::string JsonError::text() const {
  return message + " at line " + std::to_string(line) + " column " + std::to_string(column);
}

orvo::Expected<CadrelAction, JsonError> action_from_json(std::string_view payload) {
  return decode_variant<CadrelAction>(payload, "CadrelAction");
}

orvo::Expected<CadrelOperation, JsonError> operation_from_json(std::string_view payload) {
  return decode_variant<CadrelOperation>(payload, "CadrelOperation");
}

orvo::Expected<Locale, JsonError> deserialize_locale(std::string_view value_json) {
  // The text stands for a value parsed before: it must be JSON as a whole.
  {
    Reader syntax(value_json);
    // Checks the syntax of the whole text first, so a syntax error is reported even when a value
    // error comes earlier. For example, {"currency":"USD",} gives "trailing comma". The counting
    // helpers rely on this check.
    if (!syntax.skip_value() || !syntax.finish()) return orvo::unexpected(error_of(syntax));
  }
  Reader reader(value_json);
  // No finish call on this reader: the syntax pass has already refused trailing text.
  Decoder decoder{reader, /*parsed_value_rules=*/true};
  Locale out;
  if (!read_record(decoder, out, RecordLabel{{}, "Locale"})) return orvo::unexpected(error_of(reader));
  return out;
}

std::optional<Locale> locale_from_settings_json(std::string_view settings_text) {
  Reader reader(settings_text);
  // Every failure in this function ends in nullopt; the error text is dropped.
  if (reader.peek() != Token::Object || !reader.enter_object()) return std::nullopt;
  // The last "locale" member wins, as it does in a parsed object.
  std::optional<std::string_view> locale_text;
  bool first = true;
  for (;;) {
    std::string_view name;
    const Reader::Step step = reader.next_member(first, name);
    if (step == Reader::Step::Failed) return std::nullopt;
    if (step == Reader::Step::End) break;
    // Only an exact match counts. Other members are skipped, but their values must still be valid
    // JSON.
    const bool is_locale = name == "locale";
    if (!reader.member_colon()) return std::nullopt;
    // The result is unused. The call puts the cursor at the value, so `start` is where the value's
    // text begins.
    reader.peek();
    const std::size_t start = reader.offset();
    if (!reader.skip_value()) return std::nullopt;
    // A later "locale" member overwrites the earlier slice. The slice is the value's raw text,
    // decoded below under parsed-value rules.
    if (is_locale) locale_text = settings_text.substr(start, reader.offset() - start);
  }
  // Trailing text after the settings object also gives nullopt.
  if (!reader.finish() || !locale_text) return std::nullopt;
  auto locale = deserialize_locale(*locale_text);
  if (!locale) return std::nullopt;
  return *locale;
}

}  // namespace cadrel
