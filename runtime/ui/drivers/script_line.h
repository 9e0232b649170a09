// One line of a headless script, parsed: the members of its top-level JSON
// object, each kept as compact JSON text (and, for a string, its text too);
// and the JSON pieces the script's output lines are written with, which an
// application's own dumps use too.
//
// Parsing is RapidJSON's SAX reader, iterative (deep nesting cannot exhaust
// the stack, and more than 128 levels is refused), validating UTF-8, with
// numbers passed through exactly as written. Pure function; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/actions/action_context.h"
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

// The strings of a JSON array that holds only strings; an error text otherwise.
[[nodiscard]] Expected<std::vector<std::string>, std::string> parse_string_array(std::string_view json);

// Appends `text` as a JSON string (quotes included), any bytes allowed.
void append_json_string(std::string& out, std::string_view text);

// Appends a resource as every script output line names one:
// {"id":..,"label":..,"kind":..}.
void append_resource_json(std::string& out, const ResourceRef& resource);

}  // namespace orvo

#include <cstdint>

#include "runtime/ui/core/ui_records.h"

namespace orvo {

// The input events of a script line whose first member is "key", "text" or
// "pointer" (see ARCHITECTURE.md, headless script protocol):
//   {"key": "Shift+Tab"}   a press and a release; modifiers Shift+, Ctrl+,
//                          Alt+, Super+ in any order before the key's name;
//                          without Ctrl or Super a character key types
//                          itself and "Space" types " "; a chord types nothing
//   {"text": "=1+2"}       one character key press and release per character
//   {"pointer": "click", "x": 228, "y": 87}
//                          "press", "release", "click" (both), "move" or
//                          "wheel" (with "dx", "dy" in pixels); optional
//                          "button" (1 left, 3 right) and "modifiers"
//                          ("Shift+Ctrl")
// An error text for a line that does not say that properly.
[[nodiscard]] Expected<std::vector<InputEvent>, std::string> script_input_events(
    const std::vector<ScriptMember>& members);

}  // namespace orvo
