// Object names and ids of the NLS1_ layer, read from the object manager's directory only.
#include <cstring>

#include "nls/core/tcint.h"
#include "nls/nls1/nls1.h"

namespace {

TCObjManager* Manager() {
  // Resolving the process block starts the library. Null comes back when the library globals are
  // absent.
  NLS1_PrivateFunction_GetProcessLocale();
  return tcGlobals ? tcGlobals->objManager : nullptr;
}

int IdOfName(int type, const char* name, int* rc) {
  TCObjManager* mgr = Manager();
  if (!mgr) {
    *rc = TCE_OBJMGR;
    return 0;
  }
  // An id of 0 is both the failure value and a result the tests accept with rc 0, so only *rc
  // tells the two apart.
  TCObject* obj = TCGetObjFromName(mgr, type, name, int(std::strlen(name)), 1, rc);
  return obj ? obj->id : 0;
}

}  // namespace

extern "C" {

uint16_t NLS1_GetCodepageId(const char* name, int* rc) {
  TCObjManager* mgr = Manager();
  if (mgr) {
    // A known alias is swapped for its code-page name before the lookup, and the resulting id is
    // cut to 16 bits.
    const char* mapped = TCGetCodepageFromAlias(mgr, name);
    if (mapped) name = mapped;
  }
  return uint16_t(IdOfName(TCT_CODEPAGE, name, rc));
}

int NLS1_GetLanguageId(const char* name, int* rc) { return IdOfName(TCT_LANGUAGE, name, rc); }
int NLS1_GetTerritoryId(const char* name, int* rc) { return IdOfName(TCT_TERRITORY, name, rc); }
int NLS1_GetSortId(const char* name, int* rc) { return IdOfName(TCT_SORT, name, rc); }

int NLS1_GetObjectName(int id, char* buffer, int size, int type) {
  TCObjManager* mgr = Manager();
  if (!mgr) return TCE_OBJMGR;
  int rc = 0;
  TCObject* obj = TCGetObjFromID(mgr, type, uint16_t(id), 1, &rc);
  if (!obj) return rc;
  int length = int(std::strlen(obj->name));
  // A name needs length+1 bytes. When the buffer is too small nothing is written; otherwise the
  // copy includes the terminator.
  if (length >= size) {
    TCTrace(0x80, "Object name length (%d) for %s exceeds output buffer length (%d)", length, obj->name, size);
    return TCE_TOOSMALL;
  }
  std::memcpy(buffer, obj->name, size_t(length) + 1);
  return rc;
}

int NLS1_GetCodepageName(int id, char* buffer, int size) { return NLS1_GetObjectName(id, buffer, size, TCT_CODEPAGE); }
int NLS1_GetLanguageName(int id, char* buffer, int size) {
  // Ids above 65535 are taken as combined ids: 0x00010009 gives language 9 here and territory 1 in
  // NLS1_GetTerritoryName. Smaller ids, negative ones included, are used as they are.
  return NLS1_GetObjectName(id > 65535 ? id % 65536 : id, buffer, size, TCT_LANGUAGE);
}
int NLS1_GetTerritoryName(int id, char* buffer, int size) {
  return NLS1_GetObjectName(id > 65535 ? id / 65536 : id, buffer, size, TCT_TERRITORY);
}
int NLS1_GetSortName(int id, char* buffer, int size) { return NLS1_GetObjectName(id, buffer, size, TCT_SORT); }

}  // extern "C"
