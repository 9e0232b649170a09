// The criterion language of SUMIF, COUNTIF, AVERAGEIF and their several-
// criteria forms, and the match masks they build over cell areas.
//
// A criterion is any value; a text criterion may open with a comparison
// operator ("<=", ">=", "<>", "<", ">", "="). There are no wildcards, and text
// comparisons are exact and case-sensitive. Masks are sparse: one answer for
// every cell without input plus the positions whose answer differs, so an
// area as large as a whole column costs what its cells with input cost.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formula/function_api.h"

namespace cadrel {

// A criterion read once, matched against many values.
class Criterion {
 public:
  explicit Criterion(const CellValue& criterion);
  bool matches(const CellValue& value) const;

 private:
  enum class Op : std::uint8_t { Plain, Eq, Ne, Lt, Gt, Le, Ge };
  Op op_ = Op::Plain;
  std::optional<double> number_;  // the criterion's (or the operand's) number
  std::string text_;              // the criterion's text (or the operand)
};

bool matches_criteria(const CellValue& value, const CellValue& criterion);

// Which positions of an area match. Positions past `length` never match.
struct MatchMask {
  std::uint64_t length = 0;
  bool fallback = false;                                  // the answer of unlisted positions
  std::vector<std::pair<std::uint64_t, bool>> differing;  // ascending; each answer != fallback

  bool at(std::uint64_t position) const;
  // How many positions below `limit` (and below `length`) match.
  std::uint64_t count_true_below(std::uint64_t limit) const;
};

// The mask of one (range, criterion) pair: the range is expanded first, then
// the criterion evaluated. An error criterion is matched as a value when
// `error_criterion_is_value`, else it is returned.
struct MaskOrError {
  MatchMask mask;
  std::optional<ErrorValue> error;
};
MaskOrError criteria_pair_mask(const FunctionArgs& args, std::size_t range, std::size_t criterion,
                               bool error_criterion_is_value);

// The mask of argument `range`, an area whose cells are evaluated already,
// against a criterion evaluated already.
MatchMask area_mask(const FunctionArgs& args, std::size_t range, const Criterion& criterion);

// The AND of both masks, cut to the shorter.
MatchMask combine_masks(const MatchMask& a, const MatchMask& b);

// The pairs (range, criterion) from argument `first` on, an odd last argument
// ignored; the first error criterion ends it. No pair gives an empty mask.
MaskOrError multi_criteria_mask(const FunctionArgs& args, std::size_t first);

// Sum and count over the positions where the mask holds and the value of
// argument `values` gives a number (an Empty cell adds 0 and counts).
struct MaskedSum {
  double sum = 0;
  std::uint64_t count = 0;
};
MaskedSum masked_sum(const FunctionArgs& args, std::size_t values, const MatchMask& mask);

}  // namespace cadrel
