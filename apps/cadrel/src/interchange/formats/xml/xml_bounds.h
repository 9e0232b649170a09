// The bounds of import_limits.h on the XML of one part, checked on its bytes
// before either reader (expat or our own) sees them.
//
// A part may inflate to hundreds of megabytes from a file of kilobytes, and
// both readers keep an item of markup cut by the end of a chunk and scan it
// again from its start when more comes: a tag of 100 MB of spaces would cost
// minutes and gigabytes. Here every byte is looked at once: an attribute
// value, a reference, a run of white space inside a tag or outside the root
// element, a whole tag (or declaration), comment or processing instruction,
// and the nesting of elements are each held to their limit, and the read
// ends at the first one crossed with a message naming the part, what was too
// long or deep, and where it starts (its line, and its column in bytes). The scan also tells where an item of
// markup (or a reference) cut by a chunk's end begins, so that a reader is
// handed only whole items and never scans one twice.
//
// It tracks no names, only a count of open elements, so memory does not grow
// with depth. What it takes for markup is what a well-formed document holds;
// a malformed one is refused by the reader, here or a little later. One per
// part; one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/base/result.h"

namespace cadrel {

class XmlBounds {
 public:
  // `part` as messages name it.
  explicit XmlBounds(std::string part) : part_(std::move(part)) {}

  // Where a checked chunk may be cut between items of markup.
  struct Split {
    static constexpr std::size_t kNotYet = std::string_view::npos;
    // The bytes of the chunk that end the item the chunk before ended
    // inside (0 when it ended with that chunk, or there was none); kNotYet
    // when this chunk ends inside it too.
    std::size_t completes = 0;
    // Where the item this chunk ends inside begins; the chunk's size when it
    // ends between items (in text, which a reader takes in pieces).
    std::size_t holds_from = 0;
  };
  // Checks the next bytes of the part; fails at the first bound crossed.
  [[nodiscard]] orvo::Expected<Split, std::string> scan(std::string_view chunk);

 private:
  enum class State : std::uint8_t {
    Text,         // character data, or what stands between the top-level items
    Reference,    // after "&" in character data
    Open,         // after "<"
    Bang,         // after "<!": a comment, CDATA or a declaration
    Tag,          // a start tag, an end tag or a declaration, outside values
    Value,        // an attribute value (or a quoted text of a declaration)
    Comment,      // after "<!--"
    Instruction,  // after "<?"
    CData,        // after "<![CDATA["
  };
  enum class Markup : std::uint8_t { Start, End, Declaration };
  struct Position {
    std::uint64_t line = 1, column = 1;
  };

  // Scans the bytes from `p` to `end`; answers `end`, or nullptr once a
  // bound is crossed (refusal_ then says which).
  const char* step(const char* p, const char* end);
  const char* refuse(std::string_view what, Position at);
  Position here(const char* p) const;
  void newline(const char* p);
  bool in_markup() const;
  bool holding() const;
  std::string markup_too_long() const;
  // Ends the item held back (markup, a reference) before `next`, the scan
  // going on in `then`; end_markup checks the markup's length first.
  const char* end_markup(const char* next, State then);
  const char* end_item(const char* next, State then);

  std::string part_;
  std::string refusal_;
  State state_ = State::Text;
  Markup markup_ = Markup::Start;
  // Where the chunk being scanned starts in the part, and the line being read.
  const char* chunk_ = nullptr;
  std::uint64_t offset_ = 0, line_ = 1, line_start_ = 0;
  // The item being held back (markup, a reference): where it starts in the
  // part; for markup, where its text says it starts.
  std::uint64_t markup_start_ = 0;
  Position markup_at_;
  // The run of white space, value or reference being read.
  std::uint64_t run_ = 0, value_ = 0, reference_ = 0;
  Position run_at_, value_at_, reference_at_;
  char quote_ = 0;
  std::uint64_t depth_ = 0;
  std::uint8_t matched_ = 0;  // of "--" or "[CDATA[" after "<!"; of the closing "--", "?" or "]]" of an item
  std::string_view opening_;  // which of those two follows "<!"
  bool slash_ = false;        // the tag's last byte was "/"
  std::size_t completes_ = Split::kNotYet;
};

}  // namespace cadrel
