/*
 * Exercises the script line parser and the input translator only through their public calls:
 * members come back in order as compact JSON, a string also keeps its text, anything but one
 * well-formed object is refused with an error text, output strings are escaped, and key, text and
 * pointer lines become press and release events or an error.
 */
#include "runtime/ui/drivers/script_line.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

// The spaces around the line and the colon vanish from the kept JSON. The escaped NUL stays
// escaped, and 1.50 keeps its trailing zero because numbers pass through as written. Only the
// string member gets a text.
TEST(ScriptLine, KeepsMembersAsCompactJsonAndStringsAsText) {
  auto parsed = parse_script_line(R"( {"action": {"SetCell": {"col": 1, "raw": "a\u0000b", "x": [1.50, null, true]}},
                                      "dump" : "search:Q"} )");
  ASSERT_TRUE(parsed) << parsed.error();
  ASSERT_EQ(parsed->size(), 2u);
  EXPECT_EQ((*parsed)[0].key, "action");
  EXPECT_EQ((*parsed)[0].json, R"({"SetCell":{"col":1,"raw":"a\u0000b","x":[1.50,null,true]}})");
  EXPECT_FALSE((*parsed)[0].text);
  EXPECT_EQ((*parsed)[1].json, R"("search:Q")");
  EXPECT_EQ((*parsed)[1].text, "search:Q");
}

TEST(ScriptLine, RefusesWhatIsNotOneObject) {
  const char* bad[] = {
      "",                        // nothing
      "[1]",                     // not an object
      "\"wait\"",                // not an object
      R"({"wait":"idle"} x)",    // text after the value
      R"({"a":1,"a":2})",        // repeated member
      R"({"a":)",                // cut short
      "{\"a\":\"\xff\"}",        // not UTF-8
      R"({"a":"\udddd"})",       // a lone low surrogate
      R"({"\udc00":1})",         // the same in a member name
      R"({"a":{"\udc00":1}})",   // and in a nested one
      R"({"a":"\ud800"})",       // a lone high surrogate
  };
  for (const char* line : bad) EXPECT_FALSE(parse_script_line(line)) << line;
  // Two hundred nested arrays inside the top object pass the 128-level limit, so the handler's own
  // message comes back instead of a RapidJSON one.
  std::string deep = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}";
  auto too_deep = parse_script_line(deep);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error(), "a script line nests more than 128 levels");
  // A repeated member gets the handler's message naming the key.
  EXPECT_EQ(parse_script_line(R"({"a":1,"a":2})").error(), "member \"a\" is repeated");
}

TEST(ScriptLine, JsonStringsCarryAnyBytes) {
  std::string out;
  append_json_string(out, std::string_view("a\0\"b\n", 5));
  EXPECT_EQ(out, R"("a\u0000\"b\n")");
}

}  // namespace
}  // namespace orvo

namespace orvo {
namespace {

// Records a failure of either step. A failed translation returns no events, so the caller's size
// assertion fails instead of indexing past the end.
std::vector<InputEvent> events_of(std::string_view line) {
  auto members = parse_script_line(line);
  EXPECT_TRUE(members);
  auto events = script_input_events(*members);
  EXPECT_TRUE(events) << (events ? "" : events.error());
  return events ? *events : std::vector<InputEvent>{};
}

TEST(ScriptInput, KeysCarryModifiersAndTheTextTheyType) {
  struct Case {
    const char* line;
    const char* key;
    std::uint32_t modifiers;
    const char* text;
  } cases[] = {
      {R"({"key":"Enter"})", "Enter", 0, ""},
      {R"({"key":"Shift+Tab"})", "Tab", kModShift, ""},
      {R"({"key":"Ctrl+Shift+f"})", "f", kModCtrl | kModShift, ""},
      {R"({"key":"Super+c"})", "c", kModSuper, ""},
      {R"({"key":"é"})", "é", 0, "é"},
      {R"({"key":"Space"})", "Space", 0, " "},
      {R"({"key":"Ctrl+Space"})", "Space", kModCtrl, ""},  // a chord types nothing
      {R"({"key":"Alt+@"})", "@", kModAlt, "@"},             // Alt (an AltGr reported as Alt) types
      {R"({"key":"Shift++"})", "+", kModShift, "+"},
  };
  for (const Case& c : cases) {
    const std::vector<InputEvent> events = events_of(c.line);
    ASSERT_EQ(events.size(), 2u) << c.line;
    const auto& press = std::get<KeyEvent>(events[0]);
    EXPECT_EQ(press.key, c.key) << c.line;
    EXPECT_EQ(press.modifiers, c.modifiers) << c.line;
    EXPECT_EQ(press.text, c.text) << c.line;
    EXPECT_TRUE(press.pressed);
    EXPECT_FALSE(std::get<KeyEvent>(events[1]).pressed);
  }
  // Three characters give six events. Index 2 is the press for the space, named Space, and index 4
  // is the press for the euro sign, whose text is the character itself.
  const std::vector<InputEvent> typed = events_of(R"({"text":"a €"})");
  ASSERT_EQ(typed.size(), 6u);
  EXPECT_EQ(std::get<KeyEvent>(typed[2]).key, "Space");
  EXPECT_EQ(std::get<KeyEvent>(typed[4]).text, "€");
}

TEST(ScriptInput, PointerLinesAndTheirErrors) {
  // With no button given the button is 1. The fractional x is kept, and "Shift+Ctrl" sets both
  // modifier bits.
  const std::vector<InputEvent> click = events_of(R"({"pointer":"click","x":10.5,"y":20,"modifiers":"Shift+Ctrl"})");
  ASSERT_EQ(click.size(), 2u);
  const auto& press = std::get<PointerEvent>(click[0]);
  EXPECT_EQ(press.phase, PointerEvent::Phase::Press);
  EXPECT_EQ(press.position, (Point{10.5, 20}));
  EXPECT_EQ(press.button, 1);
  EXPECT_EQ(press.modifiers, kModShift | kModCtrl);
  EXPECT_EQ(std::get<PointerEvent>(click[1]).phase, PointerEvent::Phase::Release);
  // A wheel line needs no position, and the missing dx counts as 0.
  const auto wheel = std::get<PointerEvent>(events_of(R"({"pointer":"wheel","dy":48})")[0]);
  EXPECT_EQ(wheel.wheel, (Point{0, 48}));

  // In order: y is missing, the phase is unknown, x is a string, the modifier is unknown, the key
  // name is empty, a key line has an extra member, and a pointer line has an unknown member.
  const char* bad[] = {
      R"({"pointer":"press","x":1})",           R"({"pointer":"hover","x":1,"y":1})",
      R"({"pointer":"press","x":"1","y":1})",   R"({"pointer":"press","x":1,"y":1,"modifiers":"Hyper"})",
      R"({"key":""})",                          R"({"key":"a","x":1})",
      R"({"pointer":"press","x":1,"y":1,"z":1})",
  };
  // Each of these parses as JSON, so the refusal comes from script_input_events.
  for (const char* line : bad) {
    auto members = parse_script_line(line);
    ASSERT_TRUE(members) << line;
    EXPECT_FALSE(script_input_events(*members)) << line;
  }
}

}  // namespace
}  // namespace orvo
