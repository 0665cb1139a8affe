// The COM layer: GUID texts, counters, the task allocator and creation by CLSID.
#include "platform/com.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/library.h"
#include "platform/registry.h"
#include "tests/doubles/comtestsrv.h"
#include "tests/support/programs.h"
#include "tests/support/test_root.h"

namespace {

// The class and interface that the test server in comtestsrv.h implements.
constexpr CLSID kCalc = CLSID_TestCalc;
constexpr IID kICalc = IID_ITestCalc;
using ICalc = ITestCalc;

// Only the exact braced 38-character form parses. Each rejected case leaves g as GUID_NULL, which
// is why IsEqualGUID tracks `ok`. The bad cases cover a missing brace, 37 and 39 characters, a
// wrong separator and a non-hex digit.
TEST(Guids, BraceTextBothWays) {
  EXPECT_EQ(GuidToString(kCalc), "{8D5E6C3A-1B2F-4C7D-9E0A-3F4B5C6D7E8F}");
  EXPECT_EQ(GuidToString(IID_IClassFactory), "{00000001-0000-0000-C000-000000000046}");
  struct Case {
    const char* text;
    bool ok;
  } cases[] = {
      {"{8D5E6C3A-1B2F-4C7D-9E0A-3F4B5C6D7E8F}", true},
      {"{8d5e6c3a-1b2f-4c7d-9e0a-3f4b5c6d7e8f}", true},
      {"8D5E6C3A-1B2F-4C7D-9E0A-3F4B5C6D7E8F", false},
      {"{8D5E6C3A-1B2F-4C7D-9E0A-3F4B5C6D7E8}", false},
      {"{8D5E6C3A-1B2F-4C7D-9E0A-3F4B5C6D7E8FF}", false},
      {"{8D5E6C3A+1B2F-4C7D-9E0A-3F4B5C6D7E8F}", false},
      {"{8D5E6C3G-1B2F-4C7D-9E0A-3F4B5C6D7E8F}", false},
      {"", false},
  };
  for (const Case& c : cases) {
    GUID g = GUID_NULL;
    EXPECT_EQ(GuidFromString(c.text, &g), c.ok) << c.text;
    EXPECT_EQ(IsEqualGUID(g, kCalc), c.ok) << c.text;
  }
  char16_t wide[39];
  // 38 units leave no room for the terminator, so nothing is written and 0 is returned.
  EXPECT_EQ(StringFromGUID2(kCalc, wide, 38), 0);
  ASSERT_EQ(StringFromGUID2(kCalc, wide, 39), 39);
  EXPECT_EQ(wide[0], u'{');
  EXPECT_EQ(wide[38], u'\0');
  CLSID back;
  // Round trip: the wide text just produced parses back to the same CLSID.
  EXPECT_EQ(CLSIDFromString(wide, &back), S_OK);
  EXPECT_TRUE(back == kCalc);
  EXPECT_EQ(CLSIDFromString(u"{nonsense}", &back), E_INVALIDARG);
}

TEST(ComBasics, CountersAllocatorAndCodes) {
  LONG v = 0;
  EXPECT_EQ(InterlockedIncrement(&v), 1);
  EXPECT_EQ(InterlockedDecrement(&v), 0);
  EXPECT_EQ(InterlockedExchange(&v, 5), 0);
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 4), 5);  // no match: unchanged
  EXPECT_EQ(InterlockedCompareExchange(&v, 9, 5), 5);
  EXPECT_EQ(v, 9);
  void* p = CoTaskMemAlloc(16);
  ASSERT_NE(p, nullptr);
  p = CoTaskMemRealloc(p, 64);
  CoTaskMemFree(p);
  // The low 16 bits of 126 are ORed with 0x80070000.
  EXPECT_EQ(HRESULT_FROM_WIN32(126), MakeHResult(0x8007007Eu));
  EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
  EXPECT_TRUE(FAILED(E_NOINTERFACE));
  EXPECT_TRUE(SUCCEEDED(S_FALSE));
  EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  CoUninitialize();
}

class Creation : public ::testing::Test {
 protected:
  // Stores the library name as the key's default value, counting its terminator, as
  // CoGetClassObject reads it.
  void Register(const CLSID& clsid, const char* library) {
    std::string key = "CLSID\\" + GuidToString(clsid) + "\\InprocServer32";
    HKEY h;
    DWORD disp;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, &disp),
              ERROR_SUCCESS);
    RegSetValueEx(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(library),
                  static_cast<DWORD>(strlen(library) + 1));
    RegCloseKey(h);
  }
  vxtest::TestRoot root;
};

TEST_F(Creation, ByClsidThroughTheRegistry) {
  // Asserts rather than skips, so a missing server build fails the test.
  ASSERT_TRUE(vxtest::HaveProgram("libcomtestsrv.so")) << "the test server was not built";
  // Preset to non-null to show that a failure resets it to nullptr.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(kCalc, nullptr, CLSCTX_INPROC_SERVER, kICalc, &object), REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);
  Register(kCalc, "COMTESTSRV.DLL");

  ICalc* calc = nullptr;
  ASSERT_EQ(CoCreateInstance(kCalc, nullptr, CLSCTX_INPROC_SERVER, kICalc, reinterpret_cast<void**>(&calc)), S_OK);
  EXPECT_EQ(calc->Add(2, 3), 5);
  struct Query {
    const IID* iid;
    HRESULT hr;
  } queries[] = {{&IID_IUnknown, S_OK}, {&kICalc, S_OK}, {&IID_IClassFactory, E_NOINTERFACE}};
  for (const Query& q : queries) {
    IUnknown* other = nullptr;
    EXPECT_EQ(calc->QueryInterface(*q.iid, reinterpret_cast<void**>(&other)), q.hr) << GuidToString(*q.iid);
    if (other) other->Release();
  }
  // Found without a load call because CoGetClassObject left the server loaded.
  HMODULE server = platform::GetModuleHandle("COMTESTSRV.DLL");
  ASSERT_NE(server, nullptr);
  auto canUnload = reinterpret_cast<HRESULT (*)()>(platform::GetProcAddress(server, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  void* aggregated = nullptr;
  EXPECT_EQ(CoCreateInstance(kCalc, calc, CLSCTX_INPROC_SERVER, IID_IUnknown, &aggregated), CLASS_E_NOAGGREGATION);
  // Context 0x4 lacks the in-process bit, so it fails before any registry lookup.
  EXPECT_EQ(CoCreateInstance(kCalc, nullptr, 0x4, kICalc, &aggregated), REGDB_E_CLASSNOTREG);  // not in process
  // The factory was already released by CoCreateInstance, so only calc keeps the server busy. Once
  // its last reference goes, unloading is allowed.
  EXPECT_EQ(canUnload(), S_FALSE);
  EXPECT_EQ(calc->Release(), 0u);
  EXPECT_EQ(canUnload(), S_OK);
}

TEST_F(Creation, LibrariesThatCannotServe) {
  constexpr CLSID kMissing = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
  constexpr CLSID kNoExport = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 12}};
  Register(kMissing, "NOSUCHSERVER.DLL");
  Register(kNoExport, "VXTESTLIB.DLL");
  void* object = nullptr;
  // The library cannot be found, so the loader's error comes back wrapped as an HRESULT.
  EXPECT_EQ(CoCreateInstance(kMissing, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object),
            HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND));
  // VXTESTLIB.DLL loads but has no DllGetClassObject.
  EXPECT_EQ(CoCreateInstance(kNoExport, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object), CO_E_ERRORINDLL);
  // A null out pointer is rejected before the registry is consulted.
  EXPECT_EQ(CoGetClassObject(kNoExport, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory, nullptr), E_POINTER);
}

}  // namespace
