// Raising a runtime status through the fault frames of the base services: the innermost
// PFM1 region of the calling thread receives it.
#pragma once

#include <cstdint>

#include "runtime/yrs/pfm1.h"

[[noreturn]] inline void ynw_raise(uint32_t status) { PFM1__Raise(PFM1_Thread(), status); }

// Runs body in a region: 0, or the status raised inside it.
template <class F>
uint32_t ynw_protect(F&& body) {
  return yrs::Protect(static_cast<F&&>(body));
}
