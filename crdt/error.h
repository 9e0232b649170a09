// The one error type of the CRDT library: an expected failure with its text.
//
// Loading bad bytes, a merge that cannot be completed and a write aimed at an
// object that does not exist (or is of the other kind) return it through
// `orvo::Expected`; nothing is thrown.
#pragma once

#include <string>

namespace crdt {

struct Error {
  std::string message;
};

}  // namespace crdt
