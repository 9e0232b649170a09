// Locale-free decimal text of doubles, the core of value display. Internal
// to the model library.
//
// Everything is written into a caller-owned stack buffer so that the public
// functions allocate only the text they return. Pure; safe on any thread.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <string>
#include <string_view>

namespace cadrel::detail {

// A fixed-capacity text builder. The capacity holds every numeric text the
// model writes: the largest double has 309 integer digits, which grouping
// brings to 411 characters, plus sign, symbol and at most 17 decimals.
class TextBuilder {
 public:
  static constexpr std::size_t kCapacity = 640;

  void append(std::string_view text) {
    assert(text.size() <= kCapacity - size_ && "TextBuilder overflow");
    const std::size_t n = text.size() <= kCapacity - size_ ? text.size() : kCapacity - size_;
    text.copy(buffer_.data() + size_, n);
    size_ += n;
  }
  void push_back(char c) { append(std::string_view(&c, 1)); }
  std::string_view view() const { return {buffer_.data(), size_}; }
  std::string str() const { return std::string(view()); }
  std::size_t size() const { return size_; }

 private:
  std::array<char, kCapacity> buffer_;
  std::size_t size_ = 0;
};

// `value` (finite) with exactly `decimals` decimals (0 to 17), correctly
// rounded from its exact binary value with ties to even, never an exponent.
void append_fixed(TextBuilder& out, double value, int decimals);

// `value` (finite) with ten decimals, correctly rounded from its exact binary
// value with ties to even, then trailing zeros and the point removed; never
// an exponent.
void append_ten_decimals(TextBuilder& out, double value);

// The half-up rounded, grouped form of a magnitude: grouped integer digits,
// then `point` and the fraction digits when decimals > 0. NaN and the
// infinities are written "NaN" and "inf" without fraction.
void append_grouped(TextBuilder& out, double magnitude, int decimals, char grouping, std::string_view point);

// The same rounding as append_grouped, split: the ungrouped text with its
// '.' (or "NaN"/"inf"), written into `out`.
void append_half_up_fixed(TextBuilder& out, double magnitude, int decimals);

// Inserts `grouping` between groups of three digits counted from the right.
void append_grouped_digits(TextBuilder& out, std::string_view digits, std::string_view grouping);

}  // namespace cadrel::detail
