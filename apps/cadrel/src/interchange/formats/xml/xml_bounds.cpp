#include "interchange/formats/xml/xml_bounds.h"

#include <algorithm>
#include <array>

#include "interchange/formats/import_limits.h"

namespace cadrel {
namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
unsigned char byte_of(char c) { return static_cast<unsigned char>(c); }

// The bytes a scan stops at inside a tag, and in character data.
constexpr std::array<bool, 256> make_stops(std::string_view stops) {
  std::array<bool, 256> t{};
  for (char c : stops) t[static_cast<unsigned char>(c)] = true;
  return t;
}
constexpr std::array<bool, 256> kTagStops = make_stops(" \t\n\r\"'/>");
constexpr std::array<bool, 256> kTextStops = make_stops("<&\n");

constexpr std::string_view kCommentOpening = "--";
constexpr std::string_view kCDataOpening = "[CDATA[";

std::string longer_than(std::string_view what, std::uint64_t limit, std::string_view where = {}) {
  std::string text(what);
  text += " longer than ";
  text += std::to_string(limit);
  text += " bytes";
  if (!where.empty()) text.append(" ").append(where);
  return text;
}

}  // namespace

XmlBounds::Position XmlBounds::here(const char* p) const {
  const std::uint64_t at = offset_ + static_cast<std::uint64_t>(p - chunk_);
  return {line_, at - line_start_ + 1};
}

void XmlBounds::newline(const char* p) {
  ++line_;
  line_start_ = offset_ + static_cast<std::uint64_t>(p - chunk_) + 1;
}

const char* XmlBounds::refuse(std::string_view what, Position at) {
  refusal_ = part_ + " has " + std::string(what) + " at line " + std::to_string(at.line) + ", column " +
             std::to_string(at.column);
  return nullptr;
}

bool XmlBounds::in_markup() const {
  switch (state_) {
    case State::Text:
    case State::Reference:
    case State::CData:
      return false;
    default:
      return true;
  }
}

// A reference is one token to expat too: held back like markup.
bool XmlBounds::holding() const { return state_ == State::Reference || in_markup(); }

std::string XmlBounds::markup_too_long() const {
  const std::string_view what = state_ == State::Comment       ? "a comment"
                                : state_ == State::Instruction ? "a processing instruction"
                                : markup_ == Markup::Declaration ? "a declaration"
                                                                 : "a tag";
  return longer_than(what, kXmlMarkupLimitBytes);
}

const char* XmlBounds::end_markup(const char* next, State then) {
  if (offset_ + static_cast<std::uint64_t>(next - chunk_) - markup_start_ > kXmlMarkupLimitBytes) {
    return refuse(markup_too_long(), markup_at_);
  }
  return end_item(next, then);
}

const char* XmlBounds::end_item(const char* next, State then) {
  if (completes_ == Split::kNotYet) completes_ = static_cast<std::size_t>(next - chunk_);
  state_ = then;
  matched_ = 0;
  run_ = 0;
  return next;
}

// The scan of a chunk: one pass, each byte looked at once; the loops of
// tags, values and text keep to local variables, as a part is mostly those.
// The scan of a chunk: one pass, each byte looked at once. A part is mostly
// tags, values and short texts, so those loops keep to local variables and
// run into each other (text into a tag, a tag into its values) without
// going back to the dispatch.
const char* XmlBounds::step(const char* p, const char* end) {
  while (p < end) {
    switch (state_) {
      case State::Text:
        if (depth_ == 0) {
          // Between the top-level items only white space stands; anything
          // else the reader refuses where it stands.
          for (; p < end && *p != '<'; ++p) {
            if (!is_space(*p)) {
              run_ = 0;
              continue;
            }
            if (run_++ == 0) run_at_ = here(p);
            if (run_ > kXmlSpaceLimitBytes) {
              return refuse(longer_than("white space", kXmlSpaceLimitBytes, "outside the root element"), run_at_);
            }
            if (*p == '\n') newline(p);
          }
        } else {
          while (p < end && !kTextStops[byte_of(*p)]) ++p;
          if (p == end) break;
          if (*p == '\n') {
            newline(p++);
            break;
          }
          if (*p == '&') {
            state_ = State::Reference;
            markup_start_ = offset_ + static_cast<std::uint64_t>(p - chunk_);
            reference_ = 1;
            reference_at_ = here(p++);
            break;
          }
        }
        if (p == end) break;
        state_ = State::Open;
        markup_start_ = offset_ + static_cast<std::uint64_t>(p - chunk_);
        markup_at_ = here(p++);
        run_ = 0;
        slash_ = false;
        if (p == end) break;
        [[fallthrough]];

      case State::Open:
        if (*p == '?') {
          state_ = State::Instruction;
          matched_ = 0;
          ++p;
          break;
        }
        if (*p == '!') {
          state_ = State::Bang;
          matched_ = 0;
          ++p;
          break;
        }
        if (*p == '/') {
          markup_ = Markup::End;
          if (depth_ > 0) --depth_;
          ++p;
        } else {
          if (++depth_ > kXmlDepthLimit) {
            return refuse("elements nested more than " + std::to_string(kXmlDepthLimit) + " levels deep", markup_at_);
          }
          markup_ = Markup::Start;
        }
        state_ = State::Tag;
        [[fallthrough]];

      case State::Tag:
      case State::Value:
        // The tag's bytes and its values, up to the ">" that ends it.
        while (p < end) {
          if (state_ == State::Value) {
            const char quote = quote_;
            const char* q = p;
            while (q < end && *q != quote) {
              if (*q == '\n') newline(q);
              ++q;
            }
            value_ += static_cast<std::uint64_t>(q - p);
            if (value_ > kXmlValueLimitBytes) {
              return refuse(longer_than("an attribute value", kXmlValueLimitBytes), value_at_);
            }
            p = q;
            if (p == end) break;
            state_ = State::Tag;
            slash_ = false;
            ++p;
            continue;
          }
          const char* q = p;
          while (q < end && !kTagStops[byte_of(*q)]) ++q;
          if (q != p) {
            run_ = 0;
            slash_ = false;
            p = q;
            if (p == end) break;
          }
          const char c = *p;
          if (is_space(c)) {
            if (run_++ == 0) run_at_ = here(p);
            if (run_ > kXmlSpaceLimitBytes) {
              return refuse(longer_than("white space", kXmlSpaceLimitBytes, "inside a tag"), run_at_);
            }
            if (c == '\n') newline(p);
            slash_ = false;
            ++p;
          } else if (c == '/') {
            run_ = 0;
            slash_ = true;
            ++p;
          } else if (c == '>') {
            if (markup_ == Markup::Start && slash_) --depth_;  // an empty element
            p = end_markup(p + 1, State::Text);
            if (!p) return p;
            break;
          } else {
            run_ = 0;
            quote_ = c;
            value_ = 0;
            value_at_ = here(p++);
            state_ = State::Value;
          }
        }
        break;

      case State::Reference:
        for (; p < end; ++p) {
          const char c = *p;
          if (c == ';') {
            p = end_item(p + 1, State::Text);
            break;
          }
          if (c == '<' || c == '&' || is_space(c)) {  // no reference: the reader says so
            p = end_item(p, State::Text);
            break;
          }
          if (++reference_ > kXmlValueLimitBytes) return refuse(longer_than("a reference", kXmlValueLimitBytes), reference_at_);
        }
        break;

      case State::Bang:
        if (matched_ == 0) opening_ = *p == '-' ? kCommentOpening : *p == '[' ? kCDataOpening : std::string_view{};
        if (matched_ < opening_.size() && *p == opening_[matched_]) {
          if (++matched_ < opening_.size()) {
            ++p;
          } else if (opening_ == kCommentOpening) {
            matched_ = 0;
            state_ = State::Comment;
            ++p;
          } else {
            p = end_markup(p + 1, State::CData);  // its text is character data
            if (!p) return p;
          }
          break;
        }
        // Anything else after "<!" (a document type; in content, a fault) is
        // read as a tag.
        matched_ = 0;
        markup_ = Markup::Declaration;
        state_ = State::Tag;
        break;

      case State::Comment:
      case State::Instruction:
      case State::CData: {
        // Each ends at ">" after its closing: "--", "?" or "]]".
        const char closing = state_ == State::Comment ? '-' : state_ == State::Instruction ? '?' : ']';
        const std::uint8_t needed = state_ == State::Instruction ? 1 : 2;
        for (; p < end; ++p) {
          const char c = *p;
          if (c == '>' && matched_ >= needed) {
            if (state_ != State::CData) {
              p = end_markup(p + 1, State::Text);
              if (!p) return p;
            } else {
              state_ = State::Text;
              matched_ = 0;
              ++p;
            }
            break;
          }
          matched_ = c == closing ? static_cast<std::uint8_t>(std::min<int>(matched_ + 1, 2)) : 0;
          if (c == '\n') newline(p);
        }
        break;
      }
    }
  }
  return p;
}

orvo::Expected<XmlBounds::Split, std::string> XmlBounds::scan(std::string_view chunk) {
  if (!refusal_.empty()) return orvo::unexpected(refusal_);
  chunk_ = chunk.data();
  completes_ = holding() ? Split::kNotYet : 0;
  const char* p = chunk.data();
  const char* const end = p + chunk.size();
  if (!step(p, end)) return orvo::unexpected(refusal_);
  Split split{completes_, chunk.size()};
  if (holding()) {
    // Refused as soon as it is too long, not when (if ever) it ends.
    if (in_markup() && offset_ + chunk.size() - markup_start_ > kXmlMarkupLimitBytes) {
      refuse(markup_too_long(), markup_at_);
      return orvo::unexpected(refusal_);
    }
    split.holds_from = markup_start_ >= offset_ ? static_cast<std::size_t>(markup_start_ - offset_) : 0;
  }
  offset_ += chunk.size();
  return split;
}

}  // namespace cadrel
