// Memory hooks, environment and byte-order probe; the lock and trace services of the
// base-services library as the locale library uses them.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "nls/core/tcint.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("tcnls");

TCGlobals* tcGlobals = nullptr;
TCAllocFn tcAllocFn = TCDefaultAlloc;
TCFreeFn tcFreeFn = TCDefaultFree;
TCAllocFn tcObjAllocFn = TCDefaultAlloc;
TCFreeFn tcObjFreeFn = TCDefaultFree;
TCLocale* tcGlobalLocale = nullptr;

// Hooks receive tcGlobals->hookData, or 0 while the globals are not yet set.
static uintptr_t HookData() { return tcGlobals ? tcGlobals->hookData : 0; }

extern "C" {

// The process heap stands for the Windows global heap.
void* TCDefaultAlloc(uintptr_t, size_t size) { return std::malloc(size ? size : 1); }
// Returns 1 for success; callers of the free hooks treat 0 as failure.
int TCDefaultFree(uintptr_t, void* block) {
  std::free(block);
  return 1;
}

void* TCMemAlloc(size_t size) { return tcAllocFn(HookData(), size); }
// A null block skips the hook and reports success (1).
int TCMemFree(void* block) { return block ? tcFreeFn(HookData(), block) : 1; }
void* TCObjMemAlloc(size_t size) { return tcObjAllocFn(HookData(), size); }
int TCObjMemFree(void* block) { return block ? tcObjFreeFn(HookData(), block) : 1; }

// Copies min(copy, size) bytes into a fresh block, so copy 100 into size 64 copies 64. If
// allocation fails, the old block is freed and null returned; on success the old block stays with
// the caller.
void* TCMemRealloc(void* old, size_t size, size_t copy) {
  void* block = TCMemAlloc(size);
  if (!block) {
    TCMemFree(old);
    return nullptr;
  }
  if (old && copy) std::memcpy(block, old, copy < size ? copy : size);
  return block;
}

void TCMemZero(void* block, size_t size) { std::memset(block, 0, size); }
void TCMemCopy(void* dst, const void* src, size_t size) { std::memcpy(dst, src, size); }

// Returns the length including the terminator and copies only when it fits. A value "abc" needs 4,
// so size 3 copies nothing and returns 4; 0 means the variable is unset.
int TCGetEnv(const char* name, char* buffer, int size) {
  const char* value = BSS1_GetEnv(name, nullptr);
  if (!value) return 0;
  int need = int(std::strlen(value)) + 1;
  if (need <= size) std::memcpy(buffer, value, need);
  return need;
}

// Returns 1 when the most significant byte is stored first and 2 otherwise; little-endian memory
// reads 03 02 01 00, giving 2.
int TCByteOrder() {
  uint32_t probe = 0x00010203;
  uint8_t bytes[4];
  std::memcpy(bytes, &probe, 4);
  return (bytes[0] == 0 && bytes[1] == 1 && bytes[2] == 2 && bytes[3] == 3) ? 1 : 2;
}

}  // extern "C"

void TCSysLockInit(TCSysLock* lock) { BSS1_InitializeLock(lock); }
void TCSysLockGet(TCSysLock* lock) { BSS1_GetLock(lock); }
void TCSysLockRelease(TCSysLock* lock) { BSS1_ReleaseLock(lock); }
void TCSysLockDestroy(TCSysLock* lock) { BSS1_DestroyLock(lock); }

void TCTrace(int cls, const char* fmt, ...) {
  RAS1_ENTRY("YLG");
  // Prints only when a bit of cls is also set in the unit's trace flags.
  if (!(RAS1__flags & unsigned(cls))) return;
  va_list ap;
  va_start(ap, fmt);
  RAS1_VPrintf(&RAS1__epb, __LINE__, fmt, ap);
  va_end(ap);
}
