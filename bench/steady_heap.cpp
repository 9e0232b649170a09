// Linked into the benchmarks that load and free whole documents, so that
// each iteration meets the same heap. By default glibc returns the freed top
// of the heap to the system past a threshold that it moves as large blocks
// come and go, so whether a freed document's pages were kept, and the time
// of the next iteration (by a factor of up to four), depended on what ran
// before. Here freed memory stays in the process for the next iteration to
// reuse, and blocks over the fixed mmap threshold (128 KiB) are mapped fresh
// each time, as the first open in a new process maps them.
#include <malloc.h>

#include <cstdlib>

namespace {

const bool kSteadyHeap = [] {
  if (mallopt(M_TRIM_THRESHOLD, 1 << 30) != 1) std::abort();
  return true;
}();

}  // namespace
