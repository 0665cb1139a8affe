/*
 * Makes three process-wide element pools once through a once gate: locks (20 per chunk), timer
 * elements (20) and list elements (400). VXAGF_InitializeClasses tests the gate first, so later
 * calls skip the once call. A pool that cannot be made raises the no-memory report naming its
 * line.
 */
#include "agent/messaging/ygtbufwk.h"

#include <new>

#include "agent/messaging/ygtbuffd.h"
#include "agent/messaging/ygtbulck.h"
#include "agent/messaging/ygtbulst.h"
#include "agent/messaging/ygtbumem.h"
#include "agent/messaging/ygtbutmr.h"
#include "runtime/yrs/bss1.h"

namespace {

BSS1_OnceGate g_classesGate = BSS1_ONCE_INIT;

// Elements per chunk and the lines the first-failure reports name.
constexpr unsigned long kLocksPerChunk = 20;
constexpr unsigned long kTimerElementsPerChunk = 20;
constexpr unsigned long kListElementsPerChunk = 400;
constexpr int kLockPoolLine = 74;
constexpr int kTimerPoolLine = 82;
constexpr int kListPoolLine = 65;

// nothrow new turns a failure into null, which becomes the raised report rather than a C++
// exception. vxagf_ras_throw_sa does not return, so null is never returned.
MemPool* MakePool(unsigned long size, unsigned long perChunk, int line) {
  MemPool* pool = new (std::nothrow) MemPool(size, perChunk);
  if (!pool) vxagf_ras_throw_sa(VXAGF_NO_MEMORY, "ygtbufwk", line);
  return pool;
}

}  // namespace

void VXAGF_CreateClassPools(void*) {
  // The pools are made in order. A failure on a later pool raises after the earlier pools are
  // already set.
  VXAGF_Lock::_pool = MakePool(sizeof(VXAGF_Lock), kLocksPerChunk, kLockPoolLine);
  VXGT_timer_elmt::_pool = MakePool(sizeof(VXGT_timer_elmt), kTimerElementsPerChunk, kTimerPoolLine);
  LinkedListElem::_pool = MakePool(sizeof(LinkedListElem), kListElementsPerChunk, kListPoolLine);
}

void VXAGF_InitializeClasses(const char* unit, int line) {
  // Once the gate is done, BSS1_InitializeOnce is not called at all.
  if (!BSS1_ONCE_DONE(g_classesGate)) BSS1_InitializeOnce(&g_classesGate, VXAGF_CreateClassPools, nullptr, unit, line);
}
