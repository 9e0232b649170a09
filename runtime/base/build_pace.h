// How many times slower this build runs than a release build.
//
// The runtime's bounds on waiting (a script's wait for idle, the save at
// exit) are there to turn a hang into a failure, not to time the work: a
// sanitizer build, several times slower on every path, waits in proportion.
// The tests wait by the same factor: the C++ tests through kTestPatience,
// the test scripts through CADREL_BUILD_SLOWDOWN, which the build reads from
// this file (cmake/cadrel.cmake), so keep each factor on its one line.
#pragma once

#include <chrono>

namespace orvo {

#ifdef ORVO_SANITIZED_BUILD
inline constexpr int kBuildSlowdown = 6;
#else
inline constexpr int kBuildSlowdown = 1;
#endif

// How long a test waits for work it started before it calls the work hung.
// Each wait ends as soon as its answer comes, so this bounds a fault and
// times nothing: it leaves room for a machine busy with other work, and
// grows with the pace of the build.
inline constexpr std::chrono::seconds kTestPatience{60 * kBuildSlowdown};

}  // namespace orvo
