// The four exports of the in-process server.
#include "agent/extensions/perfpoll/unknown.h"

// Passes the request unchanged to CFactory::GetClassObject and returns its HRESULT.
extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID iid,
                                                                             void** object) {
  return CFactory::GetClassObject(clsid, iid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() {
  // Per COM, S_OK tells the caller the module may be unloaded and S_FALSE that it is still in use.
  return CFactory::CanUnloadNow() ? S_OK : S_FALSE;
}

// Registration and unregistration both return CFactory's HRESULT unchanged.
extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() { return CFactory::RegisterAll(); }

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() { return CFactory::UnregisterAll(); }
