// One line of a headless script, parsed: the members of its top-level JSON
// object, each kept as compact JSON text (and, for a string, its text too).
//
// Parsing is RapidJSON's SAX reader, iterative (deep nesting cannot exhaust
// the stack, and more than 128 levels is refused), validating UTF-8, with
// numbers passed through exactly as written. Pure function; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/base/result.h"

namespace orvo {

struct ScriptMember {
  std::string key;
  std::string json;                // the value as compact JSON
  std::optional<std::string> text;  // the value when it is a string
};

// The members in order; an error text when the line is not one JSON object
// or names a member twice.
[[nodiscard]] Expected<std::vector<ScriptMember>, std::string> parse_script_line(std::string_view line);

// Appends `text` as a JSON string (quotes included), any bytes allowed.
void append_json_string(std::string& out, std::string_view text);

}  // namespace orvo
