/*
 * Checks the version-resource readers against this test program's own file. It covers the fixed
 * record and translation the file carries, string lookups that differ in hex case and key case,
 * and files that have no block or are truncated or corrupted. Self and Block wrap
 * GetModuleFileName and the size-then-read pair of calls that every test needs.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "framework/version_resource.h"
#include "platform/errors.h"
#include "tests/support/files.h"
#include <cstring>

namespace {

// Returns an empty string when GetModuleFileName gives 0.
std::string Self() {
  char p[4096];
  return GetModuleFileName(nullptr, p, sizeof p) ? std::string(p) : std::string();
}

// Follows the header's two-call pattern: size first, then a read into a buffer of exactly that
// size. A failed read clears the buffer, so callers only test empty() for both outcomes.
std::vector<BYTE> Block(const std::string& path) {
  DWORD size = GetFileVersionInfoSize(path.c_str(), nullptr);
  std::vector<BYTE> b(size);
  if (size && !GetFileVersionInfo(path.c_str(), 0, size, b.data())) b.clear();
  return b;
}

TEST(VersionResourceTest, ReadsTheBlockBuiltFromTheDescription) {
  std::vector<BYTE> b = Block(Self());
  ASSERT_FALSE(b.empty());
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT len = 0;
  ASSERT_TRUE(VerQueryValue(b.data(), "\\", reinterpret_cast<void**>(&fixed), &len));
  EXPECT_EQ(len, sizeof(VS_FIXEDFILEINFO));
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  // Each version word packs two 16-bit parts with the first shifted left by 16: 3.7 gives
  // 0x00030007, and the LS word 1.12 gives 0x0001000C, which matches the FileVersion text
  // 3.7.1.12.
  EXPECT_EQ(fixed->dwFileVersionMS, (3u << 16) | 7u);
  EXPECT_EQ(fixed->dwFileVersionLS, (1u << 16) | 12u);
  EXPECT_EQ(fixed->dwProductVersionMS, (3u << 16) | 7u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  WORD* tr = nullptr;
  ASSERT_TRUE(VerQueryValue(b.data(), "\\VarFileInfo\\Translation", reinterpret_cast<void**>(&tr), &len));
  EXPECT_EQ(tr[0], 0x0407);
  EXPECT_EQ(tr[1], 0x04B0);
  struct Case { const char* sub; const char* value; };
  // The lookups mix hex case and key case. The translation in the path must be the one the block
  // carries, a missing key fails, and a path that stops at the translation without a key also
  // fails.
  for (auto c : {Case{"\\StringFileInfo\\040704b0\\ProductName", "Test Product"},
                 Case{"\\StringFileInfo\\040704B0\\FileVersion", "3.7.1.12"},
                 Case{"\\StringFileInfo\\040704b0\\legalcopyright", "Copyright (C) test"},
                 Case{"\\StringFileInfo\\040904e4\\ProductName", nullptr},   // another translation
                 Case{"\\StringFileInfo\\040704b0\\NoSuchKey", nullptr},
                 Case{"\\StringFileInfo\\0407", nullptr}}) {
    char* v = nullptr;
    BOOL ok = VerQueryValue(b.data(), c.sub, reinterpret_cast<void**>(&v), &len);
    if (c.value) {
      ASSERT_TRUE(ok) << c.sub;
      EXPECT_STREQ(v, c.value);
    } else {
      EXPECT_FALSE(ok) << c.sub;
    }
  }
}

TEST(VersionResourceTest, FilesWithoutABlockHaveNone) {
  std::string dir = std::getenv("TESTDATA") ? std::getenv("TESTDATA") : "testdata";
  EXPECT_EQ(GetFileVersionInfoSize((dir + "/plain.txt").c_str(), nullptr), 0u);
  EXPECT_EQ(GetFileVersionInfoSize((dir + "/missing.bin").c_str(), nullptr), 0u);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetFileVersionInfoSize("/bin/sh", nullptr), 0u);  // ELF without the section
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  // Truncated and corrupted copies of this program never read outside the file.
  std::string elf = vxtest::ReadFile(Self());
  std::string tmp = testing::TempDir() + "/broken.elf";
  // Cuts run from inside the first bytes to one byte short of the whole file; each read must
  // either yield nothing or a buffer larger than 60 bytes.
  for (size_t cut : {size_t(16), size_t(64), elf.size() / 2, elf.size() - 1}) {
    vxtest::WriteFile(tmp, std::string_view(elf).substr(0, cut));
    std::vector<BYTE> b = Block(tmp);
    EXPECT_TRUE(b.empty() || b.size() > 60) << cut;
  }
  std::string bad = elf;
  uint64_t huge = ~0ull;
  std::memcpy(&bad[0x28], &huge, 8);  // section headers "far away"
  vxtest::WriteFile(tmp, bad);
  EXPECT_EQ(GetFileVersionInfoSize(tmp.c_str(), nullptr), 0u);
}

TEST(VersionResourceTest, ModuleNames) {
  char p[8];
  // An unloaded library gives 0 and sets ERROR_MOD_NOT_FOUND.
  EXPECT_EQ(GetModuleFileName("NOSUCHLIB.DLL", p, sizeof p), 0u);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(GetModuleFileName(nullptr, p, sizeof p), DWORD(sizeof p));  // cut, as on Windows
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

}  // namespace
