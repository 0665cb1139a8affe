// Start-up state: the HSV-mode flag, user groups, the platform family, and the discovery of
// the install folders.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/file.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "platform/service.h"
#include "platform/system.h"
#include "tests/support/test_root.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/install_dirs.h"

namespace {

// nullptr: no install key; "": key without the value.
void SetInstallKey(const char* value) {
  // nullptr writes nothing at all.
  if (!value) return;
  HKEY key;
  ASSERT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, kInstallKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                           nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // An empty string creates the key without the value.
  if (*value)
    RegSetValueEx(key, kServerModeValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(std::strlen(value) + 1));
  RegCloseKey(key);
}

// The stored value (with the length it was stored with), or "<none>".
std::string StoredState(DWORD* size = nullptr) {
  HKEY key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, kInstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return "<no key>";
  char buf[64] = {};
  // n goes in as the buffer size and comes back as the stored length.
  DWORD n = sizeof buf, type = 0;
  LONG rc = RegQueryValueEx(key, kServerModeValue, nullptr, &type, reinterpret_cast<BYTE*>(buf), &n);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return "<none>";
  if (size) *size = n;
  return buf;
}

TEST(ServerModeState, LoadedFromTheInstallKey) {
  struct Case {
    const char* stored;  // nullptr: no key
    BOOL on;
  } cases[] = {
      {nullptr, TRUE}, {"", TRUE}, {"HSV", TRUE}, {"RZV", FALSE}, {"rzv", TRUE}, {"RZV ", TRUE}, {"anything", TRUE},
  };
  for (const Case& c : cases) {
    vxtest::TestRoot root;
    SetInstallKey(c.stored);
    EXPECT_EQ(LoadServerModeState(), c.on) << (c.stored ? c.stored : "(no key)");
  }
}

TEST(ServerModeState, SavedOnlyWhereTheKeyExists) {
  vxtest::TestRoot root;
  g_bServerMode = FALSE;
  SaveServerModeState();
  // Saving did not create the key.
  EXPECT_EQ(StoredState(), "<no key>");  // never created

  SetInstallKey("");
  SaveServerModeState();
  DWORD size = 0;
  EXPECT_EQ(StoredState(&size), "RZV");
  // 4 is the three characters of "RZV" plus the NUL.
  EXPECT_EQ(size, 4u);  // the terminating NUL is counted
  g_bServerMode = TRUE;
  SaveServerModeState();
  EXPECT_EQ(StoredState(), "HSV");
  EXPECT_TRUE(LoadServerModeState());
}

TEST(ServerModeState, BatchRunNeverSaves) {
  vxtest::TestRoot root;
  SetInstallKey("HSV");
  g_bServerMode = FALSE;
  // A batch exit writes nothing, so "HSV" stays although the flag is off.
  SaveServerModeStateAtExit(TRUE);
  EXPECT_EQ(StoredState(), "HSV");
  // A window exit writes the current flag.
  SaveServerModeStateAtExit(FALSE);
  EXPECT_EQ(StoredState(), "RZV");
}

TEST(UserGroups, FlagsFollowTheComputersGroups) {
  vxtest::TestRoot root;
  std::string user = platform::UserName();
  // Administrators holds only another user. The current user is in Power Users and Guests and in
  // no Users entry.
  platform::SetRootSetting(root.path(), "groups", "Administrators", "nobody-else");
  platform::SetRootSetting(root.path(), "groups", "Power Users", user);
  platform::SetRootSetting(root.path(), "groups", "Guests", user);
  // Cleared first, because CheckUserGroups only ever sets flags.
  g_bIsAdministrator = g_bIsPowerUser = g_bIsUser = g_bIsGuest = FALSE;
  EXPECT_TRUE(CheckUserGroups());
  EXPECT_FALSE(g_bIsAdministrator);
  EXPECT_TRUE(g_bIsPowerUser);
  EXPECT_FALSE(g_bIsUser);
  EXPECT_TRUE(g_bIsGuest);
}

TEST(Platform, FamilyFromTheComputerRoot) {
  vxtest::TestRoot root;
  EXPECT_FALSE(IsWindows9x());
  // The "9x" family setting on the computer root switches IsWindows9x.
  platform::SetRootSetting(root.path(), "system", "family", "9x");
  EXPECT_TRUE(IsWindows9x());
}

void MakeFolders(std::initializer_list<const char*> folders) {
  // An ASSERT inside a void helper returns from the helper only; the calling test goes on.
  for (const char* f : folders) ASSERT_EQ(platform::CreateDirectoryTree(f), ERROR_SUCCESS) << f;
}

// Defines a local service whose display name equals its name.
void DefineService(const char* name, const char* image) {
  SC_HANDLE scm = OpenSCManager(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
  ASSERT_NE(scm, nullptr);
  SC_HANDLE s = CreateService(scm, name, name, SERVICE_ALL_ACCESS, SERVICE_WIN32_OWN_PROCESS, SERVICE_DEMAND_START,
                              SERVICE_ERROR_NORMAL, image, nullptr, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(s, nullptr);
  CloseServiceHandle(s);
  CloseServiceHandle(scm);
}

TEST(InstallDirectoriesDiscovery, EveryFolderBelowTheRoot) {
  vxtest::TestRoot root;
  // Every folder is a sibling of the program's folder C:\V\SVCDESK.
  MakeFolders({"C:\\V\\SVCDESK", "C:\\V\\QMG", "C:\\V\\HSV", "C:\\V\\WKS", "C:\\V\\RZV", "C:\\V\\VPQ", "C:\\V\\VPQS",
               "C:\\V\\COMMON\\BIN", "C:\\V\\LDAP\\BIN", "C:\\V\\ZAPT\\toolkit\\bin", "C:\\V\\Mgmt\\bin", "C:\\V\\BRW",
               "C:\\V\\msgedit\\bin"});
  InstallDirectories d;
  // FALSE means the portal server is not skipped.
  ASSERT_TRUE(DiscoverInstallDirectoriesFrom("C:\\V\\SVCDESK\\svcdesk.exe", d, FALSE));
  EXPECT_EQ(d.strProgram, "C:\\V\\SVCDESK");
  EXPECT_EQ(d.strQmg, "C:\\V\\QMG");
  EXPECT_EQ(d.strHsv, "C:\\V\\HSV");
  EXPECT_EQ(d.strWks, "C:\\V\\WKS");
  EXPECT_EQ(d.strRzv, "C:\\V\\RZV");
  EXPECT_EQ(d.strVpq, "C:\\V\\VPQ");
  EXPECT_EQ(d.strVpqs, "C:\\V\\VPQS");
  EXPECT_EQ(d.strCommonBin, "C:\\V\\COMMON\\BIN");
  EXPECT_EQ(d.strLdapBin, "C:\\V\\LDAP\\BIN");
  EXPECT_EQ(d.strToolkitBin, "C:\\V\\ZAPT\\toolkit\\bin");
  EXPECT_EQ(d.strMgmtBin, "C:\\V\\Mgmt\\bin");
  EXPECT_EQ(d.strBrw, "C:\\V\\BRW");
  EXPECT_EQ(d.strMsgeditBin, "C:\\V\\msgedit\\bin");
  EXPECT_TRUE(d.bHsvPresent);
  EXPECT_TRUE(d.bVpqsPresent);
}

TEST(InstallDirectoriesDiscovery, Cases) {
  struct Case {
    const char* name;
    const char* program;
    std::initializer_list<const char*> folders;
    const char* hsvFile;           // a file (not a folder) to lay down, or nullptr
    const char* portalService;     // YPLSRV's image path, or nullptr
    BOOL skipPortal;
    BOOL family9x;
    BOOL result;
    // The expected program folder, QMG, HSV and VPQS folders; the presence flags follow.
    const char* program_dir, *qmg, *hsv, *vpqs;
    BOOL hsvPresent, vpqsPresent;
  } cases[] = {
      {"drive root", "C:\\svcdesk.exe", {"C:\\QMG"}, nullptr, nullptr, FALSE, FALSE, TRUE, "C:", "C:\\QMG", "", "",
       FALSE, FALSE},
      {"HSV is a file", "C:\\V\\P\\svcdesk.exe", {"C:\\V\\P"}, "C:\\V\\HSV", nullptr, FALSE, FALSE, TRUE, "C:\\V\\P", "",
       "", "", FALSE, FALSE},
      {"portal server through its service", "C:\\V\\P\\svcdesk.exe", {"C:\\V\\P"}, nullptr, "C:\\X\\bin\\server.exe",
       FALSE, FALSE, TRUE, "C:\\V\\P", "", "", "C:\\X\\bin", FALSE, FALSE},
      {"quoted image path kept as stored", "C:\\V\\P\\svcdesk.exe", {"C:\\V\\P"}, nullptr,
       "\"C:\\X Y\\bin\\server.exe\"", FALSE, FALSE, TRUE, "C:\\V\\P", "", "", "\"C:\\X Y\\bin", FALSE, FALSE},
      {"no portal server at all", "C:\\V\\P\\svcdesk.exe", {"C:\\V\\P"}, nullptr, nullptr, FALSE, FALSE, TRUE,
       "C:\\V\\P", "", "", "", FALSE, FALSE},
      {"service not looked for on 9x", "C:\\V\\P\\svcdesk.exe", {"C:\\V\\P"}, nullptr, "C:\\X\\bin\\server.exe", FALSE,
       TRUE, TRUE, "C:\\V\\P", "", "", "", FALSE, FALSE},
      {"skip option leaves the portal server alone", "C:\\V\\P\\svcdesk.exe", {"C:\\V\\P", "C:\\V\\VPQS"}, nullptr,
       "C:\\X\\bin\\server.exe", TRUE, FALSE, TRUE, "C:\\V\\P", "", "", "", FALSE, FALSE},
      {"nothing left after the cut", "\\svcdesk.exe", {}, nullptr, nullptr, FALSE, FALSE, FALSE, "", "", "", "", FALSE, FALSE},
      {"lower-case folders are found", "C:\\V\\P\\svcdesk.exe", {"C:\\V\\P", "C:\\V\\qmg", "C:\\V\\hsv"}, nullptr,
       nullptr, FALSE, FALSE, TRUE, "C:\\V\\P", "C:\\V\\QMG", "C:\\V\\HSV", "", TRUE, FALSE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    vxtest::TestRoot root;
    MakeFolders(c.folders);
    // HSV as a file rather than a folder leaves strHsv empty.
    if (c.hsvFile) {
      ASSERT_EQ(platform::RewriteFileBytes(c.hsvFile, "x"), ERROR_SUCCESS);
    }
    // The folder of YPLSRV's image becomes strVpqs. For example, "C:\X\bin\server.exe" gives
    // "C:\X\bin", and a quoted path keeps its leading quote.
    if (c.portalService) DefineService("YPLSRV", c.portalService);
    if (c.family9x) platform::SetRootSetting(root.path(), "system", "family", "9x");
    InstallDirectories d;
    // "\svcdesk.exe" leaves nothing after the cut, so the result is FALSE and every folder is
    // empty. "C:\svcdesk.exe" gives the program folder "C:".
    EXPECT_EQ(DiscoverInstallDirectoriesFrom(c.program, d, c.skipPortal), c.result);
    EXPECT_EQ(d.strProgram, c.program_dir);
    EXPECT_EQ(d.strQmg, c.qmg);
    EXPECT_EQ(d.strHsv, c.hsv);
    EXPECT_EQ(d.strVpqs, c.vpqs);
    EXPECT_EQ(d.bHsvPresent, c.hsvPresent);
    EXPECT_EQ(d.bVpqsPresent, c.vpqsPresent);
  }
}

TEST(InstallDirectoriesDiscovery, FindersUseTheProgramPath) {
  vxtest::TestRoot root;
  MakeFolders({"C:\\V\\P", "C:\\V\\HSV", "C:\\V\\VPQS"});
  // Set back to empty at the end, so later finders use the real program path.
  SetProgramPathOverride("C:\\V\\P\\svcdesk.exe");
  EXPECT_EQ(FindHsvDirectory(), "C:\\V\\HSV");
  // There is no QMG folder, so the finder returns an empty string.
  EXPECT_EQ(FindQmgDirectory(), "");
  EXPECT_EQ(FindVpqsDirectory(), "C:\\V\\VPQS");
  SetProgramPathOverride("");
}

}  // namespace
