/*
 * Compiles SUMIF and COUNTIF style criteria and builds sparse match masks over argument areas. A
 * Criterion is read once from a value and then matched against each cell. criteria_pair_mask
 * evaluates the range before the criterion and builds a mask whose fallback is the answer for an
 * Empty cell, listing only the positions that differ. multi_criteria_mask ANDs the masks of
 * successive pairs with combine_masks. masked_sum walks a values argument against a mask and
 * counts matching positions the walk never visits as Empty cells.
 */
#include "formula/criteria.h"

#include <algorithm>
#include <cmath>

#include "formula/function_helpers.h"
#include "model/decimal_number.h"
#include "model/unicode.h"

namespace cadrel {

Criterion::Criterion(const CellValue& criterion) {
  const std::string* text = std::get_if<std::string>(&criterion);
  if (text) {
    const std::string_view trimmed = trim_white_space(*text);
    // Two-character operators are tried before their one-character prefixes, so "<=5" reads as Le
    // with operand "5", not as Lt with "=5".
    static constexpr std::pair<std::string_view, Op> kOperators[] = {
        {"<=", Op::Le}, {">=", Op::Ge}, {"<>", Op::Ne}, {"<", Op::Lt}, {">", Op::Gt}, {"=", Op::Eq}};
    for (const auto& [prefix, op] : kOperators) {
      if (trimmed.starts_with(prefix)) {
        op_ = op;
        text_ = std::string(trim_white_space(trimmed.substr(prefix.size())));
        // If the operand does not parse as a number, number_ stays empty and only Eq and Ne can
        // match, by comparing text.
        number_ = parse_decimal_number(text_);
        return;
      }
    }
  }
  // Non-text values and text without an operator become Plain criteria, matched by number where
  // the criterion gives one and otherwise by text.
  number_ = value_to_number(criterion);
  text_ = value_to_text(criterion);
}

bool Criterion::matches(const CellValue& value) const {
  if (op_ == Op::Plain) {
    if (number_) {
      // When both sides give numbers, the numbers alone decide. Text is compared only when the
      // criterion or the value has no number.
      if (std::optional<double> n = value_to_number(value)) return *n == *number_;
    }
    return value_to_text(value) == text_;
  }
  if (!number_) {
    if (op_ == Op::Eq) return value_to_text(value) == text_;
    if (op_ == Op::Ne) return value_to_text(value) != text_;
    // Ordering operators whose operand is not a number match nothing.
    return false;
  }
  const std::optional<double> n = value_to_number(value);
  // A value with no number fails every numeric comparison, "<>" included.
  if (!n) return false;
  const double a = *n;
  const double b = *number_;
  switch (op_) {
    case Op::Eq: return a == b;
    case Op::Ne: return a != b;  // the one operator a NaN satisfies
    case Op::Lt: return a < b;
    case Op::Gt: return a > b;
    case Op::Le: return a <= b;
    case Op::Ge: return a >= b;
    case Op::Plain: break;
  }
  return false;
}

bool matches_criteria(const CellValue& value, const CellValue& criterion) {
  return Criterion(criterion).matches(value);
}

namespace {

// Comparator for lower_bound over the ascending differing list; it looks only at positions.
bool differing_before(const std::pair<std::uint64_t, bool>& d, std::uint64_t p) { return d.first < p; }

// Counts the listed positions below limit with a binary search, not a scan.
std::uint64_t differing_below(const MatchMask& mask, std::uint64_t limit) {
  return static_cast<std::uint64_t>(
      std::lower_bound(mask.differing.begin(), mask.differing.end(), limit, differing_before) -
      mask.differing.begin());
}

}  // namespace

bool MatchMask::at(std::uint64_t position) const {
  // A position at or past length is false whatever the fallback says.
  if (position >= length) return false;
  auto it = std::lower_bound(differing.begin(), differing.end(), position, differing_before);
  return it != differing.end() && it->first == position ? it->second : fallback;
}

std::uint64_t MatchMask::count_true_below(std::uint64_t limit) const {
  limit = std::min(limit, length);
  const std::uint64_t listed = differing_below(*this, limit);
  // With fallback true, the listed positions are the non-matches, so matches are limit minus
  // listed. For example, with length 10, fallback true, (3,false) and (7,false) listed and limit
  // 5, the count is 5 - 1 = 4.
  return fallback ? limit - listed : listed;
}

MaskOrError criteria_pair_mask(const FunctionArgs& args, std::size_t range, std::size_t criterion,
                               bool error_criterion_is_value) {
  // The range is expanded (its cells evaluated) before the criterion; the
  // second walk reads the values the first one computed.
  const bool is_area = args.area(range).has_value();
  std::optional<CellValue> single;
  if (is_area) {
    // The visitor returns true so the walk covers the whole area; it keeps nothing.
    args.context().visit_area(*args.area(range), [](CellAddress, const CellValue&) { return true; });
  } else {
    single = args.eval(range);
  }
  const CellValue criterion_value = args.eval(criterion);
  // An error criterion yields a mask of length 0 together with the error, unless the caller asks
  // for it to be matched as a value.
  if (const ErrorValue* e = std::get_if<ErrorValue>(&criterion_value); e && !error_criterion_is_value) {
    return {{}, *e};
  }
  const Criterion compiled(criterion_value);
  if (is_area) return {area_mask(args, range, compiled), std::nullopt};
  MaskOrError out;
  out.mask.length = 1;
  // A single value gives a one-position mask. Position 0 is listed only when the value's answer
  // differs from the Empty answer.
  out.mask.fallback = compiled.matches(CellValue{});
  if (compiled.matches(*single) != out.mask.fallback) out.mask.differing.emplace_back(0, !out.mask.fallback);
  return out;
}

MatchMask area_mask(const FunctionArgs& args, std::size_t range, const Criterion& criterion) {
  MatchMask mask;
  // Unvisited positions are cells without input, so they take the Empty answer. The length comes
  // from the walk itself, not from the cells it visited.
  mask.fallback = criterion.matches(CellValue{});
  mask.length = visit_positions(args, range, [&](std::uint64_t position, const CellValue& value) {
                  const bool match = criterion.matches(value);
                  if (match != mask.fallback) mask.differing.emplace_back(position, match);
                  return true;
                }).length;
  return mask;
}

MatchMask combine_masks(const MatchMask& a, const MatchMask& b) {
  MatchMask out;
  out.length = std::min(a.length, b.length);
  // A position listed in neither mask takes the AND of both fallbacks.
  out.fallback = a.fallback && b.fallback;
  auto ia = a.differing.begin();
  auto ib = b.differing.begin();
  while (ia != a.differing.end() || ib != b.differing.end()) {
    std::uint64_t p = 0;
    // Each merge step takes the smaller head of the two lists. On equal heads it takes b's branch,
    // but both lists advance below.
    if (ib == b.differing.end() || (ia != a.differing.end() && ia->first < ib->first)) {
      p = ia->first;
    } else {
      p = ib->first;
    }
    // Both lists ascend, so once p reaches the shorter length no later entry can lie inside it.
    if (p >= out.length) break;
    const bool va = ia != a.differing.end() && ia->first == p ? (ia++)->second : a.fallback;
    const bool vb = ib != b.differing.end() && ib->first == p ? (ib++)->second : b.fallback;
    // Only answers that differ from the combined fallback are listed. With fallbacks true and
    // false the result's fallback is false, so a position listed true in b and unlisted in a is
    // listed true.
    if ((va && vb) != out.fallback) out.differing.emplace_back(p, va && vb);
  }
  return out;
}

MaskOrError multi_criteria_mask(const FunctionArgs& args, std::size_t first) {
  MaskOrError out;
  bool have_mask = false;
  // Stepping by two while i + 1 < size drops an odd last argument. With no pairs, the mask stays
  // default with length 0.
  for (std::size_t i = first; i + 1 < args.size(); i += 2) {
    MaskOrError pair = criteria_pair_mask(args, i, i + 1, false);
    // The first error criterion ends the loop, and the masks combined so far are dropped.
    if (pair.error) return pair;
    out.mask = have_mask ? combine_masks(out.mask, pair.mask) : std::move(pair.mask);
    have_mask = true;
  }
  return out;
}

MaskedSum masked_sum(const FunctionArgs& args, std::size_t values, const MatchMask& mask) {
  MaskedSum out;
  std::uint64_t visited_true = 0;
  std::uint64_t limit = mask.length;
  auto next = mask.differing.begin();
  const PositionedWalk walk = visit_positions(args, values, [&](std::uint64_t p, const CellValue& value) {
    // Returning false ends the walk at the mask's length.
    if (p >= limit) return false;
    while (next != mask.differing.end() && next->first < p) ++next;
    const bool match = next != mask.differing.end() && next->first == p ? next->second : mask.fallback;
    if (!match) return true;
    ++visited_true;
    if (std::optional<double> n = value_to_number(value)) {
      out.sum += *n;
      ++out.count;
    }
    return true;
  });
  limit = std::min(limit, walk.length);
  // The matching positions the walk did not visit are Empty: each adds 0 and counts.
  out.count += mask.count_true_below(limit) - visited_true;
  return out;
}

}  // namespace cadrel
