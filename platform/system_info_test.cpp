// System facts, formatted messages and reserved memory.
#include "platform/system_info.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "platform/errors.h"
#include "platform/processor_keys.h"
#include "platform/registry.h"
#include "platform/token.h"
#include "platform/virtual_memory.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

using namespace platform;

// Each GetSystemInfo call reads the root setting anew. The first call matches the host, and after
// platform.ini gains processors=3 the second call reports 3 with mask 7.
TEST(SystemInfoTest, ProcessorsFromTheSystemOrTheRoot) {
  vxtest::TestRoot root;
  SYSTEM_INFO si{};
  GetSystemInfo(&si);
  EXPECT_EQ(si.dwNumberOfProcessors, DWORD(::sysconf(_SC_NPROCESSORS_ONLN)));
  EXPECT_EQ(si.dwPageSize, DWORD(::sysconf(_SC_PAGESIZE)));
  vxtest::WriteFile(root.path() / "platform.ini", "[system]\r\nprocessors=3\r\n");
  GetSystemInfo(&si);
  EXPECT_EQ(si.dwNumberOfProcessors, 3u);
  EXPECT_EQ(si.dwActiveProcessorMask, 7u);
}

// With FROM_SYSTEM the layer's text for the code comes back ending in CRLF, and the count excludes
// the terminator. A 10-byte buffer is too small and fails with ERROR_INSUFFICIENT_BUFFER, and
// flags 0, with no message source, fail with ERROR_INVALID_PARAMETER.
TEST(SystemInfoTest, FormatMessageGivesTheLayersTextsWithALineEnd) {
  char buf[256];
  DWORD n = FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ERROR_LOGON_FAILURE, 0,
                          buf, sizeof buf, nullptr);
  EXPECT_STREQ(buf, "Logon failure: unknown user name or bad password.\r\n");
  EXPECT_EQ(n, std::strlen(buf));
  EXPECT_EQ(FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_LOGON_FAILURE, 0, buf, 10, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(FormatMessage(0, nullptr, 5, 0, buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST(SystemInfoTest, ReservedMemoryIsCommittedClearedAndReleased) {
  const size_t kSize = 0x20000;
  // Reserves 0x20000 bytes, two allocation-granularity units, with no access until committed.
  auto* p = static_cast<char*>(VirtualAlloc(nullptr, kSize, MEM_RESERVE, PAGE_NOACCESS));
  ASSERT_NE(p, nullptr);
  // Committing at the reservation's base returns that same base.
  ASSERT_EQ(VirtualAlloc(p, kSize, MEM_COMMIT, PAGE_READWRITE), p);
  std::memset(p, 'x', kSize);
  // Decommitting and committing again yields zeroed pages, so the 'x' bytes written earlier are
  // gone at both the first and last byte.
  ASSERT_TRUE(VirtualFree(p, kSize, MEM_DECOMMIT));
  ASSERT_EQ(VirtualAlloc(p, kSize, MEM_COMMIT, PAGE_READWRITE), p);
  EXPECT_EQ(p[0], 0);
  EXPECT_EQ(p[kSize - 1], 0);
  // Outside the reservation.
  EXPECT_EQ(VirtualAlloc(p + kSize, 16, MEM_COMMIT, PAGE_READWRITE), nullptr);
  // Releasing needs size 0 to free the whole reservation, so size 16 fails; a second release of
  // the same base fails because nothing is reserved there any more.
  EXPECT_FALSE(VirtualFree(p, 16, MEM_RELEASE));
  EXPECT_TRUE(VirtualFree(p, 0, MEM_RELEASE));
  EXPECT_FALSE(VirtualFree(p, 0, MEM_RELEASE));
  // Reserve and commit at once.
  void* q = VirtualAlloc(nullptr, 100, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  ASSERT_NE(q, nullptr);
  // The last of the 100 requested bytes is writable, so the combined reserve-and-commit covers the
  // full size.
  static_cast<char*>(q)[99] = 1;
  EXPECT_TRUE(VirtualFree(q, 0, MEM_RELEASE));
}

}  // namespace

namespace {

// With processors=2, DescribeProcessors lays keys 0 and 1 under CentralProcessor. Each gets the
// root's vendor, an Identifier starting "Intel64 Family ", and ~MHz as a DWORD; mhz=2993.4 is
// truncated to 2993.
TEST(ProcessorKeysTest, LaidFromCpuInfoOrTheRootWhenMissing) {
  vxtest::TestRoot root;
  vxtest::WriteFile(root.path() / "platform.ini",
                    "[system]\r\nprocessors=2\r\n[processor]\r\nvendor=GenuineIntel\r\nname=  Test CPU\r\nmhz=2993.4\r\n");
  platform::DescribeProcessors();
  for (const char* key : {"HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0",
                          "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\1"}) {
    HKEY k = nullptr;
    ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, key, 0, KEY_QUERY_VALUE, &k), ERROR_SUCCESS) << key;
    char text[128] = {};
    DWORD type = 0, size = sizeof text;
    ASSERT_EQ(RegQueryValueEx(k, "VendorIdentifier", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_STREQ(text, "GenuineIntel");
    size = sizeof text;
    ASSERT_EQ(RegQueryValueEx(k, "Identifier", nullptr, &type, reinterpret_cast<BYTE*>(text), &size), ERROR_SUCCESS);
    EXPECT_EQ(std::string(text).rfind("Intel64 Family ", 0), 0u) << text;
    DWORD mhz = 0;
    size = sizeof mhz;
    ASSERT_EQ(RegQueryValueEx(k, "~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&mhz), &size), ERROR_SUCCESS);
    EXPECT_EQ(mhz, 2993u);
    RegCloseKey(k);
  }
  // Keys already there are left as they are.
  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_ALL_ACCESS, &k),
            ERROR_SUCCESS);
  RegDeleteValue(k, "~MHz");
  RegCloseKey(k);
  platform::DescribeProcessors();
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\CentralProcessor\\0", 0, KEY_QUERY_VALUE, &k),
            ERROR_SUCCESS);
  DWORD mhz = 0, type = 0, size = sizeof mhz;
  // The value stays missing, so the second DescribeProcessors call wrote nothing into key 0.
  EXPECT_NE(RegQueryValueEx(k, "~MHz", nullptr, &type, reinterpret_cast<BYTE*>(&mhz), &size), ERROR_SUCCESS);
  RegCloseKey(k);
}

}  // namespace
