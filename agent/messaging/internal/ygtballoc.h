// Where the base library takes memory from the general heap, so that tests can make an
// allocation fail and see the library's fallback (single-thread mode, status 1, a refused
// insertion) without exhausting the machine.
//
//   agtbase::internal::ScopedAllocFailure fail("OrderedArray");   // the array cannot grow
//   EXPECT_EQ(array.AddEntry(key, value), 1);
#pragma once

#include <stddef.h>

namespace agtbase::internal {

// malloc(size), or null when a test made allocations of `what` fail.
void* Allocate(size_t size, const char* what);
void Release(void* p);

// While it lives, allocations whose `what` begins with `prefix` fail ("" fails all).
class ScopedAllocFailure {
 public:
  explicit ScopedAllocFailure(const char* prefix);
  ~ScopedAllocFailure();
  ScopedAllocFailure(const ScopedAllocFailure&) = delete;
  ScopedAllocFailure& operator=(const ScopedAllocFailure&) = delete;
};

}  // namespace agtbase::internal
