/*
 * Provides the COM plumbing for perfpoll on a POSIX host. CUnknown objects count themselves in a
 * global, and LockServer calls count in another; CanUnloadNow is true only while both counts are
 * zero. A factory is found by matching a CLSID against the rows of g_FactoryDataArray.
 * CreateInstance calls the row's create function, then Init, then the non-delegating
 * QueryInterface, and finally drops the creation reference. Registration writes keys under
 * HKEY_CLASSES_ROOT, and unregistration deletes those key trees depth-first through the platform
 * registry calls.
 */
#include "agent/extensions/perfpoll/unknown.h"

#include <dlfcn.h>
#include <string.h>

#include <new>
#include <string>

#include "platform/registry.h"

// Raised by each CUnknown constructor and lowered by each destructor. CanUnloadNow reads it.
volatile LONG CUnknown::s_cActiveComponents = 0;
volatile LONG CFactory::s_cServerLocks = 0;
// Filled in at load time by ProcessAttach.
void* CFactory::s_hModule = nullptr;

namespace {

// The library's own file, found from an address inside it.
std::string ModulePath() {
  Dl_info info{};
  // dladdr on an address inside this function resolves the shared object that holds it. An empty
  // string comes back when the lookup fails.
  if (dladdr(reinterpret_cast<void*>(&ModulePath), &info) && info.dli_fname) return info.dli_fname;
  return "";
}

// DllMain's process attach: the module handle is kept.
__attribute__((constructor)) void ProcessAttach() {
  Dl_info info{};
  // dli_fbase, the load address of this library, is kept as the module handle.
  if (dladdr(reinterpret_cast<void*>(&ProcessAttach), &info)) CFactory::s_hModule = info.dli_fbase;
}

// Creates or opens HKEY_CLASSES_ROOT\key, or key\subkey when subkey is given, and sets its default
// value when value is not null. On failure the code goes to *error, so that variable keeps the
// last failure of a series of calls.
bool setKeyAndValue(const std::string& key, const char* subkey, const char* value, LONG* error) {
  std::string name = subkey ? key + "\\" + subkey : key;
  HKEY h = nullptr;
  LONG rc = RegCreateKeyEx(HKEY_CLASSES_ROOT, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
  if (rc != ERROR_SUCCESS) {
    *error = rc;
    return false;
  }
  if (value) {
    // The size counts the terminating NUL.
    rc = RegSetValueEx(h, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(value), DWORD(strlen(value) + 1));
    if (rc != ERROR_SUCCESS) *error = rc;
  }
  RegCloseKey(h);
  // With a null value, rc is still the result of the key's creation.
  return rc == ERROR_SUCCESS;
}

// Deletes depth-first. Each pass enumerates index 0 because deleting a child shifts the remaining
// ones down. The loop ends on the first enumeration result that is not success, and then the key
// itself is deleted. An open or child-deletion error is returned as is.
LONG recursiveDeleteKey(HKEY parent, const char* name) {
  HKEY child = nullptr;
  LONG rc = RegOpenKeyEx(parent, name, 0, KEY_ALL_ACCESS, &child);
  if (rc != ERROR_SUCCESS) return rc;
  for (;;) {
    char sub[257];
    // Reset each pass, since RegEnumKeyEx overwrites it with the length of the name.
    DWORD size = sizeof sub;
    rc = RegEnumKeyEx(child, 0, sub, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc != ERROR_SUCCESS) break;
    rc = recursiveDeleteKey(child, sub);
    if (rc != ERROR_SUCCESS) {
      RegCloseKey(child);
      return rc;
    }
  }
  RegCloseKey(child);
  return RegDeleteKey(parent, name);
}

}  // namespace

// ---- CUnknown ----

CUnknown::CUnknown(IUnknown* outer) : _ref(1), _outer(outer) { InterlockedIncrement(&s_cActiveComponents); }

CUnknown::~CUnknown() { InterlockedDecrement(&s_cActiveComponents); }

// Answers only IID_IUnknown, with the inner object rather than the outer one. Any other interface
// leaves *object null.
HRESULT CUnknown::NondelegatingQueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown) {
    *object = static_cast<IUnknown*>(&_inner);
    NondelegatingAddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CUnknown::NondelegatingAddRef() { return ULONG(InterlockedIncrement(&_ref)); }

// At zero, FinalRelease runs before the object is deleted.
ULONG CUnknown::NondelegatingRelease() {
  LONG n = InterlockedDecrement(&_ref);
  if (n == 0) {
    FinalRelease();
    delete this;
    return 0;
  }
  return ULONG(n);
}

void CUnknown::FinalRelease() { _ref = 1; }

// Stores object and adds a reference through it. object must not be null.
HRESULT CUnknown::FinishQI(IUnknown* object, void** result) {
  *result = object;
  object->AddRef();
  return S_OK;
}

// ---- CFactory ----

HRESULT CFactory::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_POINTER;
  if (iid == IID_IUnknown || iid == IID_IClassFactory) {
    *object = static_cast<IClassFactory*>(this);
    AddRef();
    return S_OK;
  }
  *object = nullptr;
  return E_NOINTERFACE;
}

ULONG CFactory::AddRef() { return ULONG(InterlockedIncrement(&_ref)); }

// The factory deletes itself when its count reaches 0.
ULONG CFactory::Release() {
  LONG n = InterlockedDecrement(&_ref);
  if (n == 0) delete this;
  return ULONG(n);
}

// The new object starts with a count of 1, QueryInterface raises it to 2, and the final release
// leaves 1 for the caller. If QueryInterface or Init fails, the release drops the count to 0 and
// deletes the object.
HRESULT CFactory::CreateInstance(IUnknown* outer, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // An outer object may only ask for IUnknown.
  if (outer && !(iid == IID_IUnknown)) return CLASS_E_NOAGGREGATION;
  CUnknown* made = nullptr;
  HRESULT hr = _data->create(outer, &made);
  if (FAILED(hr)) return hr;
  hr = made->Init();
  if (FAILED(hr)) {
    made->NondelegatingRelease();
    return hr;
  }
  hr = made->NondelegatingQueryInterface(iid, object);
  made->NondelegatingRelease();
  return hr;
}

HRESULT CFactory::LockServer(BOOL lock) {
  if (lock) InterlockedIncrement(&s_cServerLocks);
  else InterlockedDecrement(&s_cServerLocks);
  return S_OK;
}

// Interfaces other than these two are refused before the search. A matching row gets a fresh
// factory, returned with the count of 1 it was constructed with.
HRESULT CFactory::GetClassObject(REFCLSID clsid, REFIID iid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(iid == IID_IUnknown) && !(iid == IID_IClassFactory)) return E_NOINTERFACE;
  for (int i = 0; i < g_cFactoryDataEntries; ++i) {
    if (!(*g_FactoryDataArray[i].clsid == clsid)) continue;
    auto* f = new (std::nothrow) CFactory(&g_FactoryDataArray[i]);
    if (!f) return E_OUTOFMEMORY;
    *object = static_cast<IClassFactory*>(f);
    return S_OK;
  }
  return CLASS_E_CLASSNOTAVAILABLE;
}

bool CFactory::CanUnloadNow() { return CUnknown::s_cActiveComponents == 0 && s_cServerLocks == 0; }

// Keeps registering the later rows after a failure and reports SELFREG_E_CLASS if any row failed.
HRESULT CFactory::RegisterAll() {
  HRESULT hr = S_OK;
  for (int i = 0; i < g_cFactoryDataEntries; ++i) {
    const CFactoryData& d = g_FactoryDataArray[i];
    if (RegisterServer(s_hModule, *d.clsid, d.friendlyName, d.versionIndependentProgId, d.progId) != ERROR_SUCCESS)
      hr = SELFREG_E_CLASS;
  }
  return hr;
}

// Results are ignored, so this always returns S_OK.
HRESULT CFactory::UnregisterAll() {
  for (int i = 0; i < g_cFactoryDataEntries; ++i) {
    const CFactoryData& d = g_FactoryDataArray[i];
    UnregisterServer(*d.clsid, d.versionIndependentProgId, d.progId);
  }
  return S_OK;
}

LONG RegisterServer(void*, REFCLSID clsid, const char* friendlyName, const char* versionIndependentProgId,
                    const char* progId) {
  std::string module = ModulePath();
  // The module path is cut to 511 characters.
  if (module.size() >= 512) module.resize(511);
  std::string brace = GuidToString(clsid);
  std::string key = "CLSID\\" + brace;
  LONG error = ERROR_SUCCESS;
  bool ok = setKeyAndValue(key, nullptr, friendlyName, &error);
  // The call comes before && ok, so every key is attempted even after an earlier failure.
  ok = setKeyAndValue(key, "InprocServer32", module.c_str(), &error) && ok;
  ok = setKeyAndValue(key, "ProgID", progId, &error) && ok;
  ok = setKeyAndValue(key, "VersionIndependentProgID", versionIndependentProgId, &error) && ok;
  ok = setKeyAndValue(versionIndependentProgId, nullptr, friendlyName, &error) && ok;
  ok = setKeyAndValue(versionIndependentProgId, "CLSID", brace.c_str(), &error) && ok;
  ok = setKeyAndValue(versionIndependentProgId, "CurVer", progId, &error) && ok;
  ok = setKeyAndValue(progId, nullptr, friendlyName, &error) && ok;
  ok = setKeyAndValue(progId, "CLSID", brace.c_str(), &error) && ok;
  // Falls back to ERROR_WRITE_FAULT when a failure left no code recorded.
  return ok ? ERROR_SUCCESS : (error ? error : ERROR_WRITE_FAULT);
}

LONG UnregisterServer(REFCLSID clsid, const char* versionIndependentProgId, const char* progId) {
  std::string key = "CLSID\\" + GuidToString(clsid);
  LONG rc = recursiveDeleteKey(HKEY_CLASSES_ROOT, key.c_str());
  LONG rc2 = recursiveDeleteKey(HKEY_CLASSES_ROOT, versionIndependentProgId);
  LONG rc3 = recursiveDeleteKey(HKEY_CLASSES_ROOT, progId);
  // The first non-zero result wins, in the order CLSID tree, version-independent ProgID, ProgID.
  // All three deletions are attempted.
  return rc ? rc : rc2 ? rc2 : rc3;
}
