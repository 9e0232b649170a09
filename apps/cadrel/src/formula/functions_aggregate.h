// The aggregate group's own helper that others may reuse: the median.
//
// Pure; safe on any thread.
#pragma once

#include <optional>
#include <span>

namespace cadrel {

// The median of the numbers in the IEEE total order (NaNs sort to the ends);
// nothing for none. Reorders `numbers`.
std::optional<double> median_of(std::span<double> numbers);

}  // namespace cadrel
