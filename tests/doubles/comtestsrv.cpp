// An in-process COM server for the platform's creation tests: one class with one interface
// that adds two numbers, and the usual exports.
#include "tests/doubles/comtestsrv.h"

namespace {

// Counts of live Calc objects and of outstanding LockServer locks; DllCanUnloadNow reports S_OK
// only while both are zero.
LONG g_objects = 0;
LONG g_locks = 0;

// Starts with one reference, owned by its creator, and deletes itself when the count reaches zero.
class Calc : public ITestCalc {
 public:
  Calc() { InterlockedIncrement(&g_objects); }
  virtual ~Calc() { InterlockedDecrement(&g_objects); }
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    // Hands out the same pointer for IUnknown and ITestCalc and adds a reference for the caller.
    if (iid == IID_IUnknown || iid == IID_ITestCalc) {
      *object = static_cast<ITestCalc*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
  ULONG Release() override {
    LONG n = InterlockedDecrement(&m_refs);
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  LONG Add(LONG a, LONG b) override { return a + b; }

 private:
  LONG m_refs = 1;
};

// Exists as a single static instance whose AddRef and Release return constants, so it lives as
// long as the library and references to it are not counted.
class Factory : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    if (iid == IID_IUnknown || iid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    // The new object's own reference is dropped after QueryInterface. On success the caller then
    // holds the only reference; on failure the object is deleted and the error is returned with
    // *object null.
    Calc* c = new Calc;
    HRESULT hr = c->QueryInterface(iid, object);
    c->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    if (lock) InterlockedIncrement(&g_locks);
    else InterlockedDecrement(&g_locks);
    return S_OK;
  }
};

Factory g_factory;

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid,
                                                                             void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // Any other class ID fails with *object already set to null.
  if (!(clsid == CLSID_TestCalc)) return CLASS_E_CLASSNOTAVAILABLE;
  return g_factory.QueryInterface(iid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  return g_objects == 0 && g_locks == 0 ? S_OK : S_FALSE;
}
