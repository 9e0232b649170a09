// The longest text a formula may produce, and a builder that refuses to grow
// past it.
//
// Joining and repeating can double a text per step; every function that
// builds a text checks the limit before it allocates, and a result that would
// exceed it is #VALUE! instead. Pure helpers, safe on any thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>

namespace cadrel {

// In characters, the same bound as a cell's input in bytes.
inline constexpr std::size_t kMaxFormulaTextChars = 32768;

// Characters of valid UTF-8 text: the bytes that do not continue a sequence.
std::size_t utf8_char_count(std::string_view text);

inline bool fits_formula_text(std::string_view text) {
  return text.size() <= kMaxFormulaTextChars || utf8_char_count(text) <= kMaxFormulaTextChars;
}

// Appends pieces while the whole stays within the limit; once a piece would
// pass it, the builder stays failed and keeps what it had.
class BoundedText {
 public:
  bool append(std::string_view piece) {
    if (failed_) return false;
    // A character takes at least one byte: within the limit in bytes, the
    // text is within it in characters, and counting them can wait.
    if (piece.size() > kMaxFormulaTextChars - std::min(text_.size(), kMaxFormulaTextChars)) {
      const std::size_t chars = utf8_char_count(piece);
      if (chars > kMaxFormulaTextChars - this->chars()) {
        failed_ = true;
        return false;
      }
    }
    text_ += piece;
    return true;
  }
  bool failed() const { return failed_; }
  // Counts the bytes appended since the last call once each.
  std::size_t chars() {
    chars_ += utf8_char_count(std::string_view(text_).substr(counted_));
    counted_ = text_.size();
    return chars_;
  }
  std::string take() { return std::move(text_); }

 private:
  std::string text_;
  std::size_t chars_ = 0;    // characters of text_'s first counted_ bytes
  std::size_t counted_ = 0;
  bool failed_ = false;
};

}  // namespace cadrel
