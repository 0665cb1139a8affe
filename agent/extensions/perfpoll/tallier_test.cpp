// The counter object through COM: the library registered and created by CLSID, its
// plumbing, samples on a saved fixture, and rows from the /proc provider.
#include "agent/extensions/perfpoll/yoetally.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "platform/com.h"
#include "platform/library.h"
#include "platform/perfdata_fixture.h"
#include "platform/registry.h"
#include "tests/support/test_root.h"

using namespace platform;

// The host program's string table, looked up as the framework's resource tables are: ids
// 500 to 504 the counter strings, 510 to 512 the others.
namespace vx {
// Returns nullptr for any id not listed. DescribeSampleI(600, ...) depends on this to get
// E_INVALIDARG.
const char* FindString(UINT id) {
  switch (id) {
    case 500: return "1 x 1 Process(1 Working Set)";
    case 501: return "8 4";
    case 502: return "0";
    case 503: return "1";
    case 504: return "2";
    case 510: return "1 _ROW_)";
    case 511: return "4";
    case 512: return "4";
    default: return nullptr;
  }
}
}  // namespace vx

namespace {

using DllFn = HRESULT (*)();
using GetClassFn = HRESULT (*)(REFCLSID, REFIID, void**);

// Loads the library, resolves its four exports and registers the server in SetUp, so each test can
// create the object by CLSID.
class Tallier : public ::testing::Test {
 protected:
  void SetUp() override {
    lib = LoadLibrary("perfpoll");
    ASSERT_NE(lib, nullptr);
    reg = reinterpret_cast<DllFn>(GetProcAddress(lib, "DllRegisterServer"));
    unreg = reinterpret_cast<DllFn>(GetProcAddress(lib, "DllUnregisterServer"));
    canUnload = reinterpret_cast<DllFn>(GetProcAddress(lib, "DllCanUnloadNow"));
    getClass = reinterpret_cast<GetClassFn>(GetProcAddress(lib, "DllGetClassObject"));
    ASSERT_TRUE(reg && unreg && canUnload && getClass);
    // Registration must succeed before Create, because CoCreateInstance finds the library through
    // the registered CLSID.
    ASSERT_EQ(reg(), S_OK);
  }
  // Uses EXPECT rather than ASSERT because ASSERT needs a void function. On failure it returns
  // null, and every caller checks that with ASSERT_TRUE.
  IYoeTally* Create() {
    IYoeTally* t = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_YoeTally, nullptr, CLSCTX_INPROC_SERVER, IID_IYoeTally,
                               reinterpret_cast<void**>(&t)),
              S_OK);
    return t;
  }
  static std::string Default(const std::string& key) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<none>";
    char buf[600] = "";
    DWORD size = sizeof buf;
    LONG rc = RegQueryValueEx(k, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(k);
    return rc == ERROR_SUCCESS ? std::string(buf) : "<none>";
  }
  // Its path is where each fixture is saved with SaveToRoot.
  vxtest::TestRoot root;
  HMODULE lib = nullptr;
  DllFn reg = nullptr, unreg = nullptr, canUnload = nullptr;
  GetClassFn getClass = nullptr;
};

const std::string kClsid = "CLSID\\{9A487EC4-9A47-11D0-8F6E-F44D6C000000}";

TEST_F(Tallier, RegistrationKeys) {
  EXPECT_EQ(Default(kClsid), "Varnix Counter Support for NT");
  EXPECT_NE(Default(kClsid + "\\InprocServer32").find("libperfpoll.so"), std::string::npos);
  EXPECT_EQ(Default(kClsid + "\\ProgID"), "Varnix.YOESRV.TALLIER1.2");
  EXPECT_EQ(Default(kClsid + "\\VersionIndependentProgID"), "Varnix.YOESRV.TALLIER1");
  EXPECT_EQ(Default("Varnix.YOESRV.TALLIER1\\CurVer"), "Varnix.YOESRV.TALLIER1.2");
  EXPECT_EQ(Default("Varnix.YOESRV.TALLIER1.2\\CLSID"), "{9A487EC4-9A47-11D0-8F6E-F44D6C000000}");
  // Unregistration must remove the CLSID key and both ProgID keys, checked right after.
  ASSERT_EQ(unreg(), S_OK);
  EXPECT_EQ(Default(kClsid), "<none>");
  EXPECT_EQ(Default("Varnix.YOESRV.TALLIER1"), "<none>");
  EXPECT_EQ(Default("Varnix.YOESRV.TALLIER1.2"), "<none>");
}

TEST_F(Tallier, Plumbing) {
  IClassFactory* f = nullptr;
  // A class object is only handed out as IClassFactory. Asking for IYoeTally gives E_NOINTERFACE,
  // and an interface id in place of the CLSID gives CLASS_E_CLASSNOTAVAILABLE.
  EXPECT_EQ(getClass(CLSID_YoeTally, IID_IYoeTally, reinterpret_cast<void**>(&f)), E_NOINTERFACE);
  EXPECT_EQ(getClass(IID_IYoeTally, IID_IClassFactory, reinterpret_cast<void**>(&f)), CLASS_E_CLASSNOTAVAILABLE);
  ASSERT_EQ(getClass(CLSID_YoeTally, IID_IClassFactory, reinterpret_cast<void**>(&f)), S_OK);
  void* p = nullptr;
  EXPECT_EQ(f->CreateInstance(reinterpret_cast<IUnknown*>(f), IID_IYoeTally, &p), CLASS_E_NOAGGREGATION);
  // A live class factory alone does not keep the server loaded; only LockServer or a live object
  // does.
  EXPECT_EQ(canUnload(), S_OK);
  f->LockServer(TRUE);
  EXPECT_EQ(canUnload(), S_FALSE) << "a lock keeps the server";
  f->LockServer(FALSE);
  IYoeTally* t = nullptr;
  ASSERT_EQ(f->CreateInstance(nullptr, IID_IYoeTally, reinterpret_cast<void**>(&t)), S_OK);
  f->Release();
  // The factory has been released, so this S_FALSE comes from the live object t.
  EXPECT_EQ(canUnload(), S_FALSE) << "an object is alive";
  struct Row {
    const char* name;
    IID iid;
    HRESULT expect;
  } rows[] = {{"IUnknown", IID_IUnknown, S_OK}, {"IYoeTally", IID_IYoeTally, S_OK},
              {"IClassFactory", IID_IClassFactory, E_NOINTERFACE}};
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    void* q = nullptr;
    EXPECT_EQ(t->QueryInterface(r.iid, &q), r.expect);
    // A failed QueryInterface must leave the out pointer null; only a successful one is released.
    if (q) static_cast<IUnknown*>(q)->Release();
    else EXPECT_EQ(q, nullptr);
  }
  EXPECT_EQ(t->SampleStatus(0, nullptr), E_NOTIMPL);
  EXPECT_EQ(t->TraceOn(nullptr, nullptr), E_NOTIMPL);
  EXPECT_EQ(t->TraceOff(), E_NOTIMPL);
  EXPECT_EQ(t->TraceSet(nullptr), E_NOTIMPL);
  long n = 0;
  // SampleCount returns E_PENDING until Initialize succeeds, and again after Terminate.
  EXPECT_EQ(t->SampleCount(&n), E_PENDING) << "not initialised";
  EXPECT_EQ(t->Initialize(0, 0, nullptr), E_INVALIDARG);
  EXPECT_EQ(t->Initialize(1, 0, const_cast<char*>("A_NAME_OF_SIXTEEN")), E_INVALIDARG);
  t->Release();
  EXPECT_EQ(canUnload(), S_OK);
}

// Saves one Process object (230) with two counters and an Idle instance under the test root. The
// working set of 7 read back below shows the sample was filled from this fixture.
TEST_F(Tallier, SamplesOnASavedFixture) {
  FixturePerfProvider fx;
  fx.AddTitle(230, "Process");
  fx.AddTitle(6, "% Processor Time");
  fx.AddTitle(180, "Working Set");
  PerfObjectData& p = fx.AddObject(230);
  p.counters = {{6, PERF_100NSEC_TIMER, 8}, {180, PERF_COUNTER_RAWCOUNT, 4}};
  // The last braces hold the counter values in counter order: 100 for % Processor Time and 7 for
  // Working Set.
  p.instances.push_back({"Idle", -1, 0, 0, {100, 7}});
  ASSERT_EQ(fx.SaveToRoot(root.path()), 0u);
  IYoeTally* t = Create();
  ASSERT_TRUE(t);
  ASSERT_EQ(t->Initialize(1, 0, nullptr), S_OK);
  EXPECT_EQ(t->Initialize(1, 0, nullptr), E_ABORT);
  unsigned long h = 0;
  char s1[] = "2 x 1 Process(2 Working Set,Name)", s2[] = "16 4 12", s3[] = "0 4", s4[] = "1 1", s5[] = "2 2";
  // Only the first five description strings are used; s6 to s8 are null.
  ASSERT_EQ(t->DescribeSampleS(s1, s2, s3, s4, s5, nullptr, nullptr, nullptr, 0, 1, 0, 0, &h), S_OK);
  unsigned long dead = 0;
  char e[] = "";
  EXPECT_EQ(t->DescribeSampleS(e, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, 0, 1, 0, 0, &dead),
            E_ACCESSDENIED)
      << "a sample naming no object is dead, with a handle";
  EXPECT_NE(dead, 0u);
  char bad2[] = "16 4";
  // A malformed second string fails with E_FAIL even with a null handle pointer, which shows the
  // string is checked before any handle is written.
  EXPECT_EQ(t->DescribeSampleS(s1, bad2, s3, s4, s5, nullptr, nullptr, nullptr, 0, 1, 0, 0, nullptr), E_FAIL);
  EXPECT_EQ(t->DescribeSampleS(s1, nullptr, s3, s4, s5, nullptr, nullptr, nullptr, 0, 1, 0, 0, nullptr), E_INVALIDARG);
  long needed = 0;
  std::vector<unsigned char> buf(15);
  // One row needs 16 bytes, so a 15-byte buffer is refused and needed reports 16.
  EXPECT_EQ(t->SampleData(h, long(buf.size()), &needed, buf.data()), E_OUTOFMEMORY);
  EXPECT_EQ(needed, 16);
  buf.resize(16);
  ASSERT_EQ(t->SampleLockAndData(h, 16, &needed, buf.data()), S_OK);
  int32_t ws;
  memcpy(&ws, buf.data(), 4);
  EXPECT_EQ(ws, 7);
  // The rest of the row is the instance name, padded with spaces to 12 bytes.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(buf.data() + 4), 12), "Idle        ");
  unsigned long rows = 0;
  EXPECT_EQ(t->SampleRows(h, &rows), S_OK);
  EXPECT_EQ(rows, 1u);
  EXPECT_EQ(t->SampleRows(12345, &rows), E_HANDLE);
  // Mode 3 is rejected as E_INVALIDARG.
  EXPECT_EQ(t->SampleLock(h, 3), E_INVALIDARG);
  // Both samples are placed by the thread's next new-work cycle.
  long count = 0;
  // Polls for up to about 5 seconds (1000 times 5 ms). The two samples counted are h and dead, so
  // a dead sample is still placed in a group.
  for (int i = 0; i < 1000 && count < 2; ++i) {
    EXPECT_EQ(t->SampleCount(&count), S_OK);
    if (count < 2) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(count, 2);
  long global = 0;
  EXPECT_EQ(t->UpdateGlobalInterval(5), S_OK);
  EXPECT_EQ(t->ReportGlobalInterval(&global), S_OK);
  EXPECT_EQ(global, 5);
  EXPECT_EQ(t->UpdateSampleInterval(h, 2), S_OK);
  unsigned long n = 0, size = 0, *objects = nullptr, *counts = nullptr;
  char** names = nullptr;
  char* text = nullptr;
  // The arrays returned are owned by the caller and freed with CoTaskMemFree; the same holds for
  // CounterList below.
  ASSERT_EQ(t->ObjectList(&n, &size, &objects, &counts, &names, &text, 0), S_OK);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(objects[0], 230u);
  EXPECT_EQ(counts[0], 2u);
  EXPECT_STREQ(names[0], "Process");
  CoTaskMemFree(objects);
  CoTaskMemFree(counts);
  CoTaskMemFree(names);
  CoTaskMemFree(text);
  unsigned long* counters = nullptr;
  ASSERT_EQ(t->CounterList(230, &n, &size, &counters, &names, &text), S_OK);
  ASSERT_EQ(n, 2u);
  EXPECT_STREQ(names[1], "Working Set");
  CoTaskMemFree(counters);
  CoTaskMemFree(names);
  CoTaskMemFree(text);
  EXPECT_EQ(t->CounterList(999, &n, &size, &counters, &names, &text), E_INVALIDARG);
  EXPECT_EQ(t->Remove(h), S_OK);
  // Once a handle is removed it is unknown, so removing it again returns E_INVALIDARG.
  EXPECT_EQ(t->Remove(h), E_INVALIDARG);
  EXPECT_EQ(t->Terminate(), S_OK);
  EXPECT_EQ(t->SampleCount(&count), E_PENDING);
  t->Release();
}

// Describes a sample from string ids 500 and 510. The first call, made before Initialize, must
// fail with E_PENDING without consuming anything.
TEST_F(Tallier, SamplesFromTheHostsStringTable) {
  FixturePerfProvider fx;
  fx.AddTitle(230, "Process");
  fx.AddTitle(180, "Working Set");
  PerfObjectData& p = fx.AddObject(230);
  p.counters = {{180, PERF_COUNTER_RAWCOUNT, 4}};
  p.instances.push_back({"a", -1, 0, 0, {3}});
  ASSERT_EQ(fx.SaveToRoot(root.path()), 0u);
  IYoeTally* t = Create();
  ASSERT_TRUE(t);
  unsigned long h = 0;
  EXPECT_EQ(t->DescribeSampleI(500, 510, 0, 1, 0, 0, &h), E_PENDING);
  ASSERT_EQ(t->Initialize(1, 0, nullptr), S_OK);
  ASSERT_EQ(t->DescribeSampleI(500, 510, 0, 1, 0, 0, &h), S_OK);
  std::vector<unsigned char> buf(8);
  long needed = 0;
  ASSERT_EQ(t->SampleData(h, 8, &needed, buf.data()), S_OK);
  int32_t ws = 0, row = 0;
  memcpy(&ws, buf.data(), 4);
  memcpy(&row, buf.data() + 4, 4);
  EXPECT_EQ(ws, 3);
  // The second 4-byte field of the 8-byte row reads 1 for the single instance "a".
  EXPECT_EQ(row, 1);
  EXPECT_EQ(t->DescribeSampleI(600, 0, 0, 1, 0, 0, &h), E_INVALIDARG) << "no such strings";
  t->Terminate();
  t->Release();
}

// Reads live /proc data, so the only checks are range checks. The second read comes 1.3 s later,
// past the 1-second interval, so it covers at least one sampled span.
TEST_F(Tallier, ProcessorTimeFromProc) {
  IYoeTally* t = Create();
  ASSERT_TRUE(t);
  ASSERT_EQ(t->Initialize(1, 0, nullptr), S_OK);
  unsigned long h = 0;
  // % Processor Time as a double, and the process name.
  char s1[] = "2 x 1 Process(2 % Processor Time,Name)", s2[] = "40 8 32", s3[] = "0 8", s4[] = "1 1",
       s5[] = "100 2";
  ASSERT_EQ(t->DescribeSampleS(s1, s2, s3, s4, s5, nullptr, nullptr, nullptr, 0, 1, 0, 0, &h), S_OK);
  long processors = sysconf(_SC_NPROCESSORS_ONLN);
  for (int read = 0; read < 2; ++read) {
    if (read) std::this_thread::sleep_for(std::chrono::milliseconds(1300));
    long needed = 0;
    // 1 MiB is meant to hold a 40-byte row for every running process.
    std::vector<unsigned char> buf(1 << 20);
    ASSERT_EQ(t->SampleData(h, long(buf.size()), &needed, buf.data()), S_OK);
    ASSERT_GT(needed, 0);
    // Each row is 40 bytes: an 8-byte double, then a 32-byte name, so the row count is needed /
    // 40.
    for (long r = 0; r < needed / 40; ++r) {
      double v;
      memcpy(&v, buf.data() + r * 40, 8);
      std::string name(reinterpret_cast<char*>(buf.data() + r * 40 + 8), 32);
      EXPECT_GE(v, 0) << name;
      // A process's time (and Idle's) spans every processor.
      EXPECT_LE(v, 100.0 * processors) << name;
    }
  }
  t->Terminate();
  t->Release();
}

}  // namespace
