// The library as the portal's processes load it: by name, with its C interface and data.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

TEST(ExportsTest, TheCInterfaceAndDataAreExported) {
  // VX_BIN names the directory that holds the built library. Without it the test stops before
  // dlopen.
  const char* bin = std::getenv("VX_BIN");
  ASSERT_NE(bin, nullptr);
  // RTLD_NOW resolves every symbol at load time, so a missing dependency fails here and dlerror
  // gives the reason.
  void* lib = dlopen((std::string(bin) + "/libpkgstore.so").c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(lib, nullptr) << dlerror();
  for (const char* name : {"VXBtreeMaintOpen", "VXBtreeMaintClose", "dumpBtree", "dumpBtreeFp", "updateBtree",
                           "updateBtreeFp", "VXIniMgmtOpen", "VXIniMgmtClose", "addEntry", "delEntry",
                           "clearInifile", "listEntries", "ChangeFileMode", "_Fpers", "MOD_READ", "MOD_WRITE"})
    EXPECT_NE(dlsym(lib, name), nullptr) << name;
  EXPECT_EQ(*static_cast<const int*>(dlsym(lib, "MOD_READ")), 0x100);
  EXPECT_EQ(*static_cast<const int*>(dlsym(lib, "MOD_WRITE")), 0x80);
  EXPECT_EQ(*static_cast<int*>(dlsym(lib, "_Fpers")), 0);
  auto open = reinterpret_cast<int (*)(const char*)>(dlsym(lib, "VXBtreeMaintOpen"));
  // An empty path is refused with 0 before any store is made.
  EXPECT_EQ(open(""), 0);
  dlclose(lib);
}

}  // namespace
