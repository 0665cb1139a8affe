/*
 * Tests the Windows-name library layer against libvxtestlib.so, built with the tests. It covers
 * name mapping, loading and binding, the 126 and 127 errors, aliases from the built-in table and
 * from the root's [libraries] setting, folder paths and search order, and GetModuleFileName's
 * buffer handling. Tests that need the library skip when it is missing, and most run in their own
 * TestRoot.
 */
#include "platform/library.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "platform/errors.h"
#include "platform/process.h"
#include "platform/root.h"
#include "tests/support/test_root.h"
#include "tests/support/programs.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

fs::path BinDir() { return vxtest::ProgramDir(); }

// do/while(0) makes the macro one statement; GTEST_SKIP returns from the enclosing function, so
// the macro must sit in the test body itself.
#define REQUIRE_TESTLIB()                                                      \
  do {                                                                         \
    if (!vxtest::HaveProgram("libvxtestlib.so"))   \
      GTEST_SKIP() << "libvxtestlib.so of tests/doubles is not built (VX_BIN)"; \
  } while (0)

void CopyLib(const fs::path& target) {
  fs::create_directories(target.parent_path());
  // overwrite_existing lets a later copy replace an earlier one at the same path.
  fs::copy_file(BinDir() / "libvxtestlib.so", target, fs::copy_options::overwrite_existing);
}

TEST(LibraryTest, MapsWindowsNames) {
  struct Case {
    const char* in;
    const char* want;
  } cases[] = {
      {"INRGLIB.DLL", "libinrglib.so"},  {"inrglib", "libinrglib.so"},
      {"VxTestLib.dll", "libvxtestlib.so"}, {R"(C:\Bin\Foo.DLL)", "libfoo.so"},
      {"name.", "libname.so"},           {"libz.so.1", "libz.so.1"},
      {"libx.so", "libx.so"},
  };
  // Windows spellings lose their extension and are lower-cased, "name." drops only its dot, a
  // folder prefix is dropped, and native names, versioned or not, pass through.
  for (const auto& c : cases) EXPECT_EQ(NativeLibraryName(c.in), c.want) << c.in;
}

TEST(LibraryTest, LoadsBindsAndFrees) {
  REQUIRE_TESTLIB();
  vxtest::TestRoot root;
  HMODULE lib = LoadLibrary("VXTESTLIB.DLL");
  ASSERT_NE(lib, nullptr);
  auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddress(lib, "VxTestAdd"));
  ASSERT_NE(add, nullptr);
  EXPECT_EQ(add(2, 3), 5);
  // The native canonical path is expected, as the built library does not lie on a drive of the
  // root.
  EXPECT_EQ(ModuleFileName(lib), fs::canonical(BinDir() / "libvxtestlib.so").string());

  SetLastError(0);
  EXPECT_EQ(GetProcAddress(lib, "NoSuchFunction"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);
  EXPECT_TRUE(FreeLibrary(lib));
  // A null handle is rejected with FALSE.
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST(LibraryTest, MissingLibraryGives126) {
  vxtest::TestRoot root;
  // A missing bare name, a mapped folder that lacks the file, and a UNC name that does not resolve
  // all give 126.
  for (const char* name : {"NOSUCHLIB.DLL", R"(C:\nowhere\VXTESTLIB.DLL)", R"(\\NOSUCH\C$\x.dll)"}) {
    SetLastError(0);
    EXPECT_EQ(LoadLibrary(name), nullptr) << name;
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << name;
  }
  EXPECT_EQ(GetModuleHandle("NOTLOADED.DLL"), nullptr);
}

TEST(LibraryTest, AliasesStandForPlatformLibraries) {
  REQUIRE_TESTLIB();
  vxtest::TestRoot root;
  // The ODBC installer is unixODBC's installer library.
  HMODULE odbc = LoadLibrary("ODBCCP32.DLL");
  // This check depends on the system's unixODBC, not on the test library.
  ASSERT_NE(odbc, nullptr) << "unixODBC's libodbcinst.so.2 is missing (scripts/bootstrap)";
  EXPECT_NE(GetProcAddress(odbc, "SQLManageDataSources"), nullptr);
  EXPECT_NE(ModuleFileName(odbc).find("libodbcinst.so.2"), std::string::npos);
  FreeLibrary(odbc);

  // The computer root points an alias elsewhere, or at nothing.
  CopyLib(root.path() / "lib/libstand.so");
  // The setting is a full path, so FindLibrary looks for it in that folder only.
  SetRootSetting(root.path(), "libraries", "odbccp32.dll", (root.path() / "lib/libstand.so").string());
  HMODULE other = LoadLibrary("odbccp32.dll");
  ASSERT_NE(other, nullptr);
  EXPECT_NE(GetProcAddress(other, "VxTestAdd"), nullptr);
  FreeLibrary(other);
  // An empty setting means no library and fails before any search; a nonexistent path fails the
  // folder search and, having a folder, never reaches the dynamic linker.
  for (const char* target : {"", "/nonexistent/libodbcinst.so.2"}) {
    SetRootSetting(root.path(), "libraries", "odbccp32.dll", target);
    SetLastError(0);
    EXPECT_EQ(LoadLibrary("odbccp32.dll"), nullptr) << target;
    EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND) << target;
  }
  // Only the bare name is an alias.
  EXPECT_FALSE(LibraryAlias(R"(C:\WINDOWS\system32\odbccp32.dll)").has_value());
}

TEST(LibraryTest, PathsAndSearchOrder) {
  REQUIRE_TESTLIB();
  vxtest::TestRoot root;
  // A path with a folder maps through the computer root and finds the mapped name.
  CopyLib(root.path() / "drives/c/Product/Lib/libvxtestlib.so");
  // The path's case ("PRODUCT", "lib") differs from the folders on disk, so the mapping must match
  // folders without regard to case.
  EXPECT_EQ(FindLibrary(R"(C:\PRODUCT\lib\VxTestLib.dll)"), root.path() / "drives/c/Product/Lib/libvxtestlib.so");
  HMODULE lib = LoadLibrary(R"(C:\PRODUCT\lib\VxTestLib.dll)");
  ASSERT_NE(lib, nullptr);
  FreeLibrary(lib);

  // The system folder is searched, after the current directory.
  fs::path sys = root.path() / "drives/c/windows/system32/libsysonly.so";
  CopyLib(sys);
  EXPECT_EQ(FindLibrary("SYSONLY.DLL"), sys);
  fs::path here = root.path() / "cwd";
  CopyLib(here / "libsysonly.so");
  fs::path old = fs::current_path();
  fs::current_path(here);
  // The copy in the current directory now wins over the one in the system folder.
  EXPECT_EQ(FindLibrary("SYSONLY.DLL"), fs::current_path() / "libsysonly.so");
  fs::current_path(old);
  // The built libraries come before the current directory.
  CopyLib(here / "libvxtestlib.so");
  fs::current_path(here);
  // The same file lies in the current directory, yet the copy beside the built programs is found
  // first.
  EXPECT_EQ(FindLibrary("vxtestlib"), BinDir() / "libvxtestlib.so");
  fs::current_path(old);
}

TEST(LibraryTest, RunningProgramFileName) {
  char buf[4096];
  DWORD n = GetModuleFileName(nullptr, buf, sizeof buf);
  ASSERT_GT(n, 0u);
  // The running program's native path, read from /proc/self/exe.
  EXPECT_EQ(std::string(buf, n), fs::read_symlink("/proc/self/exe").string());
  char small[4];
  // A four-byte buffer gets three characters and a NUL; the call returns the buffer size 4 with
  // ERROR_INSUFFICIENT_BUFFER.
  EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), 4u);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(small), std::string(buf, 3));
}

}  // namespace
