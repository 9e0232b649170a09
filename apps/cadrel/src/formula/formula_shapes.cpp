// One parse per formula shape.
#include "formula/formula_shapes.h"

#include <algorithm>
#include <cstring>

namespace cadrel {
namespace {

constexpr std::size_t kMaxShapes = 4096;     // distinct shapes kept per recalculation
constexpr std::uint64_t kTrialLookups = 2048;  // after these, shaping continues only if it pays

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct Reference {
  CellAddress address;
  bool col_anchor = false;
  bool row_anchor = false;
};

// A reference token, [$]letters[$]digits, as an address (the parser's
// reading) with its anchor marks.
std::optional<Reference> read_reference(std::string_view s) {
  Reference ref;
  std::size_t i = 0;
  if (i < s.size() && s[i] == '$') ref.col_anchor = true, ++i;
  std::uint64_t col = 0;
  const std::size_t letters = i;
  for (; i < s.size() && is_letter(s[i]); ++i) {
    col = col * 26 + static_cast<std::uint64_t>((s[i] | 0x20) - 'a' + 1);
    if (col > 0xFFFFFFFFULL) return std::nullopt;
  }
  if (i == letters) return std::nullopt;
  if (i < s.size() && s[i] == '$') ref.row_anchor = true, ++i;
  std::uint64_t row = 0;
  const std::size_t digits = i;
  for (; i < s.size() && is_digit(s[i]); ++i) {
    row = row * 10 + static_cast<std::uint64_t>(s[i] - '0');
    if (row > 0xFFFFFFFFULL) return std::nullopt;
  }
  if (i == digits || i != s.size() || row == 0) return std::nullopt;
  ref.address = CellAddress{static_cast<std::uint32_t>(col - 1), static_cast<std::uint32_t>(row - 1)};
  return ref;
}

char* write_offset(char* w, std::int64_t d) {
  std::memcpy(w, &d, sizeof d);
  return w + sizeof d;
}

std::size_t corner_count(const Expr& tree) {
  std::size_t n = 0;
  for (const ExprNode& node : tree.nodes) {
    if (std::holds_alternative<RefNode>(node)) n += 1;
    else if (std::holds_alternative<RangeNode>(node)) n += 2;
  }
  return n;
}

// Moves the relative parts of every reference corner of `tree` by (dc, dr),
// when every moved corner stays in the address space; false (and the tree
// untouched) otherwise.
bool move_references(Expr& tree, const std::vector<FormulaShapes::Anchors>& anchors, std::int64_t dc,
                     std::int64_t dr) {
  auto moved = [&](CellAddress a, FormulaShapes::Anchors anchor, CellAddress& out) {
    const std::int64_t c = anchor.col ? a.col : std::int64_t{a.col} + dc;
    const std::int64_t r = anchor.row ? a.row : std::int64_t{a.row} + dr;
    if (c < 0 || r < 0 || c > 0xFFFFFFFFLL || r > 0xFFFFFFFFLL) return false;
    out = CellAddress{static_cast<std::uint32_t>(c), static_cast<std::uint32_t>(r)};
    return true;
  };
  for (bool apply : {false, true}) {
    std::size_t k = 0;
    for (ExprNode& node : tree.nodes) {
      CellAddress scratch;
      if (auto* ref = std::get_if<RefNode>(&node)) {
        if (!moved(ref->cell, anchors[k++], apply ? ref->cell : scratch)) return false;
      } else if (auto* range = std::get_if<RangeNode>(&node)) {
        if (!moved(range->first, anchors[k++], apply ? range->first : scratch)) return false;
        if (!moved(range->second, anchors[k++], apply ? range->second : scratch)) return false;
      }
    }
  }
  return true;
}

}  // namespace

// The key: the text, with every reference candidate (a run of "$", letters
// and digits that is not after a digit or "." and not before "(") that reads
// as an address replaced by a mark, its anchoring, and for each of its column
// and row either the offset from `origin` (relative) or the value (anchored).
// Quoted texts stay as they are. Two formulas with one key tokenize alike
// except for the addresses of their references, and every Ref or Range corner
// the parser builds comes from such a candidate, in the same order (an
// identifier after a number or before "(" never parses as a reference), so
// their trees differ exactly by the offset between their cells in the
// relative parts.
std::optional<std::size_t> FormulaShapes::build_key(std::string_view s, CellAddress origin) {
  // A candidate of n >= 2 characters becomes 17 bytes, anything else itself.
  const std::size_t bound = s.size() * 9 + 17;
  if (key_buffer_.size() < bound) key_buffer_.resize(bound);
  char* const begin = key_buffer_.data();
  char* w = begin;
  key_anchors_.clear();
  auto printable = [](char c) { return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) < 0x7F; };
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    if (!printable(c)) return std::nullopt;
    if (c == '"') {
      std::size_t close = s.find('"', i + 1);
      std::size_t end = close == std::string_view::npos ? s.size() : close + 1;
      for (std::size_t k = i + 1; k < end; ++k) {
        if (!printable(s[k])) return std::nullopt;
      }
      w = std::copy(s.begin() + static_cast<std::ptrdiff_t>(i), s.begin() + static_cast<std::ptrdiff_t>(end), w);
      i = end;
      continue;
    }
    if (c == '$' || is_letter(c)) {
      const std::size_t start = i;
      while (i < s.size() && (s[i] == '$' || is_letter(s[i]) || is_digit(s[i]))) ++i;
      const std::string_view candidate = s.substr(start, i - start);
      std::size_t next = i;
      while (next < s.size() && s[next] == ' ') ++next;
      const bool left_alone = (start > 0 && (s[start - 1] == '.' || is_digit(s[start - 1]))) ||
                              (next < s.size() && s[next] == '(');
      auto ref = left_alone ? std::nullopt : read_reference(candidate);
      if (!ref) {
        w = std::copy(candidate.begin(), candidate.end(), w);
        continue;
      }
      *w++ = static_cast<char>(1 + (ref->col_anchor ? 1 : 0) + (ref->row_anchor ? 2 : 0));
      w = write_offset(w, ref->col_anchor ? std::int64_t{ref->address.col} : std::int64_t{ref->address.col} - origin.col);
      w = write_offset(w, ref->row_anchor ? std::int64_t{ref->address.row} : std::int64_t{ref->address.row} - origin.row);
      key_anchors_.push_back(Anchors{ref->col_anchor, ref->row_anchor});
      continue;
    }
    // A run of other printable characters (operators, digits, spaces) is copied whole.
    *w++ = c;
    ++i;
    while (i < s.size() && s[i] != '"' && s[i] != '$' && !is_letter(s[i]) && printable(s[i])) *w++ = s[i++];
  }
  return static_cast<std::size_t>(w - begin);
}

FormulaShapes::View FormulaShapes::view(std::string_view formula, CellAddress origin, ParseScratch& scratch) {
  if (enabled_ && lookups_ == kTrialLookups && hits_ * 4 < lookups_) enabled_ = false;
  const std::optional<std::size_t> length = enabled_ ? build_key(formula, origin) : std::nullopt;
  if (length) {
    const std::string_view key(key_buffer_.data(), *length);
    ++lookups_;
    if (Shape* found = find_shape(key)) {
      Shape& shape = *found;
      if (shape.error) {
        ++hits_;
        return View{shape.error, nullptr};
      }
      if (move_references(shape.tree, shape.anchors, std::int64_t{origin.col} - shape.origin.col,
                          std::int64_t{origin.row} - shape.origin.row)) {
        ++hits_;
        shape.origin = origin;
        return View{std::nullopt, &shape.tree};
      }
    } else {
      std::optional<ErrorValue> error = parse_formula_into(formula, unshaped_, scratch);
      if (shapes_.size() < kMaxShapes && (error || corner_count(unshaped_) == key_anchors_.size())) {
        auto [slot, inserted] =
            shapes_.emplace(std::string(key), Shape{error, error ? Expr{} : unshaped_, origin, key_anchors_});
        last_ = &*slot;
        if (!error) return View{std::nullopt, &slot->second.tree};
      }
      return error ? View{error, nullptr} : View{std::nullopt, &unshaped_};
    }
  }
  std::optional<ErrorValue> error = parse_formula_into(formula, unshaped_, scratch);
  return error ? View{error, nullptr} : View{std::nullopt, &unshaped_};
}

std::optional<ErrorValue> FormulaShapes::parse(std::string_view formula, CellAddress origin, Expr& out,
                                               ParseScratch& scratch) {
  if (enabled_ && lookups_ == kTrialLookups && hits_ * 4 < lookups_) enabled_ = false;
  const std::optional<std::size_t> length = enabled_ ? build_key(formula, origin) : std::nullopt;
  if (!length) return parse_formula_into(formula, out, scratch);
  const std::string_view key(key_buffer_.data(), *length);
  ++lookups_;
  if (const Shape* found = find_shape(key)) {
    const Shape& shape = *found;
    if (shape.error) {
      ++hits_;
      return shape.error;
    }
    out = shape.tree;
    if (move_references(out, shape.anchors, std::int64_t{origin.col} - shape.origin.col,
                        std::int64_t{origin.row} - shape.origin.row)) {
      ++hits_;
      return std::nullopt;
    }
    return parse_formula_into(formula, out, scratch);
  }
  std::optional<ErrorValue> error = parse_formula_into(formula, out, scratch);
  // A parsed tree is kept only when its corners match the key's references
  // one for one (they always do; the check keeps a surprise harmless).
  if (shapes_.size() < kMaxShapes && (error || corner_count(out) == key_anchors_.size())) {
    last_ = &*shapes_.emplace(std::string(key), Shape{error, error ? Expr{} : out, origin, key_anchors_}).first;
  }
  return error;
}

// Neighbouring formulas of a fill share their shape: the last one found is
// compared first, sparing the hash.
FormulaShapes::Shape* FormulaShapes::find_shape(std::string_view key) {
  if (last_ && last_->first == key) return &last_->second;
  auto it = shapes_.find(key);
  if (it == shapes_.end()) return nullptr;
  last_ = &*it;
  return &it->second;
}

}  // namespace cadrel
