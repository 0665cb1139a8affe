// Locale handles: building them from names, releasing them, the global locale, Windows
// locale ids and the listing of the locale directory's objects.
#include <cstdio>

#include "nls/core/tcint.h"
#include "nls/nls1/nls1.h"
#include "platform/locale.h"

namespace {

// Spans of a name of the form language_territory.codepage@sort. Part 0 is always present, and the
// others only when their separator appears, so "English_" has a territory that is present with
// length 0.
struct Parsed {
  int begin[4] = {};
  int length[4] = {};
  bool present[4] = {true, false, false, false};
};

template <typename Ch>
Parsed Parse(const Ch* name) {
  Parsed p;
  int i = 0;
  // A part ends at '@' or at the end. The language also ends at '.' or '_', and the territory at
  // '.', so a '_' inside the code page stays in it. For "English_UnitedStates.MS1252@General" the
  // begins are 0, 8, 21 and 28 and the lengths are 7, 12, 6 and 7.
  auto stopAt = [&](int part) {
    p.begin[part] = i;
    while (name[i]) {
      Ch c = name[i];
      if (c == Ch('@')) break;
      if (part < 2 && c == Ch('.')) break;
      if (part < 1 && c == Ch('_')) break;
      ++i;
    }
    p.length[part] = i - p.begin[part];
  };
  stopAt(0);
  if (name[i] == Ch('_')) {
    ++i;
    p.present[1] = true;
    stopAt(1);
  }
  if (name[i] == Ch('.')) {
    ++i;
    p.present[2] = true;
    stopAt(2);
  }
  // The sort takes everything after the first '@', including any later '_', '.' or '@'.
  if (name[i] == Ch('@')) {
    ++i;
    p.present[3] = true;
    p.begin[3] = i;
    while (name[i]) ++i;
    p.length[3] = i - p.begin[3];
  }
  return p;
}

// A lack of memory passes through, not-found becomes the part's own code, and every other lookup
// error becomes TCE_OBJMGR.
int MapError(int err, int notFound) {
  if (err == TCE_NOMEM) return TCE_NOMEM;
  if (err == TCE_NOTFOUND) return notFound;
  return TCE_OBJMGR;
}

// The two overloads let Build look names up from 8-bit and 32-bit strings with one template.
TCObject* ByName(TCObjManager* mgr, int type, const char* name, int length, int* err) {
  return TCGetObjFromName(mgr, type, name, length, 0, err);
}
TCObject* ByName(TCObjManager* mgr, int type, const uint32_t* name, int length, int* err) {
  return TCGetObjFromNameW(mgr, type, name, length, 0, err);
}

const char* const kMissing[4] = {"Unable to locate language, rc = %d", "Unable to locate territory, rc = %d",
                                 "Unable to locate code page, rc = %d", "Unable to locate sort, rc = %d"};

// Steps 2 to 8 of building a handle, for 8-bit and 32-bit names.
template <typename Ch>
TCLocale* Build(const Ch* name, int flags, int* rc, bool trace) {
  // Without a started library there is no manager, and the result is TCE_OBJMGR.
  TCObjManager* mgr = tcGlobals ? tcGlobals->objManager : nullptr;
  if (!mgr) {
    *rc = TCE_OBJMGR;
    return nullptr;
  }
  auto* loc = static_cast<TCLocale*>(TCMemAlloc(sizeof(TCLocale)));
  if (!loc) {
    *rc = TCE_NOMEM;
    return nullptr;
  }
  // With the handle zeroed, TCReleaseLocale on a half-built handle frees only the texts that were
  // really set.
  TCMemZero(loc, sizeof *loc);
  static const Ch empty[1] = {0};
  // A null name parses as empty, so every part takes its default: English, then English's
  // defaults.
  if (!name) name = empty;
  Parsed p = Parse(name);
  bool fallback = flags & 4;
  int err = 0;
  // Traces the lookup error for the part, frees the partial handle and reports the part's code.
  auto fail = [&](int part, int code) {
    if (trace) TCTrace(0x80, kMissing[part], err);
    TCReleaseLocale(loc, 0);
    *rc = code;
    return nullptr;
  };

  TCObject* language = nullptr;
  if (p.length[0] > 0) language = ByName(mgr, TCT_LANGUAGE, name + p.begin[0], p.length[0], &err);
  // An empty language always becomes English. A missing one becomes English only under flag 4, and
  // only when it was not found; a lack of memory still fails.
  if (p.length[0] == 0 || (!language && err == TCE_NOTFOUND && fallback))
    language = TCGetObjFromName(mgr, TCT_LANGUAGE, "English", 7, 0, &err);
  if (!language) return fail(0, MapError(err, TCE_NOLANGUAGE));
  loc->language = language;
  // Words 0, 1 and 2 of the language's first part hold the default territory, code page and sort
  // ids used below.
  const uint8_t* lang = language->part[0];

  TCObject* territory = nullptr;
  // err starts at not-found, so a territory that is present but empty, as in "English_", takes the
  // default under flag 4 and fails with TCE_NOTERRITORY without it.
  err = TCE_NOTFOUND;
  if (p.present[1] && p.length[1] > 0) territory = ByName(mgr, TCT_TERRITORY, name + p.begin[1], p.length[1], &err);
  if (!p.present[1] || (!territory && err == TCE_NOTFOUND && fallback))
    territory = TCGetObjFromID(mgr, TCT_TERRITORY, TCGet16(lang + 0), 0, &err);
  if (!territory) return fail(1, MapError(err, TCE_NOTERRITORY));
  loc->territory = territory;

  TCObject* codePage = nullptr;
  err = TCE_NOTFOUND;
  // The code page is looked up even when its span is empty, unlike the territory.
  if (p.present[2]) codePage = ByName(mgr, TCT_CODEPAGE, name + p.begin[2], p.length[2], &err);
  if (!p.present[2] || (!codePage && err == TCE_NOTFOUND && fallback))
    codePage = TCGetObjFromID(mgr, TCT_CODEPAGE, TCGet16(lang + 2), 0, &err);
  if (!codePage) return fail(2, MapError(err, TCE_NOCODEPAGE));
  loc->codePage = codePage;
  // The width and shift facts of the code page are cached as flags for the text readers.
  if (TCCpMaxWidth(codePage) == 1) loc->flags |= TCLF_SINGLE_BYTE;
  if (TCCpShift(codePage)) loc->flags |= TCLF_SHIFT;

  TCObject* sort = nullptr;
  // err starts at 0 here. A default sort id that finds no object and sets no error leaves the
  // handle without a sort, which is binary order, instead of failing; Japanese comes out "@Binary"
  // this way.
  err = 0;
  if (p.present[3]) sort = ByName(mgr, TCT_SORT, name + p.begin[3], p.length[3], &err);
  if (!p.present[3] || (!sort && err == TCE_NOTFOUND && fallback))
    sort = TCGetObjFromID(mgr, TCT_SORT, TCGet16(lang + 4), 0, &err);
  if (!sort && err) return fail(3, MapError(err, TCE_NOSORT));
  loc->sort = sort;
  if (!sort) loc->flags |= TCLF_NO_SORT;

  // The modifiable values are filled from the chosen objects with nothing marked as changed. Any
  // failure there is reported as TCE_NOMEM.
  loc->modifiedMask = 0;
  int set = TCLocaleSetModifiable(loc);
  if (set) {
    TCTrace(0x80, "Unable to set modifiable values, err = %d", set);
    TCReleaseLocale(loc, 0);
    *rc = TCE_NOMEM;
    return nullptr;
  }
  *rc = 0;
  return loc;
}

// One row per known combination of language, territory, code page and sort id, with its Windows
// LCID. A sort of 0 stands for a locale with no sort.
struct NativeRow {
  uint16_t language, territory, codePage, sort, lcid;
};
const NativeRow kNative[] = {
    {1, 840, 1252, 1, 1033},  {1, 36, 1252, 1, 3081},   {1, 124, 1252, 1, 4105},  {1, 826, 1252, 1, 2057},
    {1, 710, 1252, 1, 7177},  {2, 276, 1252, 1, 1031},  {2, 40, 1252, 1, 3079},   {2, 756, 1252, 1, 2055},
    {3, 250, 1252, 1, 1036},  {3, 757, 1252, 1, 4108},  {3, 57, 1252, 1, 2060},   {4, 724, 1252, 2, 3082},
    {4, 724, 1252, 3, 1034},  {4, 32, 1252, 2, 11274},  {4, 152, 1252, 2, 13322}, {4, 484, 1252, 2, 2058},
    {5, 380, 1252, 1, 1040},  {5, 758, 1252, 1, 2064},  {6, 620, 1252, 1, 2070},  {6, 76, 1252, 1, 1046},
    {7, 578, 1252, 4, 1044},  {8, 752, 1252, 5, 1053},  {9, 208, 1252, 4, 1030},  {10, 246, 1252, 6, 1035},
    {11, 392, 932, 0, 1041},  {12, 125, 1252, 1, 3084}, {13, 158, 950, 0, 1028},  {14, 156, 936, 0, 2052},
    {15, 8, 1250, 1, 1052},   {16, 682, 1256, 1, 1025}, {17, 100, 1251, 1, 1026}, {18, 112, 1251, 1, 1059},
    {19, 134, 1252, 1, 1027}, {20, 191, 1250, 7, 1050}, {21, 203, 1250, 8, 1029}, {22, 528, 1252, 1, 1043},
    {22, 56, 1252, 1, 2067},  {23, 233, 1257, 9, 1061}, {24, 364, 1256, 1, 1065}, {25, 300, 1253, 1, 1032},
    {26, 376, 1255, 1, 1037}, {27, 348, 1250, 10, 1038}, {28, 410, 949, 0, 1042}, {28, 410, 1361, 0, 2066},
    {29, 428, 1257, 11, 1062}, {30, 442, 1257, 12, 1063}, {31, 807, 1251, 1, 1071}, {32, 642, 1250, 13, 1048},
    {33, 643, 1251, 1, 1049}, {34, 891, 1250, 1, 2074}, {35, 891, 1251, 1, 3098}, {36, 703, 1250, 14, 1051},
    {37, 705, 1250, 15, 1060}, {38, 764, 874, 16, 1054}, {39, 792, 1254, 17, 1055}, {40, 804, 1251, 18, 1058},
    {41, 704, 1258, 19, 1066}};

}  // namespace

extern "C" {

TCLocale* TCGetLocale(const char* name, int flags, int* rc) {
  int privateRc;
  if (!rc) rc = &privateRc;
  // Only flag 2 (the user's locale) and flag 4 (fall back to defaults) are accepted.
  if (flags & ~6) {
    *rc = TCE_BADARG;
    return nullptr;
  }
  char user[132];
  int from = 0;
  // Under flag 2 the given name is replaced by the user's locale name, and from records where that
  // name came from.
  if (flags & 2) {
    from = TCGetUserLocale(user, sizeof user);
    name = user;
  }
  TCLocale* loc = Build(name, flags, rc, true);
  // A locale from the Windows user's locale takes the user's values too.
  if (loc && from == 2) {
    uint32_t lcid = platform::GetUserDefaultLCID();
    TCSetNativeValues(&lcid, loc, 0);
  }
  return loc;
}

// The UTF-16 name is turned into an 8-bit name and then goes through TCGetLocale, which checks the
// flags. A null or empty name stays "", which gives all defaults.
TCLocale* TCGetLocaleU(const char16_t* name, int flags, int* rc) {
  int privateRc;
  if (!rc) rc = &privateRc;
  char bytes[132] = "";
  if (name && name[0]) {
    int n = 0;
    while (name[n]) ++n;
    if (n > 131) n = 131;  // longer names are cut to the buffer
    // A name that cannot be turned into an 8-bit name fails with TCE_NOCODEPAGE.
    if (TCUcs2ToName(name, n, bytes) < 0) {
      *rc = TCE_NOCODEPAGE;
      return nullptr;
    }
  }
  return TCGetLocale(bytes, flags, rc);
}

TCLocale* TCGetLocaleW(const uint32_t* name, int flags, int* rc) {
  int privateRc;
  if (!rc) rc = &privateRc;
  if (flags & ~6) {
    *rc = TCE_BADARG;
    return nullptr;
  }
  // A user-locale request goes through the 8-bit path so that the user's name and the Windows
  // values are applied there. Other names build directly from 32-bit units, with no tracing.
  if (flags & 2) return TCGetLocale(nullptr, flags, rc);
  return Build(name, flags, rc, false);
}

// The result is 0 only when every free succeeds, and a null handle gives 1. Both forms of each of
// the 8 text slots are freed before the handle itself; the second parameter is unused.
int TCReleaseLocale(TCLocale* locale, uint32_t) {
  if (!locale) return 1;
  int result = 0;
  for (int i = 0; i < 8; ++i) {
    if (locale->text[i] && !TCMemFree(locale->text[i])) result = 1;
    if (locale->textU[i] && !TCMemFree(locale->textU[i])) result = 1;
  }
  if (!TCMemFree(locale)) result = 1;
  return result;
}

int TCSetLocale(const char* name, int flags) {
  int rc;
  TCLocale* loc = TCGetLocale(name, flags, &rc);
  if (!loc) return rc;
  // The new handle is installed before the old one is released. A failed build returns its code
  // and leaves the global locale as it was.
  TCLocale* old = tcGlobalLocale;
  tcGlobalLocale = loc;
  if (old) TCReleaseLocale(old, 0);
  return 0;
}

int TCSetLocaleU(const char16_t* name, int flags) {
  int rc;
  TCLocale* loc = TCGetLocaleU(name, flags, &rc);
  if (!loc) return rc;
  TCLocale* old = tcGlobalLocale;
  tcGlobalLocale = loc;
  if (old) TCReleaseLocale(old, 0);
  return 0;
}

int TCSetLocaleW(const uint32_t* name, int flags) {
  int rc;
  TCLocale* loc = TCGetLocaleW(name, flags, &rc);
  if (!loc) return rc;
  TCLocale* old = tcGlobalLocale;
  tcGlobalLocale = loc;
  if (old) TCReleaseLocale(old, 0);
  return 0;
}

// Only flags 1 and 4 are accepted, and flag 4 also takes a partial match. The result is 1 with
// *lcid set, or 0 with the handle's last error set.
int TCConvertLocale(TCLocale* locale, uint32_t* lcid, int flags) {
  TCLocale* loc = TCResolve(locale);
  if (!loc) return 0;
  if (flags & ~5) {
    loc->lastError = TCE_BADARG;
    return 0;
  }
  uint16_t ids[4] = {loc->language->id, loc->territory->id, loc->codePage->id,
                     uint16_t(loc->sort ? loc->sort->id : 0)};
  const int rows = int(sizeof kNative / sizeof kNative[0]);
  auto key = [](const NativeRow& r, int k) {
    return k == 0 ? r.language : k == 1 ? r.territory : k == 2 ? r.codePage : r.sort;
  };
  int best = -1;
  bool exact = false;
  int from = 0;
  // Each level looks for the first row whose earlier keys match and whose key at this level also
  // matches. Rows before the last match already failed a shorter prefix, so the scan resumes
  // there. For Spanish@Binary, ids {4,724,1252,0} match the row ending in 3082 at levels 0 to 2,
  // but no row has sort 0, so the match is not exact.
  for (int level = 0; level < 4; ++level) {
    int found = -1;
    for (int r = from; r < rows; ++r) {
      bool prefix = true;
      for (int k = 0; k < level; ++k)
        if (key(kNative[r], k) != ids[k]) prefix = false;
      if (!prefix) continue;
      if (key(kNative[r], level) == ids[level]) {
        found = r;
        break;
      }
    }
    if (found < 0) break;
    best = found;
    from = found;
    if (level == 3) exact = true;
  }
  // With no match at all, or with only a partial match and no flag 4, the result is TCE_NOLCID and
  // *lcid is left alone.
  if (best < 0 || (!exact && !(flags & 4))) {
    loc->lastError = TCE_NOLCID;
    return 0;
  }
  *lcid = kNative[best].lcid;
  loc->lastError = 0;
  return 1;
}

// The callback sees each directory entry in the manager's order until it returns 0. The result is
// always 0, and with no started library the callback is never called.
int TCEnumLocales(TCEnumFn callback, void* userData) {
  TCObjManager* mgr = tcGlobals ? tcGlobals->objManager : nullptr;
  if (!mgr) return 0;
  for (int i = 0; i < mgr->count; ++i)
    if (!callback(userData, mgr->entries[i].type, mgr->entries[i].name)) break;
  return 0;
}

int TCEnumLocalesU(TCEnumFnU callback, void* userData) {
  TCObjManager* mgr = tcGlobals ? tcGlobals->objManager : nullptr;
  if (!mgr) return 0;
  for (int i = 0; i < mgr->count; ++i) {
    char16_t name[35] = {};
    // The 8-bit entry name is widened into a zeroed buffer of 35 units.
    TCNameToUcs2(mgr->entries[i].name, -1, name);
    if (!callback(userData, mgr->entries[i].type, name)) break;
  }
  return 0;
}

int TCEnumLocalesW(TCEnumFnW callback, void* userData) {
  TCObjManager* mgr = tcGlobals ? tcGlobals->objManager : nullptr;
  if (!mgr) return 0;
  for (int i = 0; i < mgr->count; ++i) {
    uint32_t name[35] = {};  // room for all 33 characters and the terminator
    // Each byte becomes one 32-bit unit, with no code-page conversion.
    for (int k = 0; mgr->entries[i].name[k]; ++k) name[k] = uint8_t(mgr->entries[i].name[k]);
    if (!callback(userData, mgr->entries[i].type, name)) break;
  }
  return 0;
}

}  // extern "C"
