// How many times slower this build runs than a release build.
//
// The runtime's bounds on waiting (a script's wait for idle, the save at
// exit) are there to turn a hang into a failure, not to time the work: a
// sanitizer build, several times slower on every path, waits in proportion.
#pragma once

namespace orvo {

#ifdef ORVO_SANITIZED_BUILD
inline constexpr int kBuildSlowdown = 6;
#else
inline constexpr int kBuildSlowdown = 1;
#endif

}  // namespace orvo
