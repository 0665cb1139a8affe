/*
 * Tests instaid's system queries against a private test root, whose settings stand in for the
 * answers the operating system would give: locale, code page and version, memory and disk sizes,
 * running programs, PATH lookup, the local domain and the command runner. Each test writes
 * settings through Set and then calls the query. The [modules] hidden setting names a library, or
 * library!function, that then looks absent, which drives the fallback paths. gtest builds a new
 * fixture for each test, so every test starts from an empty root. Tests that need a helper program
 * skip when it was not built.
 */
#include <gtest/gtest.h>
#include <netdb.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/environment.h"
#include "platform/process.h"
#include "platform/root.h"
#include "setup/instaid/instaid.h"
#include "setup/instaid/internal/instaid_internal.h"
#include "setup/instaid/locale_table.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/test_root.h"

namespace {

class SystemQueriesTest : public ::testing::Test {
 protected:
  // Settings written here stay in force for the rest of the test. Later calls see them until the
  // same key is written again, which is why hidden modules are reset with an empty value.
  void Set(const char* section, const char* key, const std::string& value) {
    platform::SetRootSetting(m_root.path(), section, key, value);
  }
  // A new root for each test, so settings never carry over between tests.
  vxtest::TestRoot m_root;
};

// A sleeper child that runs for the test's life.
class RunningChild {
 public:
  // The result of CreateProcessArgv is not checked here, so callers must test ok() before relying
  // on the child.
  RunningChild() { platform::CreateProcessArgv({"sleeper", "60000"}, {}, m_process); }
  // Terminate and then a bounded Wait, so the child is gone before the next test enumerates
  // processes.
  ~RunningChild() {
    m_process.Terminate(0);
    m_process.Wait(5000);
  }
  bool ok() const { return m_process.Valid(); }

 private:
  platform::ProcessHandle m_process;
};

// Each row writes [locale] lcid and expects either 1 with the short identifier written, or 0 with
// the buffer left as it was. The first two rows show that two different LCIDs can give the same
// text.
TEST_F(SystemQueriesTest, LocaleIdentifiers) {
  struct Row {
    const char* lcid;
    int result;
    const char* text;
  } rows[] = {
      {"0x0814", 1, "NO_NO"}, {"0x0414", 1, "NO_NO"}, {"0x0409", 1, "EN_US"}, {"0x040D", 1, "IW_IL"},
      {"0x0C0A", 1, "ES_ES"}, {"0x100C", 1, "FR_CH"},
      {"0x0403", 0, "untouched"},   // in the table without a short identifier
      {"0x0999", 0, "untouched"},   // not in the table
      {"0x10407", 0, "untouched"},  // a sort identifier in the upper bits
  };
  for (const Row& r : rows) {
    Set("locale", "lcid", r.lcid);
    // Reset on every pass, so a row expecting 0 proves that nothing was written.
    char out[16] = "untouched";
    EXPECT_EQ(GetZUNLocaleID(out), r.result) << r.lcid;
    EXPECT_STREQ(out, r.text) << r.lcid;
  }
  // Pins the table: 114 rows, 40 of them with a short identifier. The other 74 must give 0, as
  // 0x0403 does.
  EXPECT_EQ(LocaleTable().size(), 114u);
  int withShortId = 0;
  for (const LocaleRow& row : LocaleTable()) withShortId += row.shortId != nullptr;
  EXPECT_EQ(withShortId, 40);
}

TEST_F(SystemQueriesTest, CodePageAndVersion) {
  char cp[8] = "";
  // With no oemcodepage setting the root answers 437. The same buffer is then reused for the
  // configured value.
  EXPECT_EQ(GetLocaleCodePage(cp), 1);
  EXPECT_STREQ(cp, "437");
  Set("locale", "oemcodepage", "850");
  EXPECT_EQ(GetLocaleCodePage(cp), 1);
  EXPECT_STREQ(cp, "850");

  Set("system", "major", "5");
  Set("system", "minor", "0");
  Set("system", "build", "2195");
  Set("system", "csdversion", "Service Pack 4");
  int major = 0, minor = 0, build = 0;
  char sp[128] = "";
  ASSERT_EQ(GetOSInfo(&major, &minor, &build, sp), 1);
  EXPECT_EQ(major, 5);
  EXPECT_EQ(minor, 0);
  EXPECT_EQ(build, 2195);
  EXPECT_STREQ(sp, "Service Pack 4");
  // The family is still NT here. Family settings persist, so the 9x block below changes the
  // answer.
  EXPECT_FALSE(instaid::IsWindows9x());

  // On 9x the build number's high word carries major and minor, and is reported whole.
  Set("system", "family", "9x");
  Set("system", "major", "4");
  Set("system", "minor", "10");
  Set("system", "build", "2222");
  ASSERT_EQ(GetOSInfo(&major, &minor, &build, sp), 1);
  EXPECT_EQ(major, 4);
  EXPECT_EQ(minor, 10);
  // Only the low word is compared. On 9x the high word holds major and minor, so the whole value
  // is not 2222.
  EXPECT_EQ(DWORD(build) & 0xFFFF, 2222u);
  EXPECT_TRUE(instaid::IsWindows9x());
}

// Sizes are given in bytes as megabytes shifted left by 20 and come back as "N MB". For example,
// 512ull << 20 = 536870912 bytes gives "512 MB". 40000 << 20 = 41943040000 bytes, which does not
// fit in 32 bits.
TEST_F(SystemQueriesTest, MemoryAndDiskSizes) {
  m_root.Drive('C');
  Set("memory", "totalphys", std::to_string(512ull << 20));
  Set("memory", "totalvirtual", std::to_string(2048ull << 20));
  Set("memory", "totalpagefile", std::to_string(1536ull << 20));
  Set("volumes", "C.total", std::to_string(40000ull << 20));  // above 4 GB
  Set("volumes", "C.free", std::to_string(12345ull << 20));
  char freeDisk[32], totalDisk[32], phys[32], virt[32], page[32];
  ASSERT_EQ(GetSystemStatusInfo("C:\\", freeDisk, totalDisk, phys, virt, page), 1);
  EXPECT_STREQ(freeDisk, "12345 MB");
  EXPECT_STREQ(totalDisk, "40000 MB");
  EXPECT_STREQ(phys, "512 MB");
  EXPECT_STREQ(virt, "2048 MB");
  EXPECT_STREQ(page, "1536 MB");

  // Without the extended query the older one answers, from clusters.
  Set("modules", "hidden", "KERNEL32.DLL!GetDiskFreeSpaceExA");
  // The same texts are expected from the cluster-based path, so both paths must agree even for a
  // 40000 MB volume.
  ASSERT_EQ(GetSystemStatusInfo("C:\\", freeDisk, totalDisk, phys, virt, page), 1);
  EXPECT_STREQ(freeDisk, "12345 MB");
  EXPECT_STREQ(totalDisk, "40000 MB");

  // A volume that is not there fails, after the memory texts were written.
  std::strcpy(phys, "");
  EXPECT_EQ(GetSystemStatusInfo("Q:\\", freeDisk, totalDisk, phys, virt, page), 0);
  EXPECT_STREQ(phys, "512 MB");
  // With nothing hidden, the extended query path must also report the missing volume as 0.
  Set("modules", "hidden", "");
  EXPECT_EQ(GetSystemStatusInfo("Q:\\", freeDisk, totalDisk, phys, virt, page), 0);
}

TEST_F(SystemQueriesTest, RealSizesEndInMegabytes) {
  m_root.Drive('C');
  char freeDisk[32], totalDisk[32], phys[32], virt[32], page[32];
  ASSERT_EQ(GetSystemStatusInfo("C:\\", freeDisk, totalDisk, phys, virt, page), 1);
  // The host's real values vary, so only the form is checked: digits, then " MB".
  // find_first_not_of landing exactly at size-3 rules out any other character.
  for (const char* text : {freeDisk, totalDisk, phys, virt, page}) {
    std::string s = text;
    ASSERT_GT(s.size(), 3u) << s;
    EXPECT_EQ(s.substr(s.size() - 3), " MB") << s;
    EXPECT_EQ(s.find_first_not_of("0123456789"), s.size() - 3) << s;
  }
  EXPECT_NE(std::string(phys), "0 MB");
}

TEST_F(SystemQueriesTest, RunningProgramsOnBothFamilies) {
  if (!vxtest::HaveProgram("sleeper")) GTEST_SKIP() << "sleeper was not built";
  RunningChild child;
  ASSERT_TRUE(child.ok());
  // Both families are held to the same expectations. Matching is case-insensitive, a null name
  // gives 0, and CheckForRunningPrograms gives 1 when any of its non-null names matches.
  for (const char* family : {"NT", "9x"}) {
    Set("system", "family", family);
    EXPECT_EQ(CheckForRunningProgram("sleeper.exe"), 1) << family;
    EXPECT_EQ(CheckForRunningProgram("SLEEPER.EXE"), 1) << family;
    EXPECT_EQ(CheckForRunningProgram("nosuchprogram.exe"), 0) << family;
    EXPECT_EQ(CheckForRunningProgram(nullptr), 0) << family;
    EXPECT_EQ(CheckForRunningPrograms(nullptr, nullptr, nullptr, nullptr), 0) << family;
    EXPECT_EQ(CheckForRunningPrograms("none1.exe", nullptr, "Sleeper.exe", "none2.exe"), 1) << family;
    EXPECT_EQ(IsWksRunning(), 0) << family;
    // Every module is compared: the system library every process has counts as running.
    EXPECT_EQ(CheckForRunningProgram("kernel32.dll"), 1) << family;
  }
  // The loop left the family at 9x.
  Set("system", "family", "NT");
  // Without the process-status library nothing is found.
  Set("modules", "hidden", "PSAPI.DLL");
  EXPECT_EQ(CheckForRunningProgram("sleeper.exe"), 0);
  Set("modules", "hidden", "PSAPI.DLL!GetModuleBaseNameA");
  EXPECT_EQ(CheckForRunningProgram("sleeper.exe"), 0);
}

TEST_F(SystemQueriesTest, ProgramInPath) {
  vxtest::WriteFile(m_root.Drive('C') / "tools" / "mytool.exe", "x");
  vxtest::WriteFile(m_root.Drive('C') / "WINNT" / "system32" / "sysfile.dll", "x");
  // C:\tools is a path on the root's drive, put ahead of the host PATH. The scoped variable
  // restores PATH afterwards.
  platform::ScopedEnvironmentVariable path("PATH", std::string("C:\\tools;") + ::getenv("PATH"));
  EXPECT_EQ(CheckForProgramInPath("mytool.exe"), 1);
  EXPECT_EQ(CheckForProgramInPath("MYTOOL.EXE"), 1);
  EXPECT_EQ(CheckForProgramInPath("mytool"), 0);  // no default extension
  // sysfile.dll is not under any PATH entry, only in WINNT\system32, so that directory is searched
  // too.
  EXPECT_EQ(CheckForProgramInPath("sysfile.dll"), 1);
  EXPECT_EQ(CheckForProgramInPath("sh"), 1);      // a native PATH entry
  EXPECT_EQ(CheckForProgramInPath("missing.exe"), 0);
  EXPECT_EQ(CheckForProgramInPath(nullptr), 0);
}

// The expected name comes from the host's own resolver. If the host name does not resolve,
// GetLocalDomain must give 0 and leave out untouched.
TEST_F(SystemQueriesTest, LocalDomainIsTheCanonicalName) {
  char host[256] = "";
  ::gethostname(host, sizeof host);
  addrinfo hints{};
  hints.ai_family = AF_INET;
  hints.ai_flags = AI_CANONNAME;
  addrinfo* res = nullptr;
  char out[256] = "untouched";
  if (::getaddrinfo(host, nullptr, &hints, &res) != 0) {
    EXPECT_EQ(GetLocalDomain(out), 0);
    EXPECT_STREQ(out, "untouched");
    return;
  }
  // When the resolver returns no canonical name, the plain host name is expected.
  std::string canonical = res->ai_canonname ? res->ai_canonname : host;
  ::freeaddrinfo(res);
  ASSERT_EQ(GetLocalDomain(out), 1);
  EXPECT_EQ(std::string(out), canonical);

  // A host name the resolver does not know, and a missing socket library, give 0.
  Set("network", "hostname", "no-such-host.invalid");
  std::strcpy(out, "untouched");
  EXPECT_EQ(GetLocalDomain(out), 0);
  EXPECT_STREQ(out, "untouched");
  // The host name override is cleared, so that only the hidden WS2_32.DLL makes the last call
  // fail.
  Set("network", "hostname", "");
  Set("modules", "hidden", "WS2_32.DLL");
  EXPECT_EQ(GetLocalDomain(out), 0);
}

// argdump exits with ARGDUMP_EXIT. Waiting returns the child's exit code, not waiting returns -1,
// and a program that cannot start returns ERROR_FILE_NOT_FOUND.
TEST_F(SystemQueriesTest, CommandRunner) {
  if (!vxtest::HaveProgram("argdump")) GTEST_SKIP() << "argdump was not built";
  platform::ScopedEnvironmentVariable code("ARGDUMP_EXIT", "7");
  EXPECT_EQ(instaid::RunCommandLine("argdump.exe a", instaid::SW_HIDE, true), 7);
  // Created later, it overrides the earlier value of 7 for the rest of the test.
  platform::ScopedEnvironmentVariable zero("ARGDUMP_EXIT", "0");
  EXPECT_EQ(instaid::RunCommandLine("argdump.exe a", instaid::SW_HIDE, true), 0);
  EXPECT_EQ(instaid::RunCommandLine("argdump.exe a", instaid::SW_HIDE, false), -1);
  EXPECT_EQ(instaid::RunCommandLine("no-such-program.exe", instaid::SW_HIDE, true), int(ERROR_FILE_NOT_FOUND));
}

}  // namespace
