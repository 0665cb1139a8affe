// The component folders found below the installation root, the parent of the program's own
// folder:
//
//   InstallDirectories dirs;
//   if (DiscoverInstallDirectories(dirs, FALSE)) ... dirs.strHsv ...   // "C:\Varnix\HSV"
//
// A path stays empty when its folder does not exist (a file of that name does not count).
#pragma once

#include "framework/cstring.h"

struct InstallDirectories {
  CString strQmg;
  CString strHsv;
  CString strWks;
  CString strRzv;
  CString strVpq;
  CString strVpqs;
  CString strProgram;
  CString strCommonBin;
  CString strLdapBin;
  CString strBrw;
  CString strToolkitBin;
  CString strMgmtBin;
  CString strMsgeditBin;
  BOOL bHsvPresent = FALSE;
  BOOL bVpqsPresent = FALSE;
};

// Writes only what it finds (the caller empties the set first). FALSE when the program
// path has no folder or root to cut. With skipPortalServerLookup the portal-server path and
// flag are not touched.
BOOL DiscoverInstallDirectories(InstallDirectories& dirs, BOOL skipPortalServerLookup);
// The same from a given program path (what the running program's path would be).
BOOL DiscoverInstallDirectoriesFrom(const CString& programPath, InstallDirectories& dirs,
                                    BOOL skipPortalServerLookup);

CString FindHsvDirectory();
CString FindQmgDirectory();
CString FindVpqsDirectory();

// The folder of a registered service's program, or empty (always empty on Windows 9x).
CString GetServiceImageDirectory(const CString& serviceName);

// The program's full path: the override when set (tests), else the computer root's
// [svcdesk] program= setting (the demo installation writes it), else the running program.
CString GetProgramPath();
void SetProgramPathOverride(const CString& path);
