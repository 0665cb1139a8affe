// Library start and stop, the error field and the shift state.
#include <new>

#include "nls/core/tcint.h"

extern "C" {

int TCInit(const char* localeDir, TCAllocFn allocFn, TCFreeFn freeFn, TCAllocFn objAllocFn, TCFreeFn objFreeFn,
           uintptr_t hookData, uint32_t options) {
  // The global area is made only by the first call, or again after the last TCTerm has freed it.
  // Its block comes from the object hook given to that call, or from TCDefaultAlloc when none is
  // given.
  if (!tcGlobals) {
    TCAllocFn alloc = objAllocFn ? objAllocFn : TCDefaultAlloc;
    void* block = alloc(hookData, sizeof(TCGlobals));
    if (!block) {
      TCTrace(0x80, "Unable to allocate %d bytes for globals", int(sizeof(TCGlobals)));
      return TCE_NOMEM;
    }
    TCTrace(0x10, "Creating global area");
    // Zeroing leaves initCount at 0 and objManager null, so the branch below treats this as a
    // first start.
    std::memset(block, 0, sizeof(TCGlobals));
    auto* g = static_cast<TCGlobals*>(block);
    TCSysLockInit(&g->lock);
    // The block goes back through the hook that gave it, whatever a later call installs.
    tcObjAllocFn = alloc;
    tcObjFreeFn = objFreeFn ? objFreeFn : TCDefaultFree;
    g->hookData = hookData;
    tcGlobals = g;
  }
  TCSysLockGet(&tcGlobals->lock);
  TCTrace(0x10, "TesselC init count = %d", tcGlobals->initCount);
  int result = 0;
  // A later start only raises the count. It leaves the hooks, separators and object manager as the
  // first start set them, and the locale directory, options and hooks it is given go unused.
  if (tcGlobals->initCount > 0) {
    ++tcGlobals->initCount;
  } else {
    std::memcpy(tcGlobals->nameSeparator, "_", 2);
    std::memcpy(tcGlobals->dirSeparator, "/", 2);
    tcGlobals->alignment = 4;
    tcAllocFn = allocFn ? allocFn : TCDefaultAlloc;
    tcFreeFn = freeFn ? freeFn : TCDefaultFree;
    tcObjAllocFn = objAllocFn ? objAllocFn : TCDefaultAlloc;
    tcObjFreeFn = objFreeFn ? objFreeFn : TCDefaultFree;
    // A hookData of zero keeps the value stored when the block was made.
    if (hookData) tcGlobals->hookData = hookData;
    int warning = 0;
    TCObjManager* mgr = TCInitObjManager(localeDir, options, &warning);
    // When the object manager cannot be built, initCount stays 0 and the global area stays
    // allocated. The next TCInit then runs this first-start branch again.
    if (!mgr) {
      result = TCE_OBJMGR;
    } else {
      tcGlobals->objManager = mgr;
      tcGlobals->initCount = 1;
      // A directory warning still counts as a started library with a count of 1.
      result = warning ? TCE_DIRWARN : 0;
    }
  }
  TCSysLockRelease(&tcGlobals->lock);
  return result;
}

int TCTerm() {
  // A stop with no global area, or with a count already at 0, fails with TCE_OBJMGR and changes
  // nothing.
  if (!tcGlobals) return TCE_OBJMGR;
  TCSysLockGet(&tcGlobals->lock);
  if (tcGlobals->initCount == 0) {
    TCSysLockRelease(&tcGlobals->lock);
    return TCE_OBJMGR;
  }
  // Only the stop that brings the count to 0 tears anything down. Earlier stops return 0 under the
  // lock.
  if (--tcGlobals->initCount > 0) {
    TCSysLockRelease(&tcGlobals->lock);
    return 0;
  }
  int result = 0;
  // The global locale is cleared and released before the object manager it was built from is
  // ended.
  if (tcGlobalLocale) {
    TCLocale* old = tcGlobalLocale;
    tcGlobalLocale = nullptr;
    result = TCReleaseLocale(old, 0);
  }
  TCObjManager* mgr = tcGlobals->objManager;
  tcGlobals->objManager = nullptr;
  if (mgr) {
    int rc = TCTermObjManager(mgr);
    // The first failure wins: a locale release error is kept over the manager's.
    if (rc && !result) result = rc;
  }
  TCGlobals* g = tcGlobals;
  // The lock is released and destroyed while its block still exists. tcGlobals is nulled before
  // the block goes back through the object free hook with the stored hookData.
  TCSysLockRelease(&g->lock);
  TCSysLockDestroy(&g->lock);
  tcGlobals = nullptr;
  tcObjFreeFn(g->hookData, g);
  return result;
}

int TCGetError(TCLocale* locale) {
  TCLocale* loc = TCResolve(locale);
  // The error is the one the resolved handle's last getter or setter stored. With nothing to
  // resolve, the result is TCE_BADARG.
  return loc ? loc->lastError : TCE_BADARG;
}

void TCInitState(TCLocale* locale, TCState* state) {
  TCLocale* loc = TCResolve(locale);
  // Each half runs on its own: a null state still clears the error, and a handle that cannot be
  // resolved still zeroes the state.
  if (loc) loc->lastError = 0;
  if (state) *state = 0;
}

}  // extern "C"
