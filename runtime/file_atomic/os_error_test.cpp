/*
 * Checks that os_error_text gives the system's words for known error numbers and "Unknown error N"
 * for an unknown one.
 */
#include "runtime/file_atomic/os_error.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

using orvo::file_atomic::os_error_text;

TEST(OsErrorText, GivesTheSystemsWordsForAnErrorNumber) {
  EXPECT_EQ(os_error_text(ENOENT), "No such file or directory");
  EXPECT_EQ(os_error_text(EEXIST), "File exists");
  EXPECT_EQ(os_error_text(ENOSPC), "No space left on device");
  EXPECT_EQ(os_error_text(123456), "Unknown error 123456");
}

}  // namespace
