// Counts every heap allocation of the process, so that a benchmark can report
// how many its iterations make: `cadrel::bench::allocations()` before and
// after, divided by the iterations.
//
// The header replaces the global operator new and delete, which may be
// defined once per program and never inline: include it in exactly one
// source file of a benchmark program. new and delete stay a matched pair of
// malloc and free; g++ cannot see that through the replacement and warns of
// a mismatch at the call sites, so that warning is off in the including file.
#pragma once

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace cadrel::bench {

inline std::atomic<std::uint64_t> g_allocations{0};

// The number of allocations made so far by the whole process.
inline std::uint64_t allocations() { return g_allocations.load(std::memory_order_relaxed); }

}  // namespace cadrel::bench

#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
  cadrel::bench::g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
