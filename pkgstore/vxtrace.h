// Trace helpers of this library, on the outside trace library.
#pragma once

#include "runtime/yrs/ras1.h"

namespace pkgstore {

// This component writes its detail lines under class 0x01.
constexpr unsigned kTraceDetail = 0x01;
constexpr unsigned kTraceError = RAS1_ERROR;

// Writes a function's exit event (with its result when one was given) however it leaves.
class ExitEvent {
 public:
  ExitEvent(RAS1_EPB* epb, unsigned flags) : m_epb(epb), m_flags(flags) {}
  ~ExitEvent() {
    if (!(m_flags & RAS1_FLOW)) return;
    if (m_hasValue)
      RAS1_Event(m_epb, m_epb->line, RAS1_EV_EXIT_VALUE, m_value);
    else
      RAS1_Event(m_epb, m_epb->line, RAS1_EV_EXIT);
  }
  template <class T>
  T ret(T value) {
    m_value = int(value);
    m_hasValue = true;
    return value;
  }

 private:
  RAS1_EPB* m_epb;
  unsigned m_flags;
  int m_value = 0;
  bool m_hasValue = false;
};

}  // namespace pkgstore

// Entry block, entry event and exit guard of a traced function; `return VX_RET(x);`.
#define VX_FLOW(name) \
  RAS1_ENTRY(name);   \
  RAS1_ENTER();       \
  pkgstore::ExitEvent vx_exit_(&RAS1__epb, RAS1__flags)
#define VX_RET(value) vx_exit_.ret(value)
