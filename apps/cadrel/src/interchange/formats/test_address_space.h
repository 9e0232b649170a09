// Test helper: runs a read in a child process whose address space is held to
// a limit, so that a test can show what reading a hostile file costs in
// memory without timing anything: past the limit every allocation fails.
//
// Sanitizers reserve terabytes of address space, so there no limit can be
// set: tests skip with CADREL_SKIP_WITHOUT_ADDRESS_SPACE_LIMIT().
#pragma once

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <functional>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define CADREL_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define CADREL_ADDRESS_SANITIZER 1
#endif
#endif
#ifdef CADREL_ADDRESS_SANITIZER
#define CADREL_SKIP_WITHOUT_ADDRESS_SPACE_LIMIT() GTEST_SKIP() << "address space cannot be limited under AddressSanitizer"
#else
#define CADREL_SKIP_WITHOUT_ADDRESS_SPACE_LIMIT() static_cast<void>(0)
#endif

namespace cadrel::test {

// The address space this process holds, in bytes.
inline std::uint64_t address_space_bytes() {
  std::ifstream statm("/proc/self/statm");
  std::uint64_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
}

// What became of a child of run_within_address_space.
enum ChildExit : int {
  kChildDone = 0,
  kChildNoLimit = 2,     // the limit could not be set
  kChildOutOfMemory = 4, // an allocation failed
  kChildKilled = -1,     // it died by a signal
};

// Runs `body` in a forked child whose address space is held to `limit`
// bytes; answers `body`'s exit code (kChildDone, or one of its own
// choosing), or one of the codes above.
inline int run_within_address_space(std::uint64_t limit, const std::function<int()>& body) {
  const pid_t child = fork();
  if (child < 0) return kChildKilled;
  if (child == 0) {
    const rlimit most{limit, limit};
    if (setrlimit(RLIMIT_AS, &most) != 0) _exit(kChildNoLimit);
    try {
      _exit(body());
    } catch (const std::bad_alloc&) {
      _exit(kChildOutOfMemory);
    }
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status)) return kChildKilled;
  return WEXITSTATUS(status);
}

}  // namespace cadrel::test
