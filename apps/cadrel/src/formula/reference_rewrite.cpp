// Reference rewriting over formula text.
#include "formula/reference_rewrite.h"

#include <algorithm>
#include <limits>
#include <map>

#include "formula/char_cursor.h"
#include "model/cell_address.h"
#include "model/typed_input.h"
#include "runtime/base/utf8.h"

namespace cadrel {
namespace {

// Rewrites and reads the cell references inside formula text: shifting them for a row or column
// inserted or deleted, moving relative ones by an offset as a fill or paste writes them, and
// finding each reference with its character span. All three go through walk_candidates, which
// copies the text, passes quoted strings through whole, leaves letter runs after a number or
// before a call alone, and offers each other letter or $ run to a callback whose returned text
// replaces it. read_reference_token splits a candidate into anchors, letters and digits;
// write_reference rebuilds one, clamping column and row number to kMaxNumber.
constexpr std::uint64_t kMaxNumber = 4294967295ULL;

// A candidate read as [$]letters[$]digits.
struct ReferenceToken {
  bool col_anchor = false;
  std::string_view letters;
  bool row_anchor = false;
  std::string_view digits;
};

// The whole string must be one reference: "$B$12" gives both anchors, letters "B" and digits "12",
// while "B12x", "$12" or "B" give nothing.
std::optional<ReferenceToken> read_reference_token(std::string_view s) {
  ReferenceToken t;
  std::size_t i = 0;
  if (i < s.size() && s[i] == '$') t.col_anchor = true, ++i;
  std::size_t letters = i;
  while (i < s.size() && is_ascii_letter(static_cast<unsigned char>(s[i]))) ++i;
  if (i == letters) return std::nullopt;
  t.letters = s.substr(letters, i - letters);
  if (i < s.size() && s[i] == '$') t.row_anchor = true, ++i;
  std::size_t digits = i;
  while (i < s.size() && is_ascii_digit(static_cast<unsigned char>(s[i]))) ++i;
  if (i == digits || i != s.size()) return std::nullopt;
  t.digits = s.substr(digits, i - digits);
  return t;
}

// Digits as an unsigned number up to `limit`, nothing beyond.
std::optional<std::uint64_t> read_digits(std::string_view digits, std::uint64_t limit) {
  // Stops as soon as the running value passes the limit, so with kMaxNumber "4294967296" fails;
  // leading zeros are accepted ("007" is 7).
  std::uint64_t v = 0;
  for (char c : digits) {
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > limit) return std::nullopt;
  }
  return v;
}

// Takes a 1-based row number; values past kMaxNumber are written as kMaxNumber instead of wrapping
// in the 32-bit casts.
std::string write_reference(bool col_anchor, std::uint64_t col, bool row_anchor, std::uint64_t row_number) {
  std::string out;
  if (col_anchor) out += '$';
  out += column_letters(static_cast<std::uint32_t>(std::min<std::uint64_t>(col, kMaxNumber)));
  if (row_anchor) out += '$';
  out += std::to_string(std::min<std::uint64_t>(row_number, kMaxNumber));
  return out;
}

// The shared walk: copies the text, calling `candidate` for each candidate
// that is not left alone (with its character span); a returned text replaces it.
template <class F>
std::string walk_candidates(std::u32string_view chars, std::size_t from, std::string out, F&& candidate) {
  out.reserve(chars.size() + 8);
  CharCursor cur{chars, from};
  while (!cur.at_end()) {
    char32_t c = cur.peek();
    // The quotes are copied with the string; an unclosed string runs to the end of the text.
    if (c == '"') {
      std::size_t start = cur.pos;
      ++cur.pos;
      cur.scan_to_quote();
      if (!cur.at_end()) ++cur.pos;
      out += cur.text_since(start);
      continue;
    }
    if (c == '$' || is_ascii_letter(c)) {
      std::size_t start = cur.pos;
      cur.scan_reference_chars();
      std::string text = cur.text_since(start);
      // Letters right after a digit or '.' belong to a number, e.g. the "e3" of "1e3", so they are
      // never treated as references.
      bool after_number = start > 0 && (chars[start - 1] == '.' || is_ascii_digit(chars[start - 1]));
      CharCursor look = cur;
      look.skip_whitespace();
      // A name followed by '(' (spaces allowed between) is a function call, e.g. "SUM (", and is
      // copied unchanged.
      bool before_call = look.peek() == '(' && !look.at_end();
      if (after_number || before_call) {
        out += text;
        continue;
      }
      std::optional<std::string> replaced = candidate(text, start, cur);
      out += replaced ? *replaced : text;
      continue;
    }
    // Every other character is encoded back to UTF-8 one code point at a time.
    orvo::append_utf8(out, c);
    ++cur.pos;
  }
  return out;
}

}  // namespace

// A row equal to the deleted one is gone; rows below move up one: deleting index 2 turns row 5
// into 4 and leaves row 1.
std::optional<CellAddress> adjust_index_for_deleted_row(std::uint32_t deleted, CellAddress at) {
  if (at.row == deleted) return std::nullopt;
  if (at.row > deleted) --at.row;
  return at;
}

std::optional<CellAddress> adjust_index_for_deleted_column(std::uint32_t deleted, CellAddress at) {
  if (at.col == deleted) return std::nullopt;
  if (at.col > deleted) --at.col;
  return at;
}

// Anything that is not a reference, or a row number 0 or past kMaxNumber, gives nothing and the
// walk keeps the text; anchors never stop a shift. InsertRow at index 2: "B3" becomes "B4", "B2"
// stays; DeleteRow at index 2: "B3" becomes "#REF!".
std::optional<std::string> rewrite_cell_reference(std::string_view candidate, StructuralEdit edit, std::uint32_t index) {
  auto token = read_reference_token(candidate);
  if (!token) return std::nullopt;
  auto col = column_index_from_letters(token->letters);
  auto number = read_digits(token->digits, kMaxNumber);
  if (!col || !number || *number == 0) return std::nullopt;
  // The digits are 1-based; the address holds a 0-based row.
  CellAddress at{*col, static_cast<std::uint32_t>(*number - 1)};
  std::uint64_t new_col = at.col, new_row = at.row;
  switch (edit) {
    case StructuralEdit::DeleteRow: {
      auto moved = adjust_index_for_deleted_row(index, at);
      if (!moved) return std::string("#REF!");
      new_row = moved->row;
      break;
    }
    case StructuralEdit::DeleteColumn: {
      auto moved = adjust_index_for_deleted_column(index, at);
      if (!moved) return std::string("#REF!");
      new_col = moved->col;
      break;
    }
    case StructuralEdit::InsertRow:
      if (at.row >= index) ++new_row;
      break;
    case StructuralEdit::InsertColumn:
      if (at.col >= index) ++new_col;
      break;
  }
  return write_reference(token->col_anchor, new_col, token->row_anchor, new_row + 1);
}

// Text that is not a formula comes back as it is; the walk starts after the first character and
// the output starts with "=".
std::string shift_formula_references(std::string_view raw, StructuralEdit edit, std::uint32_t index) {
  if (!is_formula_input(raw)) return std::string(raw);
  std::u32string chars = decode_utf8(raw);
  return walk_candidates(chars, 1, "=", [&](const std::string& text, std::size_t, CharCursor&) {
    return rewrite_cell_reference(text, edit, index);
  });
}

// Only unanchored parts move: with drow 9, "A1" becomes "A10" while "$A$1" and "B$1" stay; rows
// clamp to 1, so "A1" with drow -5 stays "A1", and columns clamp to 0.
std::string offset_formula_references(std::string_view raw, std::int64_t dcol, std::int64_t drow) {
  if (!is_formula_input(raw) || (dcol == 0 && drow == 0)) return std::string(raw);
  // Offsets beyond the address space only clamp; bounding them keeps the sums exact.
  const std::int64_t bound = std::int64_t{1} << 40;
  // With deltas bounded by 2^40 and the row number capped at 2^50 below, c + dcol and r + drow
  // cannot overflow int64.
  dcol = std::clamp(dcol, -bound, bound);
  drow = std::clamp(drow, -bound, bound);
  std::u32string chars = decode_utf8(raw);
  return walk_candidates(chars, 1, "=", [&](const std::string& text, std::size_t, CharCursor&) -> std::optional<std::string> {
    auto token = read_reference_token(text);
    if (!token) return std::nullopt;
    auto col = column_index_from_letters(token->letters);
    auto number = read_digits(token->digits, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()));
    if (!col || !number) return std::nullopt;
    std::int64_t c = *col, r = static_cast<std::int64_t>(std::min<std::uint64_t>(*number, std::uint64_t{1} << 50));
    if (!token->col_anchor) c = std::clamp<std::int64_t>(c + dcol, 0, kMaxNumber);
    if (!token->row_anchor) r = std::clamp<std::int64_t>(r + drow, 1, kMaxNumber);
    return write_reference(token->col_anchor, static_cast<std::uint64_t>(c), token->row_anchor,
                           static_cast<std::uint64_t>(r));
  });
}

// Records only: the callback always returns nothing, so the copied text is dropped. start and end
// count code points, not bytes.
std::vector<FormulaReference> find_formula_references(std::string_view formula) {
  std::vector<FormulaReference> found;
  std::u32string chars = decode_utf8(formula);
  walk_candidates(chars, 0, std::string(), [&](const std::string& text, std::size_t start, CharCursor& cur) -> std::optional<std::string> {
    auto first = parse_cell_address(text);
    if (!first) return std::nullopt;
    FormulaReference ref;
    ref.start = static_cast<std::uint32_t>(start);
    ref.end = static_cast<std::uint32_t>(cur.pos);
    CellAddress second = *first;
    // When the token form does not read the text, the reference counts as having no anchors.
    ReferenceToken first_marks = read_reference_token(text).value_or(ReferenceToken{});
    ReferenceToken second_marks = first_marks;
    bool is_range = false;
    CharCursor look = cur;
    look.skip_whitespace();
    // A ':' followed by a valid address makes a range, and the walk skips the second corner so it
    // is not reported again; otherwise the first address is reported alone.
    if (!look.at_end() && look.peek() == ':') {
      ++look.pos;
      look.skip_whitespace();
      std::size_t second_start = look.pos;
      look.scan_reference_chars();
      const std::string second_text = look.text_since(second_start);
      if (auto b = parse_cell_address(second_text); b && look.pos > second_start) {
        second = *b;
        second_marks = read_reference_token(second_text).value_or(ReferenceToken{});
        is_range = true;
        ref.end = static_cast<std::uint32_t>(look.pos);
        cur.pos = look.pos;  // the walk resumes after the second corner
      }
    }
    // Each "$" stays with the column or row it was written on.
    const bool cols_in_order = first->col <= second.col, rows_in_order = first->row <= second.row;
    // Corners are put in order per axis: "$C3:A$1" gives c0 from A (not anchored), c1 from C
    // (anchored), r0 row 1 (anchored), r1 row 3 (not anchored).
    ref.c0 = cols_in_order ? first->col : second.col;
    ref.c1 = cols_in_order ? second.col : first->col;
    ref.r0 = rows_in_order ? first->row : second.row;
    ref.r1 = rows_in_order ? second.row : first->row;
    ref.c0_anchored = (cols_in_order ? first_marks : second_marks).col_anchor;
    ref.c1_anchored = (cols_in_order ? second_marks : first_marks).col_anchor;
    ref.r0_anchored = (rows_in_order ? first_marks : second_marks).row_anchor;
    ref.r1_anchored = (rows_in_order ? second_marks : first_marks).row_anchor;
    ref.text = cell_address_text(ref.c0, ref.r0);
    if (is_range) ref.text.append(":").append(cell_address_text(ref.c1, ref.r1));
    found.push_back(std::move(ref));
    return std::nullopt;
  });
  return found;
}

// Equal texts share a slot, numbered in order of first appearance: "A1", "B2", "A1" give 0, 1, 0.
// seen.size() is read before the insert, so a new text gets the next number.
std::vector<std::uint32_t> reference_colour_slots(const std::vector<FormulaReference>& references) {
  std::map<std::string, std::uint32_t> seen;
  std::vector<std::uint32_t> slots;
  slots.reserve(references.size());
  for (const FormulaReference& r : references) {
    auto [it, fresh] = seen.emplace(r.text, static_cast<std::uint32_t>(seen.size()));
    slots.push_back(it->second);
  }
  return slots;
}

}  // namespace cadrel
