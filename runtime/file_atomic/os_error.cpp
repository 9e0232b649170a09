#include "runtime/file_atomic/os_error.h"

#include <string.h>

namespace orvo::file_atomic {

namespace {

// glibc offers the GNU strerror_r (answers a pointer that may or may not point
// into the buffer) or the XSI one (fills the buffer, answers 0 on success),
// depending on feature macros; overloading on the result serves both.
[[maybe_unused]] std::string error_text_from(const char* text, const char*, int) { return text; }

[[maybe_unused]] std::string error_text_from(int result, const char* buffer, int error_number) {
  if (result == 0) return buffer;
  return "Unknown error " + std::to_string(error_number);
}

}  // namespace

std::string os_error_text(int error_number) {
  char buffer[256] = {};
  return error_text_from(strerror_r(error_number, buffer, sizeof buffer), buffer, error_number);
}

}  // namespace orvo::file_atomic
