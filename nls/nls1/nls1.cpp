// The NLS1_ layer: the once-per-process start of the library, the thread locales, locales by
// ids, and the locale-information operations with the bridges to the Windows thread locale.
#include "nls/nls1/nls1.h"

#include <cstdio>
#include <cstring>

#include "nls/core/tcint.h"
#include "platform/locale.h"
#include "runtime/yrs/bss1.h"

namespace {

// Source tag passed, with __LINE__, to both BSS1 resolvers.
constexpr const char* kSource = "ylgnls1";
constexpr int kNameSize = 128;

// 0 before the process start, 1 once the library runs, -1 when it failed to start.
int layerState = 0;

// The process block's data is one int, which InitProcess fills with the start code. The thread
// block's data is one TCLocale pointer per thread: InitThread fills it and TermThread releases it.
BSS1_ControlBlock processBlock = {int(sizeof(int)), InitProcess, TermProcess, 0, nullptr, 0};
BSS1_ControlBlock threadBlock = {int(sizeof(TCLocale*)), InitThread, TermThread, 0, nullptr, 0};

int* ProcessStatus() {
  // Once the data pointer is non-null, it is used without calling the resolver again. The first
  // caller goes through BSS1_ResolveProcess, which is what starts the library.
  void* data = __atomic_load_n(&processBlock.data, __ATOMIC_ACQUIRE);
  if (!data) data = BSS1_ResolveProcess(&processBlock, kSource, __LINE__);
  return static_cast<int*>(data);
}

// This can return null; every caller in this file checks the slot before using it.
TCLocale** ThreadSlot() { return static_cast<TCLocale**>(BSS1_ResolveThread(&threadBlock, kSource, __LINE__)); }

// Truncating division, so that a negative id splits as the callers expect.
int LanguagePart(int combined) { return combined % 65536; }
// Example: 0x02D40004 gives language 4 and territory 724. An id of -1 gives language -1 and
// territory 0, and the tests expect TCE_NOLANGUAGE for it.
int TerritoryPart(int combined) { return combined / 65536; }

// Appends separator and the name of the object of the given type and id; the code is 0 or
// the missing object's code.
int AppendObject(char* name, int type, int id, const char* separator, int missing, const char* what) {
  int err = 0;
  TCObject* obj = TCGetObjFromID(tcGlobals->objManager, type, uint16_t(id), 0, &err);
  if (!obj) {
    TCTrace(0x10, "Invalid %s %d", what, id);
    return missing;
  }
  size_t used = std::strlen(name);
  // The write is bounded by what is left of the 128 bytes, so an overlong name is cut short rather
  // than reported.
  std::snprintf(name + used, size_t(kNameSize) - used, "%s%s", separator, obj->name);
  return 0;
}

// The locale name of the ids; the language lookup runs whenever a language is given.
int NameFromIds(int combined, int codepage, char* name) {
  // Zeroing first means strlen in AppendObject starts from an empty name.
  std::memset(name, 0, kNameSize);
  int rc = 0;
  int language = LanguagePart(combined), territory = TerritoryPart(combined);
  // Each part is added only after the earlier one succeeded, so the first missing object's code is
  // returned. The name takes the form language_territory.codepage, and a part is left out when its
  // id is 0. With a territory alone, the name starts with '_'.
  if (language) rc = AppendObject(name, TCT_LANGUAGE, language, "", TCE_NOLANGUAGE, "Language");
  if (!rc && territory) rc = AppendObject(name, TCT_TERRITORY, territory, "_", TCE_NOTERRITORY, "Territory");
  if (!rc && codepage) rc = AppendObject(name, TCT_CODEPAGE, codepage, ".", TCE_NOCODEPAGE, "Codepage");
  return rc;
}

void ReplaceThreadLocale(TCLocale** slot, TCLocale* fresh) {
  // The old handle is released before the slot takes the new one. The slot then owns it until the
  // next replacement or until TermThread.
  if (*slot) TCReleaseLocale(*slot, 0);
  *slot = fresh;
}

}  // namespace

extern "C" {

void InitProcess(void* data) {
  int* status = static_cast<int*>(data);
  const char* dir = BSS1_GetEnv("NLS1_LOCALEDIR", nullptr);
  if (!dir) TCTrace(0x100, "Unable to determine location of locale definitions\n");
  // A TCE_DIRWARN start still counts as running.
  int rc = TCInit(dir, nullptr, nullptr, nullptr, nullptr, 0, 0);
  if (rc == 0 || rc == TCE_DIRWARN) {
    layerState = 1;
    // On the success path the status becomes this call's code, so a TCE_DIRWARN start ends as 0
    // when this call succeeds. If the global set fails, the status is nonzero and InitThread gives
    // threads no locale, even though layerState stays 1.
    rc = TCSetLocale(nullptr, 6);
    if (rc) TCTrace(0x100, "Unable to set global locale, rc = %d", rc);
  } else {
    layerState = -1;
    TCTrace(0x100, "Unable to initialize Tessel C, rc = %d", rc);
  }
  *status = rc;
}

void TermProcess(void*) { TCTerm(); }

void InitThread(void* data) {
  TCLocale** slot = static_cast<TCLocale**>(data);
  // Resolving the process block first makes sure the library is started before a thread locale is
  // asked for. The slot is cleared beforehand, so every early return leaves a null thread locale.
  int* status = ProcessStatus();
  *slot = nullptr;
  if (!status || *status != 0) return;
  int rc = 0;
  *slot = TCGetLocale(nullptr, 6, &rc);
  if (!*slot) TCTrace(0x80, "Unable to set thread locale, rc = %d", rc);
}

void TermThread(void* data) {
  TCLocale** slot = static_cast<TCLocale**>(data);
  if (*slot) TCReleaseLocale(*slot, 0);
  *slot = nullptr;
}

TCLocale* NLS1_PrivateFunction_GetProcessLocale() {
  // This is called for its side effect of starting the library. The process locale is the null
  // handle, so null is returned every time.
  ProcessStatus();
  return nullptr;
}

TCLocale* NLS1_PrivateFunction_GetThreadLocale() {
  TCLocale** slot = ThreadSlot();
  return slot ? *slot : nullptr;
}

TCLocale* NLS1_GetLocale(int combinedId, int codepageId, int flags, int* rc) {
  // The start must run before layerState is read, because only InitProcess sets it.
  NLS1_PrivateFunction_GetProcessLocale();
  char name[kNameSize] = {};
  // Before a successful start, rc is 1 and no locale is built; NLS1_SetLocale returns 11 for the
  // same case.
  if (layerState != 1) {
    *rc = 1;
    return nullptr;
  }
  *rc = NameFromIds(combinedId, codepageId, name);
  if (*rc) return nullptr;
  // The flags reach TCGetLocale unchanged. The returned handle is the caller's to release, as the
  // tests do with TCReleaseLocale.
  return TCGetLocale(name, flags, rc);
}

int NLS1_SetLocale(int combinedId, int codepageId, unsigned flags) {
  NLS1_PrivateFunction_GetProcessLocale();
  if (layerState != 1) return 11;
  TCLocale** slot = ThreadSlot();
  int rc = 0;
  // Only the bits under mask 6 reach the library; the scope bits belong to this layer. If the
  // thread slot cannot be resolved, the new handle is released rather than kept.
  if (flags & NLS1_THREAD_SCOPE) {
    TCLocale* fresh = NLS1_GetLocale(combinedId, codepageId, int(flags & 6), &rc);
    if (fresh && slot) ReplaceThreadLocale(slot, fresh);
    else if (fresh) TCReleaseLocale(fresh, 0);
  }
  // The process locale is set when asked for, or when no scope bit is given. With both bits, the
  // process code replaces the thread code, so a thread failure is reported only if the process
  // part fails too.
  if ((flags & NLS1_PROCESS_SCOPE) || !(flags & NLS1_THREAD_SCOPE)) {
    char name[kNameSize];
    rc = NameFromIds(combinedId, codepageId, name);
    if (!rc) rc = TCSetLocale(name, int(flags & 6));
  }
  return rc;
}

// ---- locale information ------------------------------------------------------------------

int NLS1_GetLocaleTextInfo(TCLocale* locale, int item, char* buffer, int size, int flags) {
  return TCGetLocaleTextInfo(locale, item, buffer, size, flags);
}
int NLS1_GetLocaleTextInfoW(TCLocale* locale, int item, uint32_t* buffer, int size, int flags) {
  return TCGetLocaleTextInfoW(locale, item, buffer, size, flags);
}
int NLS1_GetLocaleTextInfoU(TCLocale* locale, int item, char16_t* buffer, int size, int flags) {
  return TCGetLocaleTextInfoU(locale, item, buffer, size, flags);
}
int NLS1_GetLocaleTextInfoEx(TCLocale* locale, int item, char* buffer, TCState state, int size, int flags) {
  return TCGetLocaleTextInfoEx(locale, item, buffer, state, size, flags);
}
int NLS1_SetLocaleTextInfo(TCLocale* locale, int item, const char* text, int length, int flags) {
  return TCSetLocaleTextInfo(locale, item, text, length, flags);
}

int NLS1_GetLocaleNumInfo(TCLocale* locale, int item, int source) {
  // Every other item goes straight to the library. For the default code page, the value is read as
  // a 16-bit field two bytes into the language's first part; -1 means the handle did not resolve.
  if (item != NLS1_ITEM_DEFAULT_CODEPAGE) return TCGetLocaleNumInfo(locale, item, source);
  TCLocale* loc = TCResolve(locale);
  if (!loc) return -1;
  return TCGet16(loc->language->part[0] + 2);
}

int NLS1_SetLocaleNumInfo(TCLocale* locale, int item, int value, int flags) {
  if (item != NLS1_ITEM_DEFAULT_CODEPAGE) return TCSetLocaleNumInfo(locale, item, value);
  // A zero or negative value is accepted and ignored, without starting the library.
  if (value <= 0) return 0;
  NLS1_PrivateFunction_GetProcessLocale();
  int err = 0;
  TCObject* cp = tcGlobals && tcGlobals->objManager
                     ? TCGetObjFromID(tcGlobals->objManager, TCT_CODEPAGE, uint16_t(value), 0, &err)
                     : nullptr;
  if (!cp) {
    TCTrace(0x10, "Invalid Codepage %d", value);
    // An unknown id reports the lookup's own error, or TCE_NOTFOUND when the lookup set none.
    return err ? err : TCE_NOTFOUND;
  }
  // Text item 14 is not one the setter takes: the call is refused, and nothing changes.
  char name[80];
  std::snprintf(name, sizeof name, "%.79s", cp->name);
  return TCSetLocaleTextInfo(locale, item, name, int(std::strlen(name)), flags);
}

TCLocale* NLS1_ConvertNativeLocale(uint32_t* lcid, int flags, int* rc) {
  NLS1_PrivateFunction_GetProcessLocale();
  TCLocale* loc = TCConvertNativeLocale(lcid, flags, rc);
  if (!loc) {
    char text[16];
    // The id is formatted into its own buffer before tracing; on failure, *rc holds the library's
    // code.
    std::snprintf(text, sizeof text, "%u", unsigned(*lcid));
    TCTrace(0x80, "TCConvertNativeLocale failed for %s with rc %d", text, *rc);
  }
  return loc;
}

int NLS1_SetLocaleFromNative(uint32_t* lcid, unsigned flags) {
  NLS1_PrivateFunction_GetProcessLocale();
  // As in NLS1_SetLocale, 11 is returned until the library has started.
  if (layerState != 1) return 11;
  int rc = 0;
  // Mask 5 selects the bits given to the conversion, and mask 6 the bits given to TCSetLocale.
  // With neither scope bit, the converted handle is only built and then released.
  TCLocale* fresh = NLS1_ConvertNativeLocale(lcid, int(flags & 5), &rc);
  if (!fresh) return rc;
  if (flags & NLS1_PROCESS_SCOPE) {
    char part[4][32];
    // Four text items of the converted handle are joined as first_second.third@fourth, the shape
    // of full names such as Japanese_Japan.MS932@Binary. Each buffer is cleared first, so an item
    // the library leaves unwritten stays empty.
    const int items[4] = {2, 6, 10, 12};
    for (int i = 0; i < 4; ++i) {
      part[i][0] = 0;
      NLS1_GetLocaleTextInfo(fresh, items[i], part[i], 32, 0);
    }
    char name[kNameSize];
    std::snprintf(name, sizeof name, "%s_%s.%s@%s", part[0], part[1], part[2], part[3]);
    rc = TCSetLocale(name, int(flags & 6));
  }
  if (flags & NLS1_THREAD_SCOPE) {
    TCLocale** slot = ThreadSlot();
    if (slot) {
      // The slot takes ownership, so fresh is cleared to keep the final release from freeing it.
      // The process scope's code, if there is one, is what gets returned.
      ReplaceThreadLocale(slot, fresh);
      fresh = nullptr;
    }
  }
  if (fresh) TCReleaseLocale(fresh, 0);
  return rc;
}

int NLS1_SetNativeLocale(int combinedId, int codepageId, int unused, int flags) {
  int rc = 0;
  // The handle built from the ids is needed only to find a native locale id, and it is released
  // whatever the outcome.
  TCLocale* loc = NLS1_GetLocale(combinedId, codepageId, flags, &rc);
  if (!loc) return rc;
  rc = NLS1_SetNativeFromLocale(loc, unused, flags);
  TCReleaseLocale(loc, 0);
  return rc;
}

int NLS1_SetNativeFromLocale(TCLocale* locale, int, int flags) {
  uint32_t lcid = 0;
  // A failed conversion and a refused SetThreadLocale both return TCE_NOLCID; only the trace tells
  // them apart.
  if (!TCConvertLocale(locale, &lcid, flags)) {
    TCTrace(0x80, "NLS1_ConvertLocale failed with rc = %d", TCGetError(locale));
    return TCE_NOLCID;
  }
  if (!platform::SetThreadLocale(lcid)) {
    TCTrace(0x80, "SetThreadLocale failed to set locale to %d", int(lcid));
    return TCE_NOLCID;
  }
  return 0;
}

}  // extern "C"
