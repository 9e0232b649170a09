/*
 * Reads single lines of the headless script and writes small pieces of JSON. parse_script_line
 * streams a line through LineHandler, which keeps only the top-level object's members in order,
 * each with its string value (when it is a string) and its value written back out as compact JSON.
 * script_input_events reads such members as one key, text or pointer line and expands it into
 * input events. parse_string_array reads an array of strings, and the two append functions write
 * escaped JSON strings and resource records onto an output string.
 */
#include "runtime/ui/drivers/script_line.h"

#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace orvo {

namespace {

// The outer object counts as level 1, so its members' values start at level 2.
constexpr int kMaxDepth = 128;

// RapidJSON decodes an escape of a lone low surrogate (DC00 to DFFF) into
// the three bytes of a surrogate code point, which is not UTF-8; the raw input
// is validated, so only an escape can put one in a decoded text.
bool has_encoded_surrogate(const char* text, std::size_t length) {
  // Stops one byte short of the end; a text shorter than two bytes never matches.
  for (std::size_t i = 0; i + 1 < length; ++i) {
    if (static_cast<unsigned char>(text[i]) == 0xED && static_cast<unsigned char>(text[i + 1]) >= 0xA0) return true;
  }
  return false;
}

// depth_ is 0 before the outer object and 1 inside it. Each top-level key opens a member and
// resets the writer onto an emptied buffer; the member's value is then written through the writer,
// and when that value ends back at depth 1, value_done copies the buffer into the member's json.
class LineHandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, LineHandler> {
 public:
  using Size = rapidjson::SizeType;

  std::vector<ScriptMember> members;
  std::string failure;

  bool StartObject() {
    // The outer object itself is never written, only counted.
    if (depth_ == 0) return ++depth_, true;
    return enter() && writer_.StartObject();
  }
  bool EndObject(Size count) {
    // Decremented first, so a nested object that closes back to depth 1 is captured by value_done.
    if (--depth_ == 0) return true;
    return writer_.EndObject(count) && value_done();
  }
  bool StartArray() {
    if (depth_ == 0) return fail("a script line must be a JSON object");
    return enter() && writer_.StartArray();
  }
  bool EndArray(Size count) {
    // Always a nested array here, since StartArray refuses one at depth 0.
    --depth_;
    return writer_.EndArray(count) && value_done();
  }
  bool Key(const char* text, Size length, bool copy) {
    if (has_encoded_surrogate(text, length)) return fail(kLoneSurrogate);
    // Only top-level keys become members and are checked for repeats; a repeated key inside a
    // nested object passes.
    if (depth_ > 1) return writer_.Key(text, length, copy);
    std::string key(text, length);
    for (const ScriptMember& m : members)
      if (m.key == key) return fail("member \"" + key + "\" is repeated");
    members.push_back(ScriptMember{std::move(key), {}, {}});
    buffer_.Clear();
    // Each member's value is a separate root for the writer, so it is reset onto the emptied
    // buffer before the value comes.
    writer_.Reset(buffer_);
    return true;
  }
  bool String(const char* text, Size length, bool copy) {
    if (depth_ == 0) return fail("a script line must be a JSON object");
    if (has_encoded_surrogate(text, length)) return fail(kLoneSurrogate);
    // Only top-level string values get text; a nested string lives in json alone.
    if (depth_ == 1) members.back().text = std::string(text, length);
    return writer_.String(text, length, copy) && value_done();
  }
  bool RawNumber(const char* text, Size length, bool) {
    if (depth_ == 0) return fail("a script line must be a JSON object");
    // Numbers arrive as their raw text under the numbers-as-strings flag and are written
    // unchanged, so 1.50 stays 1.50.
    return writer_.RawValue(text, length, rapidjson::kNumberType) && value_done();
  }
  bool Null() { return scalar([&] { return writer_.Null(); }); }
  bool Bool(bool b) { return scalar([&] { return writer_.Bool(b); }); }

 private:
  static constexpr const char* kLoneSurrogate = "a string escapes half of a surrogate pair";

  template <class F>
  bool scalar(F write) {
    if (depth_ == 0) return fail("a script line must be a JSON object");
    return write() && value_done();
  }
  bool enter() {
    if (++depth_ > kMaxDepth) return fail("a script line nests more than 128 levels");
    return true;
  }
  bool value_done() {
    // Values finishing deeper than the member's own level are still being written and are not
    // copied yet.
    if (depth_ == 1) members.back().json.assign(buffer_.GetString(), buffer_.GetSize());
    return true;
  }
  bool fail(std::string message) {
    // Only the first message is kept; returning false stops the reader.
    if (failure.empty()) failure = std::move(message);
    return false;
  }

  int depth_ = 0;
  rapidjson::StringBuffer buffer_;
  // Declared after buffer_, so the buffer exists before the writer is bound to it.
  rapidjson::Writer<rapidjson::StringBuffer> writer_{buffer_};
};

}  // namespace

Expected<std::vector<ScriptMember>, std::string> parse_script_line(std::string_view line) {
  LineHandler handler;
  rapidjson::Reader reader;
  rapidjson::MemoryStream bytes(line.data(), line.size());
  rapidjson::EncodedInputStream<rapidjson::UTF8<>, rapidjson::MemoryStream> stream(bytes);
  constexpr unsigned kFlags =
      rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag | rapidjson::kParseNumbersAsStringsFlag;
  // The iterative flag parses without recursion, and the encoding flag rejects raw bytes that are
  // not UTF-8. An empty object parses to no members.
  rapidjson::ParseResult result = reader.Parse<kFlags>(stream, handler);
  if (!result) {
    // The handler's own message is preferred over rapidjson's, which has only a code and an
    // offset.
    if (!handler.failure.empty()) return unexpected(std::move(handler.failure));
    return unexpected(std::string(rapidjson::GetParseError_En(result.Code())) + " at offset " +
                      std::to_string(result.Offset()));
  }
  return std::move(handler.members);
}

// Writes text as a quoted, escaped JSON string through rapidjson's writer.
void append_json_string(std::string& out, std::string_view text) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  writer.String(text.data(), static_cast<rapidjson::SizeType>(text.size()));
  out.append(buffer.GetString(), buffer.GetSize());
}

// Gives {"id":…,"label":…,"kind":…} with each field escaped.
void append_resource_json(std::string& out, const ResourceRef& resource) {
  out += "{\"id\":";
  append_json_string(out, resource.id);
  out += ",\"label\":";
  append_json_string(out, resource.label);
  out += ",\"kind\":";
  append_json_string(out, resource.kind);
  out += "}";
}

}  // namespace orvo

namespace orvo {

namespace {

constexpr std::pair<std::string_view, std::uint32_t> kModifierNames[] = {
    {"Shift+", kModShift}, {"Ctrl+", kModCtrl}, {"Alt+", kModAlt}, {"Super+", kModSuper}};

// Strips known prefixes in any order and repeats until a pass finds none: "Ctrl+Shift+A" gives
// Ctrl and Shift and leaves "A". A prefix is taken only when something follows it, so "Ctrl+"
// stays as the key. The shown code always returns a value.
std::optional<std::uint32_t> parse_modifiers(std::string_view& text) {
  std::uint32_t bits = 0;
  for (bool found = true; found;) {
    found = false;
    for (const auto& [name, bit] : kModifierNames) {
      if (text.size() > name.size() && text.substr(0, name.size()) == name) {
        bits |= bit;
        text.remove_prefix(name.size());
        found = true;
      }
    }
  }
  return bits;
}

// Below 0x80 gives 1, below 0xE0 gives 2, below 0xF0 gives 3, anything higher gives 4.
std::size_t utf8_length(unsigned char lead) {
  return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// The press carries the typed text and the release carries none.
void press_and_release(std::vector<InputEvent>& out, std::string key, std::uint32_t modifiers, std::string text) {
  out.push_back(KeyEvent{key, true, modifiers, std::move(text)});
  out.push_back(KeyEvent{std::move(key), false, modifiers, {}});
}

Expected<double, std::string> number_member(const std::vector<ScriptMember>& members, std::string_view key,
                                             std::optional<double> fallback) {
  for (const ScriptMember& m : members) {
    if (m.key != key) continue;
    // A string value, or a member with no written value, is not a number.
    if (m.text || m.json.empty()) return unexpected("\"" + std::string(key) + "\" must be a number");
    char* end = nullptr;
    const double value = std::strtod(m.json.c_str(), &end);
    // strtod has to use up the whole value: true stops it at once, and 1e400 overflows to
    // infinity; both are refused.
    if (end != m.json.c_str() + m.json.size() || !std::isfinite(value))
      return unexpected("\"" + std::string(key) + "\" must be a finite number");
    return value;
  }
  if (fallback) return *fallback;
  return unexpected("the line needs \"" + std::string(key) + "\"");
}

}  // namespace

Expected<std::vector<InputEvent>, std::string> script_input_events(const std::vector<ScriptMember>& members) {
  std::vector<InputEvent> out;
  if (members.empty()) return unexpected(std::string("an input line needs \"key\", \"text\" or \"pointer\""));
  const ScriptMember& first = members.front();
  // The kind of line is read from the first member, so order matters: {"x":1,"pointer":"click"}
  // fails with unknown member "x".
  if (first.key == "key" || first.key == "text") {
    if (members.size() != 1) return unexpected("a \"" + first.key + "\" line holds exactly one member");
    if (!first.text || first.text->empty()) return unexpected("\"" + first.key + "\" must be a non-empty string");
    std::string_view text = *first.text;
    if (first.key == "text") {
      while (!text.empty()) {
        // The min keeps a sequence cut short at the end of the text from reading past it.
        const std::size_t n = std::min(utf8_length(static_cast<unsigned char>(text.front())), text.size());
        std::string ch(text.substr(0, n));
        // Each character is its own key, typed with no modifiers: "hé" gives four events, h then
        // the two-byte é.
        press_and_release(out, ch == " " ? "Space" : ch, 0, ch);
        text.remove_prefix(n);
      }
      return out;
    }
    const std::uint32_t modifiers = *parse_modifiers(text);
    const bool shortcut = (modifiers & (kModCtrl | kModSuper)) != 0;
    std::string typed;
    // A chord with Ctrl or Super types nothing, Space included.
    if (!shortcut && text == "Space") typed = " ";
    else if (!shortcut && utf8_length(static_cast<unsigned char>(text.front())) == text.size()) typed = text;
    press_and_release(out, std::string(text), modifiers, std::move(typed));
    return out;
  }
  if (first.key != "pointer") return unexpected("unknown member \"" + first.key + "\"");
  // Members outside this list are refused; listed ones the phase does not use, such as dx on a
  // click, are read past.
  static constexpr std::string_view kMembers[] = {"pointer", "x", "y", "button", "modifiers", "dx", "dy"};
  for (const ScriptMember& m : members)
    if (std::find(std::begin(kMembers), std::end(kMembers), m.key) == std::end(kMembers))
      return unexpected("unknown member \"" + m.key + "\"");
  if (!first.text) return unexpected(std::string("\"pointer\" must be a string"));
  const std::string& phase = *first.text;
  // A wheel line may leave out x and y, which then read as 0; every other phase needs both.
  auto x = number_member(members, "x", phase == "wheel" ? std::optional<double>(0.0) : std::nullopt);
  if (!x) return unexpected(x.error());
  auto y = number_member(members, "y", phase == "wheel" ? std::optional<double>(0.0) : std::nullopt);
  if (!y) return unexpected(y.error());
  auto button = number_member(members, "button", 1.0);
  if (!button) return unexpected(button.error());
  std::uint32_t modifiers = 0;
  for (const ScriptMember& m : members) {
    if (m.key != "modifiers") continue;
    if (!m.text) return unexpected(std::string("\"modifiers\" must be a string"));
    std::string_view names = *m.text;
    std::string with_end = std::string(names) + "+x";  // the parser wants a key after the last name
    std::string_view rest = with_end;
    modifiers = *parse_modifiers(rest);
    // Anything left over but the added "x" is a name the parser does not know: "Ctrl+Foo" leaves
    // "Foo+x", and an empty string leaves "+x".
    if (rest != "x") return unexpected("unknown modifiers \"" + *m.text + "\"");
  }
  PointerEvent event;
  event.position = {*x, *y};
  event.modifiers = modifiers;
  // Clamped before the cast so the conversion stays in range; the fraction is dropped, so 2.7
  // gives button 2.
  event.button = static_cast<std::uint8_t>(std::clamp(*button, 0.0, 255.0));
  if (phase == "move") {
    event.phase = PointerEvent::Phase::Move;
    // A move carries no button, whatever the line says.
    event.button = 0;
    out.push_back(event);
  } else if (phase == "press" || phase == "release") {
    event.phase = phase == "press" ? PointerEvent::Phase::Press : PointerEvent::Phase::Release;
    out.push_back(event);
  } else if (phase == "click") {
    // A click is a press then a release at the same place, with the same button.
    event.phase = PointerEvent::Phase::Press;
    out.push_back(event);
    event.phase = PointerEvent::Phase::Release;
    out.push_back(event);
  } else if (phase == "wheel") {
    auto dx = number_member(members, "dx", 0.0);
    if (!dx) return unexpected(dx.error());
    auto dy = number_member(members, "dy", 0.0);
    if (!dy) return unexpected(dy.error());
    event.phase = PointerEvent::Phase::Wheel;
    // Wheel steps default to 0 on each axis and carry no button.
    event.button = 0;
    event.wheel = {*dx, *dy};
    out.push_back(event);
  } else {
    return unexpected("\"pointer\" must be \"press\", \"release\", \"click\", \"move\" or \"wheel\"");
  }
  return out;
}

}  // namespace orvo

#include <rapidjson/document.h>

namespace orvo {

// Any parse error, a non-array or a non-string element gives the same message; "[]" gives an empty
// list.
Expected<std::vector<std::string>, std::string> parse_string_array(std::string_view json) {
  rapidjson::Document doc;
  doc.Parse<rapidjson::kParseValidateEncodingFlag>(json.data(), json.size());
  if (doc.HasParseError() || !doc.IsArray()) return unexpected(std::string("expected an array of strings"));
  std::vector<std::string> out;
  for (const auto& item : doc.GetArray()) {
    if (!item.IsString()) return unexpected(std::string("expected an array of strings"));
    out.emplace_back(item.GetString(), item.GetStringLength());
  }
  return out;
}

}  // namespace orvo
