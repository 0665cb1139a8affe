// The areas the installer support library asks of the layer: built-in system modules,
// process modules, memory, volumes and short names, access lists, locale, host names, the
// file search and the broadcast record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/broadcast.h"
#include "platform/builtin_module.h"
#include "platform/file.h"
#include "platform/library.h"
#include "platform/locale.h"
#include "platform/memory.h"
#include "platform/process_modules.h"
#include "platform/root.h"
#include "platform/search_path.h"
#include "platform/security.h"
#include "platform/volume.h"
#include "platform/winsock.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// Each test gets a fresh TestRoot. Set writes one setting into that root, so calls later in the
// same test see it.
class SystemQueriesTest : public ::testing::Test {
 protected:
  void Set(const char* section, const char* key, const std::string& value) { SetRootSetting(m_root.path(), section, key, value); }
  vxtest::TestRoot m_root;
};

// Mixed case, a bare name without extension and a full system32 path all resolve to one built-in
// module. GetModuleHandle returns the same handle LoadLibrary gave.
TEST_F(SystemQueriesTest, BuiltinModulesAndHiddenFunctions) {
  for (const char* name : {"KERNEL32.DLL", "kernel32", "C:\\WINNT\\system32\\Kernel32.dll", "PSAPI.DLL", "ws2_32.dll"}) {
    HMODULE m = LoadLibrary(name);
    ASSERT_NE(m, nullptr) << name;
    EXPECT_TRUE(IsBuiltinModule(m)) << name;
    EXPECT_EQ(GetModuleHandle(name), m) << name;
    EXPECT_TRUE(FreeLibrary(m));
  }
  HMODULE k = LoadLibrary("KERNEL32.DLL");
  EXPECT_NE(GetProcAddress(k, "GetDiskFreeSpaceExA"), nullptr);
  EXPECT_EQ(GetProcAddress(k, "NoSuchFunction"), nullptr);
  // An unknown export returns null and sets ERROR_PROC_NOT_FOUND.
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_NE(ModuleFileName(k).find("KERNEL32.DLL"), std::string::npos);

  // [modules] hidden lists modules by name, here with case and extension ignored, and single
  // exports as MODULE!function. A hidden module fails to load with ERROR_MOD_NOT_FOUND, a hidden
  // export leaves its neighbours reachable, and unlisted ws2_32 still loads.
  Set("modules", "hidden", "psapi, KERNEL32.DLL!GetDiskFreeSpaceExA");
  EXPECT_EQ(LoadLibrary("PSAPI.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(GetProcAddress(k, "GetDiskFreeSpaceExA"), nullptr);
  EXPECT_NE(GetProcAddress(k, "GetDiskFreeSpaceA"), nullptr);
  EXPECT_NE(LoadLibrary("WS2_32.DLL"), nullptr);
}

TEST_F(SystemQueriesTest, ModulesOfThisProcess) {
  // The executable comes first, its file name with ".exe" appended. KERNEL32.DLL comes last, and
  // host shared libraries such as libc.so sit between them.
  std::vector<ModuleInfo> mods = ListProcessModules(DWORD(::getpid()));
  ASSERT_GE(mods.size(), 2u);
  EXPECT_EQ(mods[0].baseName, fs::path(ModuleFileName(nullptr)).filename().string() + ".exe");
  EXPECT_EQ(mods.back().baseName, "KERNEL32.DLL");
  bool libc = false;
  for (const ModuleInfo& m : mods) libc = libc || m.baseName.rfind("libc.so", 0) == 0;
  EXPECT_TRUE(libc);

  HANDLE h = OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, DWORD(::getpid()));
  ASSERT_NE(h, nullptr);
  HMODULE list[2];
  DWORD needed = 0;
  // A buffer for two handles still succeeds, and needed reports the bytes for the whole list.
  ASSERT_TRUE(EnumProcessModules(h, list, sizeof list, &needed));
  EXPECT_EQ(needed, mods.size() * sizeof(HMODULE));
  char name[8];
  // With 8 bytes the name is cut to 7 characters, leaving room for the terminator.
  EXPECT_EQ(GetModuleBaseNameA(h, list[0], name, sizeof name), 7u);  // cut to the buffer
  EXPECT_TRUE(CloseHandle(h));
  // Closing the same handle twice fails the second time, and an unused process id gives null.
  EXPECT_FALSE(CloseHandle(h));
  EXPECT_EQ(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, 0x7FFFFFF0u), nullptr);

  DWORD ids[4];
  // needed stays within the buffer given, so at most four ids are written.
  ASSERT_TRUE(EnumProcesses(ids, sizeof ids, &needed));
  EXPECT_LE(needed, sizeof ids);

  HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
  PROCESSENTRY32 pe{};
  pe.dwSize = sizeof pe;
  bool self = false;
  // Walks the toolhelp snapshot until Process32Next fails, checking that this process is listed.
  for (BOOL more = Process32First(snap, &pe); more; more = Process32Next(snap, &pe)) self = self || pe.th32ProcessID == DWORD(::getpid());
  EXPECT_TRUE(self);
  CloseHandle(snap);
}

TEST_F(SystemQueriesTest, MemoryFigures) {
  MEMORYSTATUSEX ex{};
  EXPECT_FALSE(GlobalMemoryStatusEx(&ex));  // the length must be set
  ex.dwLength = sizeof ex;
  ASSERT_TRUE(GlobalMemoryStatusEx(&ex));
  EXPECT_GT(ex.ullTotalPhys, 0u);
  EXPECT_GE(ex.ullTotalPageFile, ex.ullTotalPhys);
  EXPECT_LE(ex.dwMemoryLoad, 100u);
  // [memory] totalphys accepts hex: 0x40000000 is 1 GiB, and it reaches the older MEMORYSTATUS
  // form too.
  Set("memory", "totalphys", "0x40000000");
  MEMORYSTATUS ms{};
  GlobalMemoryStatus(&ms);
  EXPECT_EQ(ms.dwTotalPhys, size_t(1) << 30);
}

TEST_F(SystemQueriesTest, VolumesAndShortNames) {
  m_root.Drive('C');
  m_root.Drive('D');
  // Drives default to NTFS; [filesystems] keyed by drive letter overrides one drive.
  Set("filesystems", "D", "FAT");
  char fsName[50];
  ASSERT_TRUE(GetVolumeInformation("C:\\", nullptr, 0, nullptr, nullptr, nullptr, fsName, sizeof fsName));
  EXPECT_STREQ(fsName, "NTFS");
  ASSERT_TRUE(GetVolumeInformation("D:\\", nullptr, 0, nullptr, nullptr, nullptr, fsName, sizeof fsName));
  EXPECT_STREQ(fsName, "FAT");
  char tiny[3];
  // "NTFS" plus its terminator needs 5 bytes, so 3 fails. A root without its backslash and an
  // unmapped drive Q fail as well.
  EXPECT_FALSE(GetVolumeInformation("C:\\", nullptr, 0, nullptr, nullptr, nullptr, tiny, sizeof tiny));
  EXPECT_FALSE(GetVolumeInformation("C:", nullptr, 0, nullptr, nullptr, nullptr, fsName, sizeof fsName));
  EXPECT_FALSE(GetVolumeInformation("Q:\\", nullptr, 0, nullptr, nullptr, nullptr, fsName, sizeof fsName));

  uint64_t freeBytes = 0, total = 0, totalFree = 0;
  ASSERT_TRUE(GetDiskFreeSpaceEx("C:\\", &freeBytes, &total, &totalFree));
  EXPECT_GT(total, 0u);
  EXPECT_LE(freeBytes, total);

  fs::create_directories(m_root.Drive('C') / "Program Files" / "Long Name");
  // [shortnames] maps long paths to short ones. Lookup ignores letter case ("program files"), a
  // drive root comes back unchanged, and a missing path gives "".
  Set("shortnames", "C:\\Program Files", "C:\\PROGRA~1");
  Set("shortnames", "C:\\Program Files\\Long Name", "C:\\PROGRA~1\\LONGNA~1");
  EXPECT_EQ(ShortPathName("C:\\program files\\Long Name"), "C:\\PROGRA~1\\LONGNA~1");
  EXPECT_EQ(ShortPathName("C:\\Program Files"), "C:\\PROGRA~1");
  EXPECT_EQ(ShortPathName("C:\\"), "C:\\");
  EXPECT_EQ(ShortPathName("C:\\Missing"), "");
  char out[8];
  // "C:\PROGRA~1" is 11 characters, 12 with the terminator, more than out's 8 bytes, so the size
  // needed is returned.
  EXPECT_EQ(GetShortPathName("C:\\Program Files", out, sizeof out), 12u);  // the size needed
  EXPECT_EQ(GetShortPathName("C:\\Missing\\x", out, sizeof out), 0u);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

TEST_F(SystemQueriesTest, AccessLists) {
  fs::create_directories(m_root.Drive('C') / "App");
  fs::create_directories(m_root.Drive('D') / "Fat");
  Set("filesystems", "D", "FAT");
  SecurityDescriptor sd;
  // A new NTFS directory reads back a DACL of two entries, the first for S-1-5-32-544.
  ASSERT_EQ(GetFileSecurity("C:\\App", DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
  ASSERT_TRUE(sd.daclPresent);
  ASSERT_EQ(sd.dacl.entries.size(), 2u);
  EXPECT_EQ(sd.dacl.entries[0].sid.Text(), "S-1-5-32-544");

  sd.dacl.entries.push_back({ACCESS_DENIED_ACE_TYPE, CONTAINER_INHERIT_ACE, FILE_GENERIC_WRITE, Sid::Everyone()});
  // The path differs in case and has a trailing backslash yet names the same directory. The
  // entries read back equal those written, the added deny entry included.
  ASSERT_EQ(SetFileSecurity("c:\\app\\", DACL_SECURITY_INFORMATION, sd), ERROR_SUCCESS);
  SecurityDescriptor back;
  ASSERT_EQ(GetFileSecurity("C:\\App", DACL_SECURITY_INFORMATION, back), ERROR_SUCCESS);
  EXPECT_EQ(back.dacl.entries, sd.dacl.entries);
  // 8 bytes of list header, then each entry is 8 bytes plus its SID. A SID is 8 bytes plus 4 per
  // subauthority: 16 for S-1-5-32-544 and 12 for each of the two one-subauthority SIDs, 8 + 24 +
  // 40 = 72.
  EXPECT_EQ(back.dacl.BytesInUse(), 8u + (8 + 16) + 2 * (8 + 12));

  // A FAT drive has no DACL: reading reports none present and writing returns ERROR_NOT_SUPPORTED.
  ASSERT_EQ(GetFileSecurity("D:\\Fat", DACL_SECURITY_INFORMATION, back), ERROR_SUCCESS);
  EXPECT_FALSE(back.daclPresent);
  EXPECT_EQ(SetFileSecurity("D:\\Fat", DACL_SECURITY_INFORMATION, sd), ERROR_NOT_SUPPORTED);
  EXPECT_EQ(GetFileSecurity("C:\\Missing", DACL_SECURITY_INFORMATION, back), ERROR_FILE_NOT_FOUND);
  SecurityDescriptor bad = sd;
  bad.dacl.entries[0].type = 7;
  // An entry type the layer does not accept makes the whole descriptor invalid.
  EXPECT_EQ(SetFileSecurity("C:\\App", DACL_SECURITY_INFORMATION, bad), ERROR_INVALID_SECURITY_DESCR);

  EXPECT_EQ(Sid::FromText("S-1-5-32-545")->Text(), "S-1-5-32-545");
  // The rejected texts lack the authority, end in an empty field, have revision 2, a non-numeric
  // authority, an empty subauthority, or are empty.
  for (const char* text : {"S-1", "S-1-", "S-2-1-0", "S-1-x-0", "S-1-1--0", ""}) EXPECT_FALSE(Sid::FromText(text)) << text;
}

TEST_F(SystemQueriesTest, LocaleHostNamesSearchAndBroadcasts) {
  // The LCID defaults to 0x0409 until [locale] lcid sets one, read as hex.
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0409u);
  Set("locale", "lcid", "0x0814");
  EXPECT_EQ(GetSystemDefaultLCID(), 0x0814u);
  char cp[4];
  // "437" needs 4 bytes with its terminator. A null buffer of size 0 returns that size, size 2
  // fails, and an unknown info type 0x9999 fails.
  EXPECT_EQ(GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTCODEPAGE, nullptr, 0), 4);
  EXPECT_EQ(GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTCODEPAGE, cp, sizeof cp), 4);
  EXPECT_STREQ(cp, "437");
  EXPECT_EQ(GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, LOCALE_IDEFAULTCODEPAGE, cp, 2), 0);
  EXPECT_EQ(GetLocaleInfo(LOCALE_SYSTEM_DEFAULT, 0x9999, cp, sizeof cp), 0);

  char host[64];
  // gethostname fails until WSAStartup. Afterwards it returns [network] hostname, and a 3-byte
  // buffer fails with WSAEFAULT.
  EXPECT_EQ(platform::gethostname(host, sizeof host), SOCKET_ERROR);  // before WSAStartup
  WSADATA wsa;
  ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &wsa), 0);
  Set("network", "hostname", "localhost");
  ASSERT_EQ(platform::gethostname(host, sizeof host), 0);
  EXPECT_STREQ(host, "localhost");
  EXPECT_EQ(platform::gethostname(host, 3), SOCKET_ERROR);
  EXPECT_EQ(WSAGetLastError(), WSAEFAULT);
  // localhost resolves to at least one address, while a name under .invalid gives null.
  hostent* h = platform::gethostbyname("localhost");
  ASSERT_NE(h, nullptr);
  EXPECT_NE(h->h_addr_list[0], nullptr);
  EXPECT_EQ(platform::gethostbyname("no-such-host.invalid"), nullptr);
  EXPECT_EQ(WSACleanup(), 0);

  vxtest::WriteFile(m_root.Drive('C') / "tools" / "tool.exe", "x");
  char found[MAX_PATH];
  char* part = nullptr;
  // Directories are tried in order with the extension appended. 17 is the length of
  // "C:\tools\tool.exe" without its terminator, and part points at the file name inside found.
  EXPECT_EQ(SearchPath("C:\\nowhere;C:\\tools", "tool", ".exe", sizeof found, found, &part), 17u);
  EXPECT_STREQ(found, "C:\\tools\\tool.exe");
  EXPECT_STREQ(part, "tool.exe");
  // Without an extension the bare name "tool" matches no file, since only tool.exe exists.
  EXPECT_EQ(SearchPath("C:\\tools", "tool", nullptr, sizeof found, found, nullptr), 0u);
  // A 4-byte buffer is too small, so the return is 18, the size needed with the terminator.
  EXPECT_EQ(SearchPath("C:\\tools", "tool.exe", nullptr, 4, found, nullptr), 18u);

  EXPECT_TRUE(RecordedBroadcasts().empty());
  // The record holds the message as 0x%04X followed by the text, with CR and LF each turned into a
  // space, hence two spaces.
  RecordBroadcast(0x1A, "Environment\r\nx");
  EXPECT_EQ(RecordedBroadcasts(), std::vector<std::string>{"0x001A Environment  x"});
}

// Renames that change only letter case work for both a directory and a file inside it. Afterwards
// only the new spelling exists on the host's case-sensitive disk.
TEST_F(SystemQueriesTest, RenameThatOnlyChangesLetterCase) {
  vxtest::WriteFile(m_root.Drive('C') / "Dir" / "File.TXT", "x");
  ASSERT_EQ(MoveFile("C:\\Dir", "C:\\dir", 0), ERROR_SUCCESS);
  ASSERT_EQ(MoveFile("C:\\dir\\File.TXT", "C:\\dir\\file.txt", 0), ERROR_SUCCESS);
  EXPECT_TRUE(fs::exists(m_root.Drive('C') / "dir" / "file.txt"));
  EXPECT_FALSE(fs::exists(m_root.Drive('C') / "Dir"));
}

}  // namespace
