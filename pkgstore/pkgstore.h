// C interface of pkgstore: the maintenance store with its TX0 dump and load, and the
// process-wide package list. Each function is for one thread at a time and returns -1 when
// an error is raised inside it.
//
//   VXBtreeMaintOpen("C:\\portal\\pres");      // no extension: <base>.idx and <base>.dat
//   dumpBtree("C:\\portal\\pres.tx0");
//   VXBtreeMaintClose();
//
//   VXIniMgmtOpen("C:\\portal\\pkg.ini");
//   addEntry("C:\\DIR\\ABCDEF.DLL", 5);
//   VXIniMgmtClose();                           // saves
#pragma once

#include <cstdio>

#include "pkgstore/pkgstore_api.h"

extern "C" {

// 1 when the store at that base name is open for maintenance; 0 for a missing path, a file
// name with an extension, or a store that cannot be opened. An open maintenance store is
// closed first.
PKGSTORE_API int VXBtreeMaintOpen(const char* path);
PKGSTORE_API int VXBtreeMaintClose(void);
PKGSTORE_API int dumpBtree(const char* path);
PKGSTORE_API int updateBtree(const char* path);
// Both close the file they are given.
PKGSTORE_API int dumpBtreeFp(FILE* fp, int verbose);
PKGSTORE_API int updateBtreeFp(FILE* fp, int verbose);

PKGSTORE_API int VXIniMgmtOpen(const char* profile);
PKGSTORE_API int VXIniMgmtClose(void);
PKGSTORE_API int addEntry(const char* name, unsigned char priority);
PKGSTORE_API int delEntry(const char* name);
PKGSTORE_API int clearInifile(void);
PKGSTORE_API int listEntries(const char* profile, const char* outputPath);

}
