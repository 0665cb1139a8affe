// The round-robin set behind VXAGF_LockPool and VXAGF_RecursiveLockPool: n locks made with
// the pool and handed out in turn under the pool's own lock.
#pragma once

#include <new>

#include "agent/messaging/ygtbulck.h"

namespace agtbase::internal {

template <class T>
class RoundRobin {
 public:
  // False when n < 1 or the locks cannot be had; the set then hands out null.
  bool Create(short n) {
    if (n > 0) m_items = new (std::nothrow) T[n];
    m_size = m_items ? n : 0;
    return m_items != nullptr;
  }
  ~RoundRobin() { delete[] m_items; }

  // Items of its own, as many as the other set has.
  void CopyShape(const RoundRobin& other) {
    if (this == &other) return;
    VXAGF_LockMutex hold(&m_own);
    delete[] m_items;
    m_items = other.m_size > 0 ? new (std::nothrow) T[other.m_size] : nullptr;
    m_size = m_items ? other.m_size : 0;
    m_last = m_items ? other.m_last : 0;
  }

  T* Next() {
    VXAGF_LockMutex hold(&m_own);
    if (m_size <= 0) return nullptr;
    m_last = static_cast<short>((m_last + 1) % m_size);
    return &m_items[m_last];
  }

 private:
  short m_size = 0;
  short m_last = 0;
  VXAGF_Lock m_own;
  T* m_items = nullptr;
};

}  // namespace agtbase::internal
