/*
 * Tests for the host scan's collector against a test root that holds a platform settings file and
 * a registry. DescribeOs is checked on a table of version records, then on a basic record that
 * must take its edition from the registry. A fixture fills in the facts a full collection reads,
 * and the tests check the collected members, the Internet Explorer step, the failure when Java is
 * missing, and the written report. The report test checks the file's text, reads it back through
 * SectionStore, and then saves again to see which sections stay.
 */
#include "diagnostics/hostscan/sys_info_collector.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "diagnostics/hostscan/section_store.h"
#include "framework/headless.h"
#include "platform/file.h"
#include "platform/memory.h"
#include "platform/path.h"
#include "platform/registry.h"
#include "tests/support/files.h"
#include "tests/support/registry.h"
#include "tests/support/test_root.h"

namespace {

// Builds a version record for DescribeOs. The record is zero-filled first and strncpy copies at
// most one byte less than the service-pack field, so the field's last byte stays zero even for a
// long string.
platform::OSVERSIONINFOEXA Version(DWORD platformId, DWORD major, DWORD minor, DWORD build, const char* csd,
                                   BYTE productType = 1, WORD suite = 0) {
  platform::OSVERSIONINFOEXA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  vi.dwPlatformId = platformId;
  vi.dwMajorVersion = major;
  vi.dwMinorVersion = minor;
  vi.dwBuildNumber = build;
  std::strncpy(vi.szCSDVersion, csd, sizeof vi.szCSDVersion - 1);
  vi.wProductType = productType;
  vi.wSuiteMask = suite;
  return vi;
}

TEST(HostscanOsTest, DescriptionsOfVersionRecords) {
  vxtest::TestRoot root;
  constexpr DWORD NT = platform::VER_PLATFORM_WIN32_NT, W9X = platform::VER_PLATFORM_WIN32_WINDOWS;
  // One case per row: the record, whether the NT 4 hotfix key must exist first, and the exact text
  // expected. Spacing is part of that text: the ME row's " " service-pack string gives two spaces,
  // and a build of 0x10000|2600 is shown as 2600.
  struct Row {
    const char* name;
    platform::OSVERSIONINFOEXA vi;
    bool hotfix;
    const char* text;
  } rows[] = {
      {"Win32s", Version(platform::VER_PLATFORM_WIN32s, 3, 1, 0, ""), false, "16-bit Windows"},
      {"95 OSR2", Version(W9X, 4, 0, 950, " B"), false, "Windows 95 OSR2 "},
      {"95", Version(W9X, 4, 0, 950, ""), false, "Windows 95 "},
      {"98 SE", Version(W9X, 4, 10, 2222, " A"), false, "Windows 98 SE "},
      {"ME", Version(W9X, 4, 90, 3000, " "), false, "Windows ME  "},
      {"XP Home", Version(NT, 5, 1, 2600, "Service Pack 2", 1, 0x200), false,
       "Windows XP Home Edition Service Pack 2 (Build 2600)"},
      {"2000 Professional", Version(NT, 5, 0, 2195, "Service Pack 4"), false,
       "Windows 2000 Professional Service Pack 4 (Build 2195)"},
      {"2003 Web", Version(NT, 5, 2, 3790, "", 3, 0x400), false,
       "Windows .NET Server 2003 family, Web Edition  (Build 3790)"},
      {"2003 Datacenter", Version(NT, 5, 2, 3790, "", 3, 0x480), false,
       "Windows .NET Server 2003 family, Datacenter Edition  (Build 3790)"},
      {"2000 Advanced Server", Version(NT, 5, 0, 2195, "", 3, 0x2), false, "Windows 2000 Advanced Server  (Build 2195)"},
      {"domain controller: no edition", Version(NT, 5, 0, 2195, "", 2), false, "Windows 2000  (Build 2195)"},
      {"NT 4 SP6 without hotfix", Version(NT, 4, 0, 1381, "Service Pack 6"), false,
       "Windows NT Workstation 4.0 Service Pack 6 (Build 1381)\n"},
      {"NT 4 SP6 with hotfix", Version(NT, 4, 0, 1381, "Service Pack 6", 3, 0x2), true,
       "Windows NT Server 4.0, Enterprise Edition Service Pack 6a (Build 1381)\n"},
      {"build's low 16 bits", Version(NT, 5, 1, 0x10000 | 2600, "", 1), false, "Windows XP Professional  (Build 2600)"},
  };
  for (const Row& r : rows) {
    // Creating the Q246009 hotfix key is what turns the expected "Service Pack 6" into "6a". The
    // key is not removed, so it is still there for the rows that follow.
    if (r.hotfix) { ASSERT_TRUE(vxtest::SetRegistryStrings("SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Hotfix\\Q246009", {})); }
    std::string text;
    ASSERT_TRUE(DescribeOs(r.vi, true, &text)) << r.name;
    EXPECT_EQ(text, r.text) << r.name;
  }
  // Only the basic record: the edition from the registry, which must be there.
  std::string text;
  // No ProductOptions key has been created yet, so the basic form has no edition to read and
  // DescribeOs returns false.
  EXPECT_FALSE(DescribeOs(Version(NT, 4, 0, 1381, "Service Pack 5"), false, &text));
  // A ProductType of "lanmannt" leads to "Server" in the expected text.
  ASSERT_TRUE(vxtest::SetRegistryStrings("SYSTEM\\CurrentControlSet\\Control\\ProductOptions", {{"ProductType", "lanmannt"}}));
  ASSERT_TRUE(DescribeOs(Version(NT, 4, 0, 1381, "Service Pack 5"), false, &text));
  EXPECT_EQ(text, "Windows NT Server Service Pack 5 (Build 1381)");
}

// A computer root with what a full collection reads.
class HostscanCollectTest : public ::testing::Test {
 protected:
  // The settings file supplies the computer name, an XP SP2 version and 512M and 256M of memory.
  // The registry holds a processor identifier with spaces on both sides, an IE version, and a Java
  // current version with two version subkeys.
  HostscanCollectTest() {
    vxtest::WriteFile(m_root.path() / "platform.ini",
                      "[system]\r\ncomputername=HOSTA\r\nmajor=5\r\nminor=1\r\nbuild=2600\r\ncsdversion=Service Pack 2\r\n"
                      "[memory]\r\ntotalphys=536870912\r\navailphys=268435456\r\n");
    vxtest::SetRegistryStrings("HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                               {{"Identifier", "  x86 Family 6 Model 15  "}, {"VendorIdentifier", "GenuineIntel"}});
    vxtest::SetRegistryStrings("SOFTWARE\\Microsoft\\Internet Explorer", {{"Version", "6.0.2900.2180"}});
    vxtest::SetRegistryStrings("SOFTWARE\\JavaSoft\\Java Runtime Environment", {{"CurrentVersion", "1.4"}});
    vxtest::SetRegistryStrings("SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.4", {});
    vxtest::SetRegistryStrings("SOFTWARE\\JavaSoft\\Java Runtime Environment\\1.4.2_06", {});
  }
  // Reads the report from the tools folder on the root's drive. WriteReport is given C:\tools, and
  // the test root maps that path to this folder.
  std::string Report() { return vxtest::ReadFile(m_root.Drive() / "tools" / "VarnixSysInfo.dat"); }

  vxtest::TestRoot m_root;
  vx::headless::Session m_ui;
};

// The facts that depend on the machine are compared with the live values rather than with
// constants. The processor count comes from sysconf, and the address is the loopback address.
TEST_F(HostscanCollectTest, FactsAgreeWithTheSystemAndTheRegistry) {
  SysInfoCollector info;
  ASSERT_EQ(info.Collect(), kCollectOk);
  EXPECT_EQ(info.m_hostName, "HOSTA");
  EXPECT_EQ(info.m_ipAddress, "127.0.0.1");
  EXPECT_EQ(info.m_processors, DWORD(::sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_EQ(info.m_totalPhys, 536870912u);
  // The identifier is stored with its surrounding spaces trimmed. The name and the speed keep
  // their defaults because the fixture stores no values for them.
  EXPECT_EQ(info.m_cpuIdentifier, "x86 Family 6 Model 15");
  EXPECT_EQ(info.m_cpuName, "Unavailable");
  EXPECT_EQ(info.m_cpuMhz, 0u);
  // IE version 6.0.2900.2180 has no description of its own, so the unknown text remains.
  EXPECT_EQ(info.m_ieDescription, "Internet Explorer is either not installed or not installed properly");
  EXPECT_EQ(info.m_javaCurrent, "1.4");
  // Each subkey under the Java key counts as one version: 1.4 and 1.4.2_06.
  EXPECT_EQ(info.m_javaVersions.size(), 2u);
  EXPECT_EQ(info.m_osDescription, "Windows XP Professional Service Pack 2 (Build 2600)");
}

// The Java subkeys are deleted before their parent key. With no Java key left, Collect as a whole
// reports failure.
TEST_F(HostscanCollectTest, WithoutJavaTheCollectionFails) {
  HKEY key = nullptr;
  ASSERT_EQ(::RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\JavaSoft", 0, KEY_ALL_ACCESS, &key), ERROR_SUCCESS);
  ASSERT_EQ(::RegDeleteKey(key, "Java Runtime Environment\\1.4"), ERROR_SUCCESS);
  ASSERT_EQ(::RegDeleteKey(key, "Java Runtime Environment\\1.4.2_06"), ERROR_SUCCESS);
  ASSERT_EQ(::RegDeleteKey(key, "Java Runtime Environment"), ERROR_SUCCESS);
  ::RegCloseKey(key);
  SysInfoCollector info;
  EXPECT_NE(info.Collect(), kCollectOk);
}

// Each row gives the registry value name, its data, the expected description and the expected
// first version number. For Build and IVer the whole number becomes that first number; for
// example, "1160" gives 1160.
TEST_F(HostscanCollectTest, IeDescriptionsFromTheRegistry) {
  struct Row {
    const char* value;
    const char* data;
    const char* text;
    int first;
  } rows[] = {
      {"Version", "6.0.2800.1106", "Internet Explorer 6 Service Pack 1 (Windows XP SP1)", 6},
      {"Version", "4.71.544.77", "Internet Explorer 4.0 Platform Preview 1.0 (PP1)", 4},
      {"Version", "7.0.5730.11", "Internet Explorer 7", 7},
      {"Build", "1160", "Internet Explorer 3.0 (OSR2)", 1160},
      {"Build", "519", "Internet Explorer is either not installed or not installed properly", 519},
      {"IVer", "101", "Internet Explorer 2.0 for Windows NT", 101},
  };
  for (const Row& r : rows) {
    HKEY key = nullptr;
    ASSERT_EQ(::RegCreateKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Internet Explorer", 0, nullptr, 0,
                                       KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The three value names are cleared first, so the step sees only the row's value and not one
    // left by an earlier row.
    for (const char* v : {"Version", "Build", "IVer"}) ::RegDeleteValue(key, v);
    ::RegCloseKey(key);
    vxtest::SetRegistryStrings("SOFTWARE\\Microsoft\\Internet Explorer", {{r.value, r.data}});
    SysInfoCollector info;
    ASSERT_EQ(info.CollectInternetExplorer(), kCollectOk) << r.data;
    EXPECT_EQ(info.m_ieDescription, r.text) << r.data;
    EXPECT_EQ(info.m_ie[0], r.first) << r.data;
  }
  // With the whole Internet Explorer key gone, the step returns an error instead of 1.
  HKEY key = nullptr;
  ::RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft", 0, KEY_ALL_ACCESS, &key);
  ASSERT_EQ(::RegDeleteKey(key, "Internet Explorer"), ERROR_SUCCESS);
  ::RegCloseKey(key);
  SysInfoCollector info;
  EXPECT_NE(info.CollectInternetExplorer(), kCollectOk);
}

TEST_F(HostscanCollectTest, TheReportReadsBackAndASecondSaveKeepsAHandAddedSection) {
  std::filesystem::create_directories(m_root.Drive() / "tools");
  std::string path = "C:\\tools\\VarnixSysInfo.dat";
  {
    SysInfoCollector info;
    ASSERT_EQ(info.Collect(), kCollectOk);
    ASSERT_EQ(info.WriteReport(path), kCollectOk);
  }
  std::string report = Report();
  // Memory is written in megabytes, so 536870912 bytes are shown as 512M and 268435456 bytes as
  // 256M.
  EXPECT_NE(report.find("[Memory]\r\nPhysical=512M\r\nAvailable Physical=256M\r\n"), std::string::npos) << report;
  // The speed is 0 because no value is stored, and the report writes that as text rather than as a
  // number.
  EXPECT_NE(report.find("Speed=Value not stored\r\n"), std::string::npos);
  // The IE section holds the raw version string, even though that version has no description.
  EXPECT_NE(report.find("[Internet Explorer]\r\nVersion=6.0.2900.2180\r\n"), std::string::npos);
  EXPECT_NE(report.find("Current Version=1.4\r\nVersion=1.4\r\nVersion=1.4.2_06\r\n"), std::string::npos) << report;
  // rfind starting at position 0 can only match at the start, so this checks that the report
  // begins with the version section.
  EXPECT_EQ(report.rfind("[VarnixSysInfo Version]\r\nVersion=1\r\n", 0), 0u) << report;

  SectionStore read(path);
  // Eight sections are read back. The first is the version section and the last is Processors,
  // whose first key is Number.
  ASSERT_EQ(read.Sections().size(), 8u);
  EXPECT_EQ(read.Sections()[0].name, "VarnixSysInfo Version");
  EXPECT_EQ(read.Sections()[7].name, "Processors");
  EXPECT_EQ(read.Sections()[7].keys[0], "Number");

  // A section added by hand stays; the collector's take the newer facts.
  vxtest::WriteFile(m_root.Drive() / "tools" / "VarnixSysInfo.dat", Report() + "[Notes]\r\nby=hand\r\n");
  vxtest::WriteFile(m_root.path() / "platform.ini",
                    "[system]\r\ncomputername=HOSTB\r\n[memory]\r\ntotalphys=1073741824\r\n");
  {
    SysInfoCollector info;
    ASSERT_EQ(info.Collect(), kCollectOk);
    ASSERT_EQ(info.WriteReport(path), kCollectOk);
  }
  report = Report();
  EXPECT_NE(report.find("[Notes]\r\nby=hand\r\n"), std::string::npos) << report;
  EXPECT_NE(report.find("Host=HOSTB"), std::string::npos);
  // HOSTA no longer appears anywhere, so the collector's sections were replaced rather than added
  // beside the old ones.
  EXPECT_EQ(report.find("HOSTA"), std::string::npos);
  EXPECT_NE(report.find("Physical=1024M"), std::string::npos);
}

}  // namespace
