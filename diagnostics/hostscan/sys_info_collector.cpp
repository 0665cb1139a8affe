/*
 * Gathers the machine facts that hostscan shows and saves. Collect calls ten steps in a fixed
 * order, each filling members from the Windows version calls, sockets, the process token, the
 * system and memory queries and the registry, and stops at the first step that returns other than
 * kCollectOk. The order matters: the OS step sets m_nt and m_osMajor, which the admin and memory
 * steps read, and the host name comes before its address. WriteReport then turns the members into
 * sections of a SectionStore and flushes them. The constructor starts sockets 1.1; the destructor
 * stops them only if that start worked.
 */
#include "diagnostics/hostscan/sys_info_collector.h"

#include <arpa/inet.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "diagnostics/hostscan/section_store.h"
#include "diagnostics/hostscan/text_format.h"
#include "framework/afxwin.h"
#include "platform/errors.h"
#include "platform/memory.h"
#include "platform/processor_keys.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/system_info.h"
#include "platform/token.h"
#include "platform/winsock.h"

namespace {

// Major 1 in the low byte and minor 1 in the high byte: sockets 1.1.
constexpr WORD kSocketsVersion = 0x0101;
constexpr int kHostNameSize = 80;
constexpr DWORD kUserNameSize = 100;
constexpr DWORD kValueSize = 100;
constexpr DWORD kProductTypeSize = 80;
constexpr DWORD kSubkeyNameSize = 520;
// Bits of OSVERSIONINFOEX's suite mask that DescribeOs tests.
constexpr DWORD kPersonalSuite = 0x200, kDatacenterSuite = 0x80, kEnterpriseSuite = 0x2, kWebSuite = 0x400;
// Values of wProductType for a workstation and for a server.
constexpr BYTE kWorkstation = 1, kServer = 3;
constexpr int kMiB = 20;

constexpr const char* kProcessorKey = "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0";
constexpr const char* kIeKey = "SOFTWARE\\Microsoft\\Internet Explorer";
constexpr const char* kJavaKey = "SOFTWARE\\JavaSoft\\Java Runtime Environment";
constexpr const char* kProductOptionsKey = "SYSTEM\\CurrentControlSet\\Control\\ProductOptions";
constexpr const char* kHotfixKey = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009";

// Never returns 0, so a failed call whose last error is unset still yields a nonzero code.
DWORD LastError() {
  DWORD e = platform::GetLastError();
  return e ? e : ERROR_INVALID_FUNCTION;
}

// A text value of at most `size` characters, or false.
bool ReadText(HKEY key, const char* name, DWORD size, std::string* out) {
  // Offers size bytes; a longer value makes the query fail. Assigning from c_str keeps the text up
  // to its first NUL, dropping the terminator. The value's type is not checked.
  std::string buf(size, '\0');
  DWORD type = 0, len = size;
  if (::RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buf.data()), &len) != ERROR_SUCCESS)
    return false;
  out->assign(buf.c_str());
  return true;
}


struct IeVersion {
  int major, minor, build, sub;  // -1: any
  const char* text;
};
// Searched in order and the first match wins. For example, 6.0.2600.0 gives Internet Explorer 6,
// and any 7.x.x.x reaches the last row, Internet Explorer 7.
constexpr IeVersion kIeVersions[] = {
    {4, 71, 544, -1, "Internet Explorer 4.0 Platform Preview 1.0 (PP1)"},
    {4, 71, 1008, 3, "Internet Explorer 4.0 Platform Preview 2.0 (PP2)"},
    {4, 71, 1712, 6, "Internet Explorer 4.0"},
    {4, 72, 2106, 8, "Internet Explorer 4.01"},
    {4, 72, 3110, 8, "Internet Explorer 4.01 Service Pack 1 (SP1)"},
    {4, 72, 3612, 1713, "Internet Explorer 4.01 Service Pack 2 (SP2)"},
    {5, 0, 518, 10, "Internet Explorer 5 Developer Preview (Beta 1)"},
    {5, 0, 910, 1309, "Internet Explorer 5 Beta (Beta 2)"},
    {5, 0, 2014, 216, "Internet Explorer 5"},
    {5, 0, 2314, 1003, "Internet Explorer 5 (Office 2000)"},
    {5, 0, 2614, 3500, "Internet Explorer 5 (Windows 98 SE)"},
    {5, 0, 2516, 1900, "Internet Explorer 5.01 (Windows 2000 Beta 3, build 5.00.2031)"},
    {5, 0, 2919, 800, "Internet Explorer 5.01 (Windows 2000 RC1, build 5.00.2071)"},
    {5, 0, 2919, 3800, "Internet Explorer 5.01 (Windows 2000 RC2, build 5.00.2128)"},
    {5, 0, 2919, 6307, "Internet Explorer 5.01)"},
    {5, 0, 2920, 0, "Internet Explorer 5.01 (Windows 2000, build 5.00.2195)"},
    {5, 0, 3103, 1000, "Internet Explorer 5.01 SP1 (Windows 2000)"},
    {5, 0, 3105, 106, "Internet Explorer 5.01 SP1 (Windows 95/98 and Windows NT 4.0)"},
    {5, 0, 3314, 2101, "Internet Explorer 5.01 SP2 (Windows 95/98 and Windows NT 4.0)"},
    {5, 0, 3315, 1000, "Internet Explorer 5.01 SP2 (Windows 2000)"},
    {5, 0, 3502, 1000, "Internet Explorer 5.01 SP3 (Windows 2000 SP3 only)"},
    {5, 50, 3825, 1300, "Internet Explorer 5.5 Developer Preview (Beta)"},
    {5, 50, 4030, 2400, "Internet Explorer 5.5 & Internet Tools Beta"},
    {5, 50, 4134, 100, "Internet Explorer 5.5 (Windows ME, build 4.90.3000)"},
    {5, 50, 4134, 600, "Internet Explorer 5.5"},
    {5, 50, 4308, 2900, "Internet Explorer 5.5 Advanced Security Privacy Beta"},
    {5, 50, 4522, 1800, "Internet Explorer 5.5 Service Pack 1"},
    {5, 50, 4807, 2300, "Internet Explorer 5.5 Service Pack 2"},
    {6, 0, 2462, 0, "Internet Explorer 6 Public Preview (Beta)"},
    {6, 0, 2479, 6, "Internet Explorer 6 Public Preview (Beta) Refresh"},
    {6, 0, 2600, 0, "Internet Explorer 6"},
    {6, 0, 2800, 1106, "Internet Explorer 6 Service Pack 1 (Windows XP SP1)"},
    {7, -1, -1, -1, "Internet Explorer 7"},
};

// A negative wanted part matches any value.
bool Matches(int want, int have) { return want < 0 || want == have; }

}  // namespace

const char* DescribeIeVersion(int major, int minor, int build, int sub) {
  for (const IeVersion& v : kIeVersions)
    if (Matches(v.major, major) && Matches(v.minor, minor) && Matches(v.build, build) && Matches(v.sub, sub))
      return v.text;
  // Reached when no row matched.
  return kIeUnknownText;
}

bool DescribeOs(const platform::OSVERSIONINFOEXA& vi, bool extended, std::string* out) {
  std::string d;
  const char* csd = vi.szCSDVersion;
  // Only the low 16 bits hold the build; for example, 0x0A28 shows as 2600.
  DWORD build = vi.dwBuildNumber & 0xFFFF;
  if (vi.dwPlatformId == platform::VER_PLATFORM_WIN32s) {
    *out = "16-bit Windows";
    return true;
  }
  if (vi.dwPlatformId == platform::VER_PLATFORM_WIN32_WINDOWS) {
    if (vi.dwMajorVersion == 4 && vi.dwMinorVersion == 0) {
      d = "Windows 95 ";
      // Tests the second character of the CSD text: " C" or " B" marks OSR2 here, and " A" below
      // marks SE.
      if (csd[0] && (csd[1] == 'C' || csd[1] == 'B')) d += "OSR2 ";
    } else if (vi.dwMajorVersion == 4 && vi.dwMinorVersion == 10) {
      d = "Windows 98 ";
      if (csd[0] && csd[1] == 'A') d += "SE ";
    } else if (vi.dwMajorVersion == 4 && vi.dwMinorVersion >= 90) {
      // ME appends the whole CSD text. A 9x version matching none of these three gives an empty
      // description.
      d = std::string("Windows ME ") + csd;
    }
    *out = d;
    return true;
  }
  // In the NT family, majors up to 5 get a base name. Major 6 and above get none and start from
  // the edition or service-pack text.
  if (vi.dwMajorVersion == 5 && vi.dwMinorVersion > 1) d = "Windows .NET Server 2003 family, ";
  else if (vi.dwMajorVersion == 5 && vi.dwMinorVersion == 1) d = "Windows XP ";
  else if (vi.dwMajorVersion == 5 && vi.dwMinorVersion == 0) d = "Windows 2000 ";
  else if (vi.dwMajorVersion <= 4) d = "Windows NT ";
  // extended means the EX structure was filled, so the product type and suite mask are valid.
  // Otherwise the edition comes from the ProductOptions registry value.
  if (extended) {
    WORD suite = vi.wSuiteMask;
    if (vi.wProductType == kWorkstation) {
      if (vi.dwMajorVersion == 4) d += "Workstation 4.0 ";
      else d += (suite & kPersonalSuite) ? "Home Edition " : "Professional ";
    } else if (vi.wProductType == kServer) {
      // On 5.2 the Web edition needs the suite mask to equal kWebSuite exactly, while Datacenter
      // and Enterprise need only their own bit.
      if (vi.dwMajorVersion == 5 && vi.dwMinorVersion == 2) {
        if (suite & kDatacenterSuite) d += "Datacenter Edition ";
        else if (suite & kEnterpriseSuite) d += "Enterprise Edition ";
        else if (suite == kWebSuite) d += "Web Edition ";
        else d += "Standard Edition ";
      } else if (vi.dwMajorVersion == 5 && vi.dwMinorVersion == 0) {
        if (suite & kDatacenterSuite) d += "Datacenter Server ";
        else if (suite & kEnterpriseSuite) d += "Advanced Server ";
        else d += "Server ";
      } else {
        d += (suite & kEnterpriseSuite) ? "Server 4.0, Enterprise Edition " : "Server 4.0 ";
      }
    }
  } else {
    HKEY key = nullptr;
    // A missing key or value makes DescribeOs fail, and the caller then reports LastError.
    if (::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProductOptionsKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
      return false;
    std::string type;
    bool read = ReadText(key, "ProductType", kProductTypeSize, &type);
    ::RegCloseKey(key);
    if (!read) return false;
    // Product types are compared without case; an unknown one adds nothing.
    if (platform::EqualsNoCase(type, "WINNT")) d += "Workstation ";
    else if (platform::EqualsNoCase(type, "LANMANNT")) d += "Server ";
    else if (platform::EqualsNoCase(type, "SERVERNT")) d += "Advanced Server ";
  }
  // NT 4 with Service Pack 6 looks for the Q246009 hotfix key to tell 6a apart. Both of these
  // texts end in a line feed, which WriteReport strips.
  if (vi.dwMajorVersion == 4 && std::strcmp(csd, "Service Pack 6") == 0) {
    HKEY key = nullptr;
    if (::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kHotfixKey, 0, KEY_QUERY_VALUE, &key) == ERROR_SUCCESS) {
      ::RegCloseKey(key);
      d += FormatText("Service Pack 6a (Build %u)\n", build);
    } else {
      d += FormatText("%s (Build %u)\n", csd, build);
    }
  } else {
    // Otherwise the CSD text, possibly empty, and the build are added; for example, Windows XP
    // Professional Service Pack 1 (Build 2600).
    d += FormatText("%s (Build %u)", csd, build);
  }
  *out = d;
  return true;
}

SysInfoCollector::SysInfoCollector() {
  platform::WSADATA wsa{};
  m_sockets = platform::WSAStartup(kSocketsVersion, &wsa) == 0;
}

SysInfoCollector::~SysInfoCollector() {
  if (m_sockets) platform::WSACleanup();
}

DWORD SysInfoCollector::Collect() {
  // Pointers to member steps, run in this order. The first result other than kCollectOk is
  // returned, later steps do not run, and their members keep what they had.
  DWORD (SysInfoCollector::*const steps[])() = {
      &SysInfoCollector::CollectOsDescription,   &SysInfoCollector::CollectHostName,
      &SysInfoCollector::CollectIpAddress,       &SysInfoCollector::CollectUserName,
      &SysInfoCollector::CollectAdminFlag,       &SysInfoCollector::CollectProcessorCount,
      &SysInfoCollector::CollectProcessorFacts,  &SysInfoCollector::CollectMemory,
      &SysInfoCollector::CollectInternetExplorer, &SysInfoCollector::CollectJava,
  };
  for (auto step : steps)
    if (DWORD rc = (this->*step)(); rc != kCollectOk) return rc;
  return kCollectOk;
}

DWORD SysInfoCollector::CollectOsDescription() {
  platform::OSVERSIONINFOEXA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  // The EX size is tried first. On failure the structure is cleared and passed with the older,
  // smaller size, so the service pack, suite and product fields stay 0.
  bool extended = platform::GetVersionEx(&vi);
  if (!extended) {
    vi = {};
    vi.dwOSVersionInfoSize = sizeof(platform::OSVERSIONINFOA);
    if (!platform::GetVersionEx(reinterpret_cast<platform::OSVERSIONINFOA*>(&vi))) return LastError();
  }
  m_osMajor = vi.dwMajorVersion;
  m_osMinor = vi.dwMinorVersion;
  m_osBuild = vi.dwBuildNumber;
  m_spMajor = vi.wServicePackMajor;
  m_spMinor = vi.wServicePackMinor;
  m_nt = vi.dwPlatformId == platform::VER_PLATFORM_WIN32_NT;
  return DescribeOs(vi, extended, &m_osDescription) ? kCollectOk : LastError();
}

DWORD SysInfoCollector::CollectHostName() {
  char name[kHostNameSize] = {};
  if (platform::gethostname(name, kHostNameSize) != 0) return LastError();
  m_hostName = name;
  return kCollectOk;
}

DWORD SysInfoCollector::CollectIpAddress() {
  in_addr a{};
  // Returns at once without setting m_ipAddress.
  if (inet_pton(AF_INET, m_hostName.c_str(), &a) == 1) return kCollectOk;  // the name is the address
  // A failed lookup is shown in a message box but does not stop Collect; m_ipAddress keeps what it
  // had.
  if (platform::ResolveHostName(m_hostName, &a) != 0) {
    AfxMessageBox((std::string(kResolveFailedText) + m_hostName).c_str());
    return kCollectOk;
  }
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  m_ipAddress = text;
  return kCollectOk;
}

DWORD SysInfoCollector::CollectUserName() {
  char name[kUserNameSize + 1] = {};
  // sizeof name is 101, one more than kUserNameSize, leaving room for the terminator.
  DWORD size = sizeof name;
  if (!platform::GetUserName(name, &size)) return LastError();
  m_userName = name;
  return kCollectOk;
}

DWORD SysInfoCollector::CollectAdminFlag() {
  m_admin = false;
  // Outside NT the flag stays false and the step still succeeds.
  if (!m_nt) return kCollectOk;
  platform::PSID admins = nullptr;
  platform::SID_IDENTIFIER_AUTHORITY nt = {{0, 0, 0, 0, 0, 5}};
  // Builds S-1-5-32-544, the built-in Administrators group: authority 5 with the two
  // subauthorities 32 and 544.
  if (!platform::AllocateAndInitializeSid(&nt, 2, 32, 544, 0, 0, 0, 0, 0, 0, &admins)) return LastError();
  HANDLE token = nullptr;
  DWORD rc = kCollectOk;
  if (!platform::OpenProcessToken(platform::GetCurrentProcess(), platform::TOKEN_QUERY, &token)) {
    rc = LastError();
  } else {
    DWORD need = 0;
    // The first call only learns the needed size; the second fills a buffer of that size.
    platform::GetTokenInformation(token, platform::TokenGroups, nullptr, 0, &need);
    std::vector<BYTE> buf(need);
    if (!platform::GetTokenInformation(token, platform::TokenGroups, buf.data(), need, &need)) {
      rc = LastError();
    } else {
      auto* groups = reinterpret_cast<platform::TOKEN_GROUPS*>(buf.data());
      // Any group in the token equal to that SID sets the flag.
      for (DWORD i = 0; i < groups->GroupCount; ++i)
        if (platform::EqualSid(groups->Groups[i].Sid, admins)) m_admin = true;
    }
    platform::CloseHandle(token);
  }
  // Freed on every path once the SID was made.
  platform::FreeSid(admins);
  return rc;
}

DWORD SysInfoCollector::CollectProcessorCount() {
  platform::SYSTEM_INFO si{};
  platform::GetSystemInfo(&si);
  m_processors = si.dwNumberOfProcessors;
  return kCollectOk;
}

DWORD SysInfoCollector::CollectProcessorFacts() {
  platform::DescribeProcessors();  // the registry's processor keys, when it has none yet
  HKEY key = nullptr;
  if (LONG rc = ::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kProcessorKey, 0, KEY_QUERY_VALUE, &key); rc != ERROR_SUCCESS)
    return DWORD(rc);
  // Reads a text value trimmed of blanks. A missing, unreadable or blank value becomes
  // kUnavailableText.
  auto text = [&](const char* name, std::string* out) {
    std::string v;
    *out = ReadText(key, name, kValueSize, &v) ? std::string(platform::TrimBlanks(v)) : std::string();
    if (out->empty()) *out = kUnavailableText;
  };
  text("Identifier", &m_cpuIdentifier);
  text("VendorIdentifier", &m_cpuVendor);
  text("ProcessorNameString", &m_cpuName);
  DWORD mhz = 0, type = 0, size = sizeof mhz;
  // A missing ~MHz value leaves 0, which WriteReport writes as Value not stored.
  m_cpuMhz = ::RegQueryValueEx(key, "~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&mhz), &size) == ERROR_SUCCESS
                 ? mhz
                 : 0;
  ::RegCloseKey(key);
  return kCollectOk;
}

DWORD SysInfoCollector::CollectMemory() {
  platform::MEMORYSTATUSEX ex{};
  ex.dwLength = sizeof ex;
  // The EX query serves NT 5 and later. Otherwise, or when it fails, the older query fills the
  // members with 32-bit values.
  if (m_nt && m_osMajor >= 5 && platform::GlobalMemoryStatusEx(&ex)) {
    m_memoryLoad = ex.dwMemoryLoad;
    m_totalPhys = ex.ullTotalPhys;
    m_availPhys = ex.ullAvailPhys;
    m_totalPageFile = ex.ullTotalPageFile;
    m_availPageFile = ex.ullAvailPageFile;
    m_totalVirtual = ex.ullTotalVirtual;
    m_availVirtual = ex.ullAvailVirtual;
    return kCollectOk;
  }
  platform::MEMORYSTATUS ms{};
  ms.dwLength = sizeof ms;
  platform::GlobalMemoryStatus(&ms);
  m_memoryLoad = ms.dwMemoryLoad;
  m_totalPhys = uint32_t(ms.dwTotalPhys);
  m_availPhys = uint32_t(ms.dwAvailPhys);
  m_totalPageFile = uint32_t(ms.dwTotalPageFile);
  m_availPageFile = uint32_t(ms.dwAvailPageFile);
  m_totalVirtual = uint32_t(ms.dwTotalVirtual);
  m_availVirtual = uint32_t(ms.dwAvailVirtual);
  return kCollectOk;
}

DWORD SysInfoCollector::CollectInternetExplorer() {
  HKEY key = nullptr;
  // A missing Internet Explorer key stops Collect with its error, before the Java step runs.
  if (LONG rc = ::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kIeKey, 0, KEY_QUERY_VALUE, &key); rc != ERROR_SUCCESS)
    return DWORD(rc);
  // Stays the unknown text when none of the three values leads to a match.
  m_ieDescription = kIeUnknownText;
  std::string v;
  if (ReadText(key, "Version", kValueSize, &v) && !v.empty()) {
    // Example: 6.0.2600.0 fills m_ie with 6, 0, 2600 and 0. Parts that do not parse keep their
    // earlier values.
    std::sscanf(v.c_str(), "%d.%d.%d.%d", &m_ie[0], &m_ie[1], &m_ie[2], &m_ie[3]);
    m_ieDescription = DescribeIeVersion(m_ie[0], m_ie[1], m_ie[2], m_ie[3]);
  } else if (ReadText(key, "Build", kValueSize, &v) && !v.empty()) {
    m_ie[0] = std::atoi(v.c_str());
    int b = m_ie[0];
    // Thresholds are checked from the highest down; for example, 1215 to 1299 is 3.01, and a build
    // below 520 stays unknown.
    if (b >= 1300) m_ieDescription = "Internet Explorer 3.02 and 3.02a";
    else if (b >= 1215) m_ieDescription = "Internet Explorer 3.01";
    else if (b >= 1158) m_ieDescription = "Internet Explorer 3.0 (OSR2)";
    else if (b >= 1155) m_ieDescription = "Internet Explorer 3.0";
    else if (b >= 520) m_ieDescription = "Internet Explorer 2.0 for Windows 95";
  } else if (ReadText(key, "IVer", kValueSize, &v) && !v.empty()) {
    m_ie[0] = std::atoi(v.c_str());
    // Only the values 100, 101 and 102 are named; any other stays unknown.
    if (m_ie[0] == 100) m_ieDescription = "Internet Explorer 1.0 (Plus!)";
    else if (m_ie[0] == 101) m_ieDescription = "Internet Explorer 2.0 for Windows NT";
    else if (m_ie[0] == 102) m_ieDescription = "Internet Explorer 2.0 for Windows 95";
  }
  ::RegCloseKey(key);
  return kCollectOk;
}

DWORD SysInfoCollector::CollectJava() {
  HKEY key = nullptr;
  // A missing Java key returns its error. As the last step, this fails Collect after every other
  // member is filled.
  if (LONG rc = ::RegOpenKeyEx(HKEY_LOCAL_MACHINE, kJavaKey, 0, KEY_READ, &key); rc != ERROR_SUCCESS)
    return DWORD(rc);
  m_javaVersions.clear();
  // Without CurrentVersion the placeholder text is used and no subkeys are listed.
  if (!ReadText(key, "CurrentVersion", kValueSize, &m_javaCurrent)) {
    m_javaCurrent = kNoJavaVersionText;
  } else {
    char name[kSubkeyNameSize + 1];
    // Each subkey name is taken as an installed version until the enumeration reports no more.
    for (DWORD i = 0; ::RegEnumKey(key, i, name, sizeof name) == ERROR_SUCCESS; ++i) m_javaVersions.push_back(name);
  }
  ::RegCloseKey(key);
  return kCollectOk;
}

DWORD SysInfoCollector::WriteReport(const std::string& path) {
  // The file's existing sections are loaded too. Sections named below replace theirs, and the rest
  // are written back unchanged.
  SectionStore store(path);
  if (store.Error() != ERROR_SUCCESS) return store.Error();
  // Whole MiB as text; for example, 536870912 bytes gives 512M.
  auto mib = [](uint64_t bytes) { return FormatText("%dM", int(bytes >> kMiB)); };
  // The profile functions refuse a line end inside a value (it would write a line of its
  // own), so values go without the description's closing line feed.
  auto last = [](std::vector<std::string> values) {
    for (std::string& v : values)
      while (!v.empty() && (v.back() == '\n' || v.back() == '\r')) v.pop_back();
    return values;
  };
  // SetSection appends sections the file lacks, so a new report lists them in this order.
  store.SetSection("VarnixSysInfo Version", {"Version"}, last({"1"}));
  store.SetSection("Local Hostname", {"Host"}, last({m_hostName}));
  store.SetSection("Local Host IP Address", {"IP Address"}, last({m_ipAddress}));
  store.SetSection("Windows OS", {"Major Version", "Minor Version", "Build Number", "Service Pack", "Description"},
                   last({FormatText("%d", int(m_osMajor)), FormatText("%d", int(m_osMinor)), FormatText("%d", int(m_osBuild)),
                         FormatText("%d", int(m_spMajor)), m_osDescription}));
  store.SetSection("Internet Explorer", {"Version", "Description"},
                   last({FormatText("%d.%d.%d.%d", m_ie[0], m_ie[1], m_ie[2], m_ie[3]), m_ieDescription}));
  // Current Version comes first, then one Version key per subkey, with the same key name repeated.
  std::vector<std::string> keys{"Current Version"}, values{m_javaCurrent};
  for (const std::string& v : m_javaVersions) {
    keys.push_back("Version");
    values.push_back(v);
  }
  store.SetSection("JAVA", keys, last(values));
  store.SetSection("Memory",
                   {"Physical", "Available Physical", "Total Virtual", "Available Virtual", "Total PageFile",
                    "Available PageFile"},
                   last({mib(m_totalPhys), mib(m_availPhys), mib(m_totalVirtual), mib(m_availVirtual),
                         mib(m_totalPageFile), mib(m_availPageFile)}));
  std::string speed = FormatText("%dMHz", int(m_cpuMhz));
  // 0 is how CollectProcessorFacts marks a missing speed.
  if (speed == "0MHz") speed = "Value not stored";
  store.SetSection("Processors", {"Number", "Speed", "CPU Identifier", "CPU Vendor Identifier", "CPU Name"},
                   last({FormatText("%d", int(m_processors)), speed, m_cpuIdentifier, m_cpuVendor, m_cpuName}));
  // A report with a section missing is not confirmed as written.
  return store.Flush() ? kCollectOk : ERROR_WRITE_FAULT;
}
