/*
 * Checks that XmlBounds holds each limit of import_limits.h in the same way under both readers,
 * whatever size the chunks come in, and that messages quote at most 100 characters of a part's
 * name. Each BoundCase pairs a document exactly at a limit with one a byte or a level past it. The
 * first must read as expat reads it whole. The second must be refused with an exact message naming
 * the part, the item and where that item starts.
 */
#include "interchange/formats/xml/xml_bounds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interchange/formats/import_limits.h"
#include "interchange/formats/xml/test_xml_events.h"

namespace cadrel {
namespace {

using Reader = XmlStream::Reader;

// Joins `n` copies of `unit`, reserving the full size first; an `n` of zero gives an empty string.
std::string repeated(std::string_view unit, std::uint64_t n) {
  std::string out;
  out.reserve(unit.size() * n);
  for (std::uint64_t i = 0; i < n; ++i) out += unit;
  return out;
}

// `message` ends with the line and the column, counted in bytes from 1, at which the item that
// crossed the bound starts.
struct BoundCase {
  std::string what;
  std::string at_limit;  // read as expat reads it
  std::string past;      // refused with `message`
  std::string message;
};

// Each bound, just at it and one past, with the position its message names.
std::vector<BoundCase> bound_cases() {
  // `value` and `spaces` sit exactly at their limits (262144 and 65536 bytes, as the messages
  // show). `quarter` is 8 bytes short of the value limit, so one attribute ` aN="…"` with a
  // one-digit index takes 262142 bytes.
  const std::string value(kXmlValueLimitBytes, 'v'), spaces(kXmlSpaceLimitBytes, ' ');
  const std::string quarter(kXmlValueLimitBytes - 8, 'q');
  // Four such attributes plus "<a" and "/>" make 1048572 bytes, inside the 1048576-byte tag limit;
  // five pass it while each value stays under its own limit, so only the whole-tag bound can
  // refuse.
  auto attributes = [&](int n) {
    std::string tag = "<a";
    for (int i = 0; i < n; ++i) tag += " a" + std::to_string(i) + "=\"" + quarter + "\"";
    return tag + "/>";
  };
  return {
      {"attribute value", "<a x=\"" + value + "\"/>", "\n\n <a x='" + value + "v'/>",
       "part.xml has an attribute value longer than 262144 bytes at line 3, column 7"},
      {"white space inside a start tag", "<a" + spaces + "x='1'/>", "<a x='1'" + spaces + " />",
       "part.xml has white space longer than 65536 bytes inside a tag at line 1, column 9"},
      {"white space inside an end tag", "<a></a" + spaces + ">", "<a>\n</a" + spaces + " >",
       "part.xml has white space longer than 65536 bytes inside a tag at line 2, column 4"},
      {"white space before the root", spaces + "<a/>", "<?xml version=\"1.0\"?>" + spaces + " <a/>",
       "part.xml has white space longer than 65536 bytes outside the root element at line 1, column 22"},
      {"white space after the root", "<a/>" + spaces, "<a/>\n" + spaces,
       "part.xml has white space longer than 65536 bytes outside the root element at line 1, column 5"},
      {"nesting", repeated("<a>", kXmlDepthLimit) + repeated("</a>", kXmlDepthLimit),
       repeated("<a>", kXmlDepthLimit) + "<b/>" + repeated("</a>", kXmlDepthLimit),
       "part.xml has elements nested more than 256 levels deep at line 1, column 769"},
      {"nesting of empty elements", "<r>" + repeated("<a/>", 100000) + "</r>",
       "<r>" + repeated("<a>", kXmlDepthLimit) + "</r>",
       "part.xml has elements nested more than 256 levels deep at line 1, column 769"},
      {"a tag of many values", attributes(4), "<r>\n" + attributes(5) + "</r>",
       "part.xml has a tag longer than 1048576 bytes at line 2, column 1"},
      {"comment", "<a><!--" + std::string(kXmlMarkupLimitBytes - 7, '.') + "--></a>",
       "<a><!--" + std::string(kXmlMarkupLimitBytes - 6, '.') + "--></a>",
       "part.xml has a comment longer than 1048576 bytes at line 1, column 4"},
      {"processing instruction", "<a><?pi " + std::string(kXmlMarkupLimitBytes - 7, '.') + "?></a>",
       "<a><?pi " + std::string(kXmlMarkupLimitBytes - 6, '.') + "?></a>",
       "part.xml has a processing instruction longer than 1048576 bytes at line 1, column 4"},
      {"reference", "<a>&#" + std::string(kXmlValueLimitBytes - 4, '0') + "65;</a>",
       "<a>x\r\n&#" + std::string(kXmlValueLimitBytes - 3, '0') + "65;</a>",
       "part.xml has a reference longer than 262144 bytes at line 2, column 1"},
  };
}

// Both readers, in chunks that cut the items anywhere, read what is at a
// bound as expat reads it whole, and refuse what is past it with the same
// message, which names the part, what is too long or deep, and where it
// starts.
TEST(XmlBounds, EachBoundHoldsForBothReadersHoweverTheBytesCome) {
  for (const BoundCase& c : bound_cases()) {
    // The reference events come from expat reading the whole document in one chunk, since the
    // chunk is longer than the document.
    const test::XmlRead whole = test::read_xml_events(c.at_limit, Reader::Expat, c.at_limit.size() + 1);
    ASSERT_TRUE(whole.ok) << c.what << ": " << whole.error;
    for (Reader reader : {Reader::Fast, Reader::Expat}) {
      // Seven-byte chunks cut almost every item, two sizes cut long runs at arbitrary points, and
      // the last one hands the past document over in one piece.
      for (std::size_t chunk : {std::size_t{7}, std::size_t{4096}, std::size_t{65536}, c.past.size() + 1}) {
        const std::string how = c.what + (reader == Reader::Fast ? ", fast" : ", expat") + ", chunks of " +
                                std::to_string(chunk);
        const test::XmlRead at = test::read_xml_events(c.at_limit, reader, chunk);
        // The fast reader may leave an at-limit document to expat (a token over 1 MiB, for one),
        // and then it has no events to compare.
        if (!at.declined) {
          EXPECT_TRUE(at.ok) << how << ": " << at.error;
          EXPECT_EQ(at.events, whole.events) << how;
        }
        const test::XmlRead past = test::read_xml_events(c.past, reader, chunk);
        EXPECT_FALSE(past.ok) << how;
        // The bounds must refuse before the fast reader could decline, so both readers return the
        // same message.
        EXPECT_FALSE(past.declined) << how;
        EXPECT_EQ(past.error, c.message) << how;
      }
    }
  }
}

// A part's name comes from the file: a message quotes 100 characters of it.
TEST(XmlBounds, MessagesQuoteAtMostAHundredCharactersOfThePartsName) {
  const std::string name = std::string(150, 'n') + ".xml";
  test::XmlEventRecorder events;
  XmlStream stream(events, name, Reader::Fast);
  // One space past the value limit; column 6 in the message is the opening quote.
  auto read = stream.feed("<a x='" + std::string(kXmlValueLimitBytes + 1, ' ') + "'/>");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error(), std::string(100, 'n') + "… has an attribute value longer than 262144 bytes at line 1, column 6");

  test::XmlEventRecorder malformed_events;
  // Built with the constructor's default reader; the expected text has the form parse gives an
  // expat error.
  XmlStream malformed(malformed_events, name);
  auto fed = malformed.feed("<a></b>");
  ASSERT_FALSE(fed);
  EXPECT_EQ(fed.error(), "malformed XML in " + std::string(100, 'n') + "… at line 1: mismatched tag");
}

TEST(QuotedText, CutsAfterAHundredCharactersNotInsideOne) {
  EXPECT_EQ(quoted_text("short"), "short");
  EXPECT_EQ(quoted_text(std::string(100, 'x')), std::string(100, 'x'));
  // One character over the limit: the first 100 are kept and an ellipsis follows.
  EXPECT_EQ(quoted_text(std::string(101, 'x')), std::string(100, 'x') + "…");
  std::string accents;
  for (int i = 0; i < 101; ++i) accents += "\xC3\xA9";
  // 101 two-byte characters are cut after 100 of them, at 200 bytes, never between the bytes of
  // one character.
  EXPECT_EQ(quoted_text(accents), accents.substr(0, 200) + "…");
  // A byte that starts no character counts as one.
  EXPECT_EQ(quoted_text(std::string(150, '\xFF')), std::string(100, '\xFF') + "…");
}

}  // namespace
}  // namespace cadrel
