// One parse per formula shape.
#include "formula/formula_shapes.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cstring>

#include "runtime/base/ascii.h"

namespace cadrel {
namespace {

constexpr std::size_t kMaxShapes = 4096;     // distinct shapes kept per recalculation
constexpr std::uint64_t kTrialLookups = 2048;  // after these, shaping continues only if it pays

using orvo::is_ascii_letter;
using orvo::is_ascii_digit;

// How the key's scan reads a byte. Plain bytes (printable ASCII other than
// letters, "$" and the quote) are copied as they are; anything not printable
// ASCII makes a formula unshaped.
enum class KeyByte : std::uint8_t { Plain, Letter, Dollar, Quote, Invalid };

constexpr std::array<KeyByte, 256> kKeyBytes = [] {
  std::array<KeyByte, 256> t{};
  t.fill(KeyByte::Invalid);
  for (int c = 0x20; c < 0x7F; ++c) t[c] = KeyByte::Plain;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = KeyByte::Letter;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = KeyByte::Letter;
  t['$'] = KeyByte::Dollar;
  t['"'] = KeyByte::Quote;
  return t;
}();

KeyByte key_byte(char c) { return kKeyBytes[static_cast<unsigned char>(c)]; }
bool is_printable(char c) { return static_cast<unsigned char>(c - 0x20) < 0x5F; }
bool continues_candidate(char c) {
  const KeyByte k = key_byte(c);
  return k == KeyByte::Letter || k == KeyByte::Dollar || is_ascii_digit(c);
}

// Copies the `length` bytes at `from` to `w`, and returns their end. The
// pieces of text between references are mostly a few bytes: they are copied
// in two overlapping words rather than through a call of memcpy.
char* copy_piece(char* w, const char* from, std::size_t length) {
  if (length > 16) {
    std::memcpy(w, from, length);
  } else if (length >= 8) {
    std::uint64_t head, tail;
    std::memcpy(&head, from, 8);
    std::memcpy(&tail, from + length - 8, 8);
    std::memcpy(w, &head, 8);
    std::memcpy(w + length - 8, &tail, 8);
  } else if (length >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + length - 4, 4);
    std::memcpy(w, &head, 4);
    std::memcpy(w + length - 4, &tail, 4);
  } else {
    if (length > 0) w[0] = from[0];
    if (length > 1) w[1] = from[1];
    if (length > 2) w[2] = from[2];
  }
  return w + length;
}

// Whether the `length` bytes at `a` and at `b` are equal. The key being
// built is compared as it is written, from the bytes it is written from:
// reading it back at once, in other widths than it was written, would stall
// on every key.
bool same_piece(const char* a, const char* b, std::size_t length) {
  if (length > 16) return std::memcmp(a, b, length) == 0;
  if (length >= 8) {
    std::uint64_t a0, a1, b0, b1;
    std::memcpy(&a0, a, 8);
    std::memcpy(&a1, a + length - 8, 8);
    std::memcpy(&b0, b, 8);
    std::memcpy(&b1, b + length - 8, 8);
    return a0 == b0 && a1 == b1;
  }
  for (std::size_t k = 0; k < length; ++k) {
    if (a[k] != b[k]) return false;
  }
  return true;
}

bool same_offset(const char* at, std::int64_t d) {
  std::int64_t stored;
  std::memcpy(&stored, at, sizeof stored);
  return stored == d;
}

char* write_offset(char* w, std::int64_t d) {
  std::memcpy(w, &d, sizeof d);
  return w + sizeof d;
}

// The Ref and Range nodes of a tree, in node order.
std::vector<ExprId> reference_nodes(const Expr& tree) {
  std::vector<ExprId> ids;
  for (ExprId id = 0; id < tree.nodes.size(); ++id) {
    const ExprKind kind = kind_of(tree.nodes[id]);
    if (kind == ExprKind::Ref || kind == ExprKind::Range) ids.push_back(id);
  }
  return ids;
}

std::size_t corner_count(const Expr& tree, const std::vector<ExprId>& references) {
  std::size_t n = 0;
  for (ExprId id : references) n += kind_of(tree.nodes[id]) == ExprKind::Ref ? 1 : 2;
  return n;
}

// The corners of `references` with a relative part (anchors: one per corner,
// in node order).
std::vector<FormulaShapes::Move> moving_corners(const Expr& tree, const std::vector<ExprId>& references,
                                                const std::vector<FormulaShapes::Anchors>& anchors) {
  std::vector<FormulaShapes::Move> moves;
  std::size_t k = 0;
  auto add = [&](ExprId id, bool second) {
    const FormulaShapes::Anchors anchor = anchors[k++];
    if (!anchor.col || !anchor.row) moves.push_back({id, second, !anchor.col, !anchor.row});
  };
  for (ExprId id : references) {
    add(id, false);
    if (kind_of(tree.nodes[id]) == ExprKind::Range) add(id, true);
  }
  return moves;
}

CellAddress& corner_of(Expr& tree, const FormulaShapes::Move& move) {
  ExprNode& node = tree.nodes[move.node];
  if (auto* ref = std::get_if<RefNode>(&node)) return ref->cell;
  auto& range = std::get<RangeNode>(node);
  return move.second ? range.second : range.first;
}

// Moves the relative parts of every reference corner of `tree` by (dc, dr),
// when every moved corner stays in the address space; false (and the tree
// untouched) otherwise.
bool move_references(Expr& tree, const std::vector<FormulaShapes::Move>& moves, std::int64_t dc, std::int64_t dr) {
  auto in_space = [](std::int64_t v) { return v >= 0 && v <= 0xFFFFFFFFLL; };
  for (const FormulaShapes::Move& move : moves) {
    const CellAddress a = corner_of(tree, move);
    if ((move.col && !in_space(std::int64_t{a.col} + dc)) || (move.row && !in_space(std::int64_t{a.row} + dr)))
      return false;
  }
  for (const FormulaShapes::Move& move : moves) {
    CellAddress& a = corner_of(tree, move);
    if (move.col) a.col = static_cast<std::uint32_t>(std::int64_t{a.col} + dc);
    if (move.row) a.row = static_cast<std::uint32_t>(std::int64_t{a.row} + dr);
  }
  return true;
}

// The anchoring of each reference of a key, in order, read back from its
// marks: a byte below the printable ones is a mark, followed by its two
// offsets.
std::vector<FormulaShapes::Anchors> key_anchors(std::string_view key) {
  std::vector<FormulaShapes::Anchors> anchors;
  for (std::size_t i = 0; i < key.size(); ++i) {
    const auto byte = static_cast<unsigned char>(key[i]);
    if (byte >= 0x20) continue;
    anchors.push_back(FormulaShapes::Anchors{(byte - 1) % 2 == 1, byte - 1 >= 2});
    i += 2 * sizeof(std::int64_t);
  }
  return anchors;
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
// relative parts. One pass: the text between references is copied in pieces
// once its end is known, and the buffer only grows (no allocation per formula
// once the longest has been met).
std::size_t FormulaShapes::build_key(std::string_view s, CellAddress origin, std::string_view expected,
                                     bool* matches) {
  // A candidate of n >= 2 characters becomes 17 bytes, anything else itself.
  const std::size_t n = s.size();
  const std::size_t bound = n * 9 + 17;
  if (key_buffer_.size() < bound) key_buffer_.resize(bound);
  const char* const text = s.data();
  char* const begin = key_buffer_.data();
  char* w = begin;
  std::size_t copied = 0;  // text[copied, i) is still to be written to the key
  bool same = matches != nullptr;  // the key written so far equals expected's start
  std::size_t i = 0;
  while (i < n) {
    const KeyByte kind = key_byte(text[i]);
    if (kind == KeyByte::Plain) {
      ++i;
      continue;
    }
    if (kind == KeyByte::Invalid) return kUnshaped;
    if (kind == KeyByte::Quote) {
      for (++i; i < n && text[i] != '"'; ++i) {
        if (!is_printable(text[i])) return kUnshaped;
      }
      if (i < n) ++i;  // the closing quote
      continue;
    }
    // A candidate: read it as [$]letters[$]digits while scanning its run.
    const std::size_t start = i;
    const bool col_anchor = kind == KeyByte::Dollar;
    if (col_anchor) ++i;
    const std::size_t letters = i;
    while (i < n && key_byte(text[i]) == KeyByte::Letter) ++i;
    const std::size_t letters_end = i;
    const bool row_anchor = i < n && text[i] == '$';
    if (row_anchor) ++i;
    const std::size_t digits = i;
    std::uint64_t row = 0;
    for (; i < n && is_ascii_digit(text[i]); ++i) {
      if (row <= 0xFFFFFFFFULL) row = row * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (i < n && continues_candidate(text[i])) {
      // The run goes on: not exactly a reference.
      do ++i;
      while (i < n && continues_candidate(text[i]));
      continue;
    }
    // Eight letters are past the address space (the least, AAAAAAAA, is
    // more than 2^32), so a function name is not read as a column.
    if (letters_end == letters || letters_end - letters > 7 || i == digits) continue;
    std::uint64_t col = 0;
    for (std::size_t k = letters; k < letters_end; ++k)
      col = col * 26 + static_cast<std::uint64_t>((text[k] | 0x20) - 'a' + 1);
    const bool reference = col <= 0xFFFFFFFFULL && row != 0 && row <= 0xFFFFFFFFULL;
    if (!reference) continue;
    if (start > 0 && (text[start - 1] == '.' || is_ascii_digit(text[start - 1]))) continue;
    std::size_t next = i;
    while (next < n && text[next] == ' ') ++next;
    if (next < n && text[next] == '(') continue;
    const std::size_t at = static_cast<std::size_t>(w - begin);
    const std::size_t piece = start - copied;
    w = copy_piece(w, text + copied, piece);
    const std::int64_t c = static_cast<std::int64_t>(col - 1), r = static_cast<std::int64_t>(row - 1);
    const char mark = static_cast<char>(1 + (col_anchor ? 1 : 0) + (row_anchor ? 2 : 0));
    const std::int64_t col_part = col_anchor ? c : c - origin.col;
    const std::int64_t row_part = row_anchor ? r : r - origin.row;
    if (same) {
      const std::size_t mark_at = at + piece;
      same = mark_at + 17 <= expected.size() && same_piece(text + copied, expected.data() + at, piece) &&
             expected[mark_at] == mark && same_offset(expected.data() + mark_at + 1, col_part) &&
             same_offset(expected.data() + mark_at + 9, row_part);
    }
    copied = i;
    *w++ = mark;
    w = write_offset(w, col_part);
    w = write_offset(w, row_part);
  }
  const std::size_t at = static_cast<std::size_t>(w - begin);
  if (same) {
    same = at + (n - copied) == expected.size() && same_piece(text + copied, expected.data() + at, n - copied);
  }
  if (copied < n) w = copy_piece(w, text + copied, n - copied);
  if (matches) *matches = same;
  return static_cast<std::size_t>(w - begin);
}

FormulaShapes::Handle FormulaShapes::handle_of(Shape* shape) {
  Handle handle;
  handle.shape_ = shape;
  return handle;
}

bool FormulaShapes::is_last_view(std::string_view formula, CellAddress origin) const {
  return last_view_.answer && origin == last_view_.origin && formula == last_view_.text;
}

std::optional<FormulaShapes::View> FormulaShapes::moved_view(Shape& shape, CellAddress origin) {
  if (shape.error) return View{shape.error, nullptr};
  if (shape.origin != origin) {
    if (!move_references(shape.tree, shape.moves, std::int64_t{origin.col} - shape.origin.col,
                         std::int64_t{origin.row} - shape.origin.row)) {
      return std::nullopt;
    }
    shape.origin = origin;
  }
  return View{std::nullopt, &shape.tree};
}

FormulaShapes::View FormulaShapes::view(std::string_view formula, CellAddress origin, ParseScratch& scratch,
                                        Handle* kept) {
  // Nothing but view writes the trees a view points to, so the last answer
  // still stands.
  if (is_last_view(formula, origin)) {
    if (kept) *kept = last_view_.handle;
    return *last_view_.answer;
  }
  Handle handle;
  View answer = view_anew(formula, origin, scratch, &handle);
  if (kept) *kept = handle;
  return remember(formula, origin, answer, handle);
}

FormulaShapes::View FormulaShapes::view(Handle handle, std::string_view formula, CellAddress origin,
                                        ParseScratch& scratch) {
  assert(handle && "a view by handle needs a kept shape");
  // Moving the tree may leave the last view's answer pointing at another cell.
  last_view_.answer.reset();
  if (std::optional<View> moved = moved_view(*handle.shape_, origin)) return *moved;
  // A reference moved out of the address space: the text answers, as it
  // would on the keyed path.
  std::optional<ErrorValue> error = parse_formula_into(formula, unshaped_, scratch);
  return error ? View{error, nullptr} : View{std::nullopt, &unshaped_};
}

FormulaShapes::Peek FormulaShapes::peek(std::string_view formula, CellAddress origin, ParseScratch& scratch,
                                        Handle* kept) {
  if (is_last_view(formula, origin)) {
    if (kept) *kept = last_view_.handle;
    return Peek{*last_view_.answer, nullptr, origin};
  }
  const std::size_t length = shape_key(formula, origin);
  Shape* found = length != kUnshaped ? find_shape(std::string_view(key_buffer_.data(), length)) : nullptr;
  if (found && !found->error && found->tree.args.empty()) {
    ++lookups_;
    ++hits_;
    if (kept) *kept = handle_of(found);
    return Peek{View{std::nullopt, &found->tree}, &found->anchors, found->origin};
  }
  Handle handle;
  View answer = view_keyed(formula, origin, scratch, length, found, &handle);
  if (kept) *kept = handle;
  return Peek{remember(formula, origin, answer, handle), nullptr, origin};
}

std::optional<FormulaShapes::Peek> FormulaShapes::peek(Handle handle) const {
  assert(handle && "a peek by handle needs a kept shape");
  const Shape& shape = *handle.shape_;
  if (shape.error || !shape.tree.args.empty()) return std::nullopt;
  return Peek{View{std::nullopt, &shape.tree}, &shape.anchors, shape.origin};
}

FormulaShapes::View FormulaShapes::remember(std::string_view formula, CellAddress origin, View answer, Handle handle) {
  // Only a formula that calls a function (or does not parse) is asked for
  // again: one of operators alone is computed on the arithmetic path the
  // first time, and copying its text would be its largest cost.
  if (!answer.tree || !answer.tree->args.empty()) {
    last_view_.text.assign(formula);
    last_view_.origin = origin;
    last_view_.answer = answer;
    last_view_.handle = handle;
  } else if (last_view_.answer) {
    last_view_.answer.reset();
  }
  return answer;
}

std::size_t FormulaShapes::shape_key(std::string_view formula, CellAddress origin, std::string_view expected,
                                     bool* matches) {
  if (enabled_ && lookups_ == kTrialLookups && hits_ * 4 < lookups_) enabled_ = false;
  return enabled_ ? build_key(formula, origin, expected, matches) : kUnshaped;
}

FormulaShapes::View FormulaShapes::view_anew(std::string_view formula, CellAddress origin, ParseScratch& scratch,
                                             Handle* kept) {
  const std::size_t length = shape_key(formula, origin);
  Shape* found = length != kUnshaped ? find_shape(std::string_view(key_buffer_.data(), length)) : nullptr;
  return view_keyed(formula, origin, scratch, length, found, kept);
}

FormulaShapes::View FormulaShapes::view_keyed(std::string_view formula, CellAddress origin, ParseScratch& scratch,
                                              std::size_t length, Shape* found, Handle* kept) {
  if (length != kUnshaped) {
    const std::string_view key(key_buffer_.data(), length);
    ++lookups_;
    if (found) {
      *kept = handle_of(found);
      if (std::optional<View> moved = moved_view(*found, origin)) {
        ++hits_;
        return *moved;
      }
    } else {
      std::optional<ErrorValue> error = parse_formula_into(formula, unshaped_, scratch);
      if (Shape* shape = add_shape(key, error, unshaped_, origin)) {
        *kept = handle_of(shape);
        if (!error) return View{std::nullopt, &shape->tree};
      }
      return error ? View{error, nullptr} : View{std::nullopt, &unshaped_};
    }
  }
  std::optional<ErrorValue> error = parse_formula_into(formula, unshaped_, scratch);
  return error ? View{error, nullptr} : View{std::nullopt, &unshaped_};
}

std::optional<ErrorValue> FormulaShapes::parse(std::string_view formula, CellAddress origin, Expr& out,
                                               ParseScratch& scratch, Handle* kept) {
  if (enabled_ && lookups_ == kTrialLookups && hits_ * 4 < lookups_) enabled_ = false;
  const std::size_t length = enabled_ ? build_key(formula, origin, {}, nullptr) : kUnshaped;
  if (length == kUnshaped) return parse_formula_into(formula, out, scratch);
  const std::string_view key(key_buffer_.data(), length);
  ++lookups_;
  if (Shape* found = find_shape(key)) {
    if (kept) *kept = handle_of(found);
    ++hits_;
    return parse(handle_of(found), formula, origin, out, scratch);
  }
  std::optional<ErrorValue> error = parse_formula_into(formula, out, scratch);
  if (Shape* shape = add_shape(key, error, out, origin)) {
    if (kept) *kept = handle_of(shape);
  }
  return error;
}

FormulaShapes::Shape* FormulaShapes::add_shape(std::string_view key, const std::optional<ErrorValue>& error,
                                               const Expr& tree, CellAddress origin) {
  std::vector<ExprId> references = error ? std::vector<ExprId>{} : reference_nodes(tree);
  std::vector<Anchors> anchors = key_anchors(key);
  if (shapes_.size() >= kMaxShapes || (!error && corner_count(tree, references) != anchors.size())) return nullptr;
  std::vector<Move> moves = error ? std::vector<Move>{} : moving_corners(tree, references, anchors);
  last_ = &*shapes_
                .emplace(std::string(key), Shape{error, error ? Expr{} : tree, origin, std::move(anchors),
                                                 std::move(references), std::move(moves)})
                .first;
  last_->second.key = &last_->first;
  return &last_->second;
}

FormulaShapes::Handle FormulaShapes::shape_of(std::string_view formula, CellAddress origin, ParseScratch& scratch) {
  return shape_of(formula, origin, scratch, Handle{});
}

FormulaShapes::Handle FormulaShapes::shape_of(std::string_view formula, CellAddress origin, ParseScratch& scratch,
                                              Handle likely) {
  bool same = false;
  const std::size_t length =
      likely ? shape_key(formula, origin, *likely.shape_->key, &same) : shape_key(formula, origin);
  if (length == kUnshaped) return {};
  const std::string_view key(key_buffer_.data(), length);
  ++lookups_;
  if (same) {
    ++hits_;
    return likely;
  }
  if (Shape* found = find_shape(key)) {
    ++hits_;
    return handle_of(found);
  }
  // Parsed apart from unshaped_, which the last view may point to.
  const std::optional<ErrorValue> error = parse_formula_into(formula, fresh_, scratch);
  return handle_of(add_shape(key, error, fresh_, origin));
}

std::optional<ErrorValue> FormulaShapes::parse(Handle handle, std::string_view formula, CellAddress origin, Expr& out,
                                               ParseScratch& scratch) {
  assert(handle && "a parse by handle needs a kept shape");
  const Shape& shape = *handle.shape_;
  if (shape.error) return shape.error;
  out = shape.tree;
  if (move_references(out, shape.moves, std::int64_t{origin.col} - shape.origin.col,
                      std::int64_t{origin.row} - shape.origin.row)) {
    return std::nullopt;
  }
  return parse_formula_into(formula, out, scratch);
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
