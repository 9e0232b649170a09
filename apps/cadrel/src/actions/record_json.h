// The JSON form of actions, operations and the user's locale, and their
// plain-text diagnostic form.
//
// Writing: compact JSON (no white space), fields in declaration order,
// absent optionals as null, lists as arrays, enumeration members and unit
// variants as their bare names. It cannot fail: records hold only texts,
// unsigned integers, booleans, absent values, lists and records, and texts
// are valid UTF-8 (an ill-formed sequence that slipped in anyway is written
// as U+FFFD rather than as broken JSON).
//
// Reading: one value, nested at most 127 levels, white space around it. A
// variant is an object with one member named after it (a unit variant may be
// its bare name); a fields object may be an array of the values in
// declaration order; members that name no field are skipped; a missing
// required field, a repeated field, a wrong type or value is refused. Errors
// are reported in the order of the text, the first one only, with its line
// and column. Decoding never yields a partly filled record.
//
// Pure functions, safe on any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "actions/action_records.h"
#include "actions/operation_records.h"
#include "model/locale.h"
#include "runtime/base/result.h"

namespace cadrel {

struct JsonError {
  std::string message;  // "missing field `row`"
  std::size_t line = 0;
  std::size_t column = 0;

  // "missing field `row` at line 1 column 58"
  std::string text() const;
  friend bool operator==(const JsonError&, const JsonError&) = default;
};

std::string serialize_action_json(const CadrelAction& action);
std::string serialize_operation_json(const CadrelOperation& operation);

[[nodiscard]] orvo::Expected<CadrelAction, JsonError> action_from_json(std::string_view payload);
[[nodiscard]] orvo::Expected<CadrelOperation, JsonError> operation_from_json(std::string_view payload);

// The locale from the JSON text of the settings file's "locale" member. The
// member was parsed as a whole before, so the text must be valid JSON first,
// and it is then read with the rules of a parsed value: a repeated member
// replaces the earlier one, an enumeration object must have exactly one
// member, and an array with more than four values is refused by its length.
[[nodiscard]] orvo::Expected<Locale, JsonError> deserialize_locale(std::string_view value_json);

// The member "locale" of a settings file's top-level object, decoded; nothing
// when the text is not JSON, is not an object, has no such member or it does
// not decode.
std::optional<Locale> locale_from_settings_json(std::string_view settings_text);

// Diagnostic text: `SetCell { sheet: 0, sheet_id: "s", col: 1, row: 2,
// raw: "5", fmt: None }`; texts quoted with escapes, optionals as None or
// Some(value), lists in brackets, enumeration members by name.
std::string action_debug_text(const CadrelAction& action);
std::string operation_debug_text(const CadrelOperation& operation);

}  // namespace cadrel
