// The text of an operating-system error number, for messages shown to users.
//
// Uses strerror_r, so any thread may call it at any time. Never fails: an
// unknown number gives the system's "Unknown error N" text.
#pragma once

#include <string>

namespace orvo::file_atomic {

std::string os_error_text(int error_number);

}  // namespace orvo::file_atomic
