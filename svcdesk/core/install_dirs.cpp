/*
 * Finds where the product is installed, starting from the program's own path. Cutting the file
 * name gives the program folder, and cutting once more gives the installation root, below which
 * fixed subfolders are tested for existence. Every lookup starts from GetProgramPath, so
 * SetProgramPathOverride changes all later results in the process. When the portal-server folder
 * is absent below the root, the folder of its registered service's program is used instead.
 */
#include "svcdesk/core/install_dirs.h"

#include "platform/file.h"
#include "platform/library.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "svcdesk/core/app_state.h"

namespace {

CString g_programPathOverride;

// Cuts at the last backslash; a text without one stays as it is.
CString CutAtLastBackslash(const CString& path) {
  int at = path.ReverseFind('\\');
  // Example: "C:\Varnix\bin\svcdesk.exe" gives "C:\Varnix\bin". A backslash at index 0 gives an
  // empty result.
  return at < 0 ? path : path.Left(at);
}

BOOL IsFolder(const CString& path) { return platform::DirectoryExists(path.str()); }

// The installation root of a program path, or empty.
CString InstallRoot(const CString& programPath) {
  CString folder = CutAtLastBackslash(programPath);
  if (folder.IsEmpty()) return CString();
  // Two cuts: "C:\Varnix\bin\svcdesk.exe" gives "C:\Varnix\bin", then "C:\Varnix".
  return CutAtLastBackslash(folder);
}

CString FindBelowRoot(const char* sub) {
  CString root = InstallRoot(GetProgramPath());
  if (root.IsEmpty()) return CString();
  CString path = root + sub;
  return IsFolder(path) ? path : CString();
}

}  // namespace

CString GetProgramPath() {
  // A non-empty override wins over both the root setting and the running module's path.
  if (!g_programPathOverride.IsEmpty()) return g_programPathOverride;
  // The built program does not run from inside the product tree: a computer root may say
  // where it stands installed ([svcdesk] program= in platform.ini, set by the demo).
  if (auto installed = platform::RootSetting(platform::LocalRoot(), "svcdesk", "program"); installed && !installed->empty())
    return CString(*installed);
  return CString(platform::ModuleFileName(nullptr));
}

void SetProgramPathOverride(const CString& path) { g_programPathOverride = path; }

BOOL DiscoverInstallDirectoriesFrom(const CString& programPath, InstallDirectories& dirs,
                                    BOOL skipPortalServerLookup) {
  // At most the first 260 characters are kept before the file name is cut, so a longer path is cut
  // at its last backslash within those 260.
  CString program = CutAtLastBackslash(programPath.Left(260));
  // FALSE here leaves dirs untouched. The second FALSE, just below, happens after strProgram has
  // already been written.
  if (program.IsEmpty()) return FALSE;
  dirs.strProgram = program;
  CString root = CutAtLastBackslash(program);
  if (root.IsEmpty()) return FALSE;

  // Writes out only when the folder exists, so a field whose folder is missing keeps whatever
  // value the caller left in it.
  auto take = [&](const char* sub, CString& out) {
    CString path = root + sub;
    if (!IsFolder(path)) return false;
    out = path;
    return true;
  };
  take("\\QMG", dirs.strQmg);
  if (take("\\HSV", dirs.strHsv)) dirs.bHsvPresent = TRUE;
  take("\\WKS", dirs.strWks);
  take("\\RZV", dirs.strRzv);
  take("\\VPQ", dirs.strVpq);
  if (!skipPortalServerLookup) {
    if (take("\\VPQS", dirs.strVpqs)) {
      dirs.bVpqsPresent = TRUE;
    } else {
      // The fallback path can be non-empty while bVpqsPresent is FALSE, so callers can tell a
      // found folder from a service-derived one.
      dirs.strVpqs = GetServiceImageDirectory("YPLSRV");
      dirs.bVpqsPresent = FALSE;
    }
  }
  take("\\COMMON\\BIN", dirs.strCommonBin);
  take("\\LDAP\\BIN", dirs.strLdapBin);
  take("\\ZAPT\\toolkit\\bin", dirs.strToolkitBin);
  take("\\Mgmt\\bin", dirs.strMgmtBin);
  take("\\BRW", dirs.strBrw);
  take("\\msgedit\\bin", dirs.strMsgeditBin);
  return TRUE;
}

BOOL DiscoverInstallDirectories(InstallDirectories& dirs, BOOL skipPortalServerLookup) {
  return DiscoverInstallDirectoriesFrom(GetProgramPath(), dirs, skipPortalServerLookup);
}

CString FindHsvDirectory() { return FindBelowRoot("\\HSV"); }
CString FindQmgDirectory() { return FindBelowRoot("\\QMG"); }
CString FindVpqsDirectory() { return FindBelowRoot("\\VPQS"); }

CString GetServiceImageDirectory(const CString& serviceName) {
  // On Windows 9x the services registry key is not read at all.
  if (IsWindows9x()) return CString();
  CString keyName = CString("SYSTEM\\CurrentControlSet\\Services\\") + serviceName;
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyName, 0, KEY_READ, &key) != ERROR_SUCCESS) return CString();
  char buffer[521] = {};
  DWORD size = 520;
  DWORD type = 0;
  LONG rc = RegQueryValueEx(key, "ImagePath", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return CString();
  CString image(buffer);
  int at = image.ReverseFind('\\');
  // Example: an ImagePath of "C:\Varnix\VPQS\yplsrv.exe" gives "C:\Varnix\VPQS". A value with no
  // backslash gives an empty result.
  return at < 0 ? CString() : image.Left(at);
}
