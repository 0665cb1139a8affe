// The machine facts of the system-information report: operating system, Internet Explorer,
// processors, memory, Java, user and network, gathered from the platform and the registry
// and written to the report file.
//
//   SysInfoCollector info;
//   if (info.Collect() == 1) info.WriteReport("C:\\Tools\\VarnixSysInfo.dat");
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/system.h"
#include "platform/wintypes.h"

inline constexpr const char* kReportFileName = "VarnixSysInfo.dat";
inline constexpr const char* kIeUnknownText = "Internet Explorer is either not installed or not installed properly";
inline constexpr const char* kUnavailableText = "Unavailable";
inline constexpr const char* kNoJavaVersionText = "No current version specified";
inline constexpr const char* kResolveFailedText = "Unable to resolve host name: ";

// What the steps return on success; a failing step returns the thread's last error.
constexpr DWORD kCollectOk = 1;

class SysInfoCollector {
 public:
  SysInfoCollector();   // starts the sockets layer (version 1.1)
  ~SysInfoCollector();  // and cleans it up
  SysInfoCollector(const SysInfoCollector&) = delete;
  SysInfoCollector& operator=(const SysInfoCollector&) = delete;

  DWORD Collect();
  // 1, or the Windows error when the report file cannot be made, or ERROR_WRITE_FAULT when
  // a section could not be written (each such section is shown in a message box).
  DWORD WriteReport(const std::string& path);

  std::string m_hostName;
  std::string m_ipAddress;
  std::string m_userName;
  bool m_admin = false;
  DWORD m_osMajor = 0, m_osMinor = 0, m_osBuild = 0;
  WORD m_spMajor = 0, m_spMinor = 0;
  bool m_nt = false;
  std::string m_osDescription;
  DWORD m_processors = 0;
  std::string m_cpuIdentifier = kUnavailableText, m_cpuVendor = kUnavailableText, m_cpuName = kUnavailableText;
  DWORD m_cpuMhz = 0;
  DWORD m_memoryLoad = 0;
  uint64_t m_totalPhys = 0, m_availPhys = 0, m_totalPageFile = 0, m_availPageFile = 0, m_totalVirtual = 0,
           m_availVirtual = 0;
  int m_ie[4] = {0, 0, 0, 0};
  std::string m_ieDescription = kIeUnknownText;
  std::string m_javaCurrent;
  std::vector<std::string> m_javaVersions;

  // The steps, each 1 or the last error.
  DWORD CollectOsDescription();
  DWORD CollectHostName();
  DWORD CollectIpAddress();
  DWORD CollectUserName();
  DWORD CollectAdminFlag();
  DWORD CollectProcessorCount();
  DWORD CollectProcessorFacts();
  DWORD CollectMemory();
  DWORD CollectInternetExplorer();
  DWORD CollectJava();

 private:
  bool m_sockets = false;
};

// The description of a Windows version: `extended` tells whether `vi` is the extended
// form (else the edition comes from the registry's ProductType). False when the registry
// step fails.
bool DescribeOs(const platform::OSVERSIONINFOEXA& vi, bool extended, std::string* out);
// The description of an Internet Explorer version.
const char* DescribeIeVersion(int major, int minor, int build, int sub);
