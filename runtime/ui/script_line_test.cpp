#include "runtime/ui/script_line.h"

#include <gtest/gtest.h>

namespace orvo {
namespace {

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
  std::string deep = "{\"a\":" + std::string(200, '[') + std::string(200, ']') + "}";
  auto too_deep = parse_script_line(deep);
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error(), "a script line nests more than 128 levels");
  EXPECT_EQ(parse_script_line(R"({"a":1,"a":2})").error(), "member \"a\" is repeated");
}

TEST(ScriptLine, JsonStringsCarryAnyBytes) {
  std::string out;
  append_json_string(out, std::string_view("a\0\"b\n", 5));
  EXPECT_EQ(out, R"("a\u0000\"b\n")");
}

}  // namespace
}  // namespace orvo
