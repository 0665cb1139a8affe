// The COM plumbing of perfpoll: CUnknown, the aggregatable base of its objects; CFactory,
// the class factory of each row of g_FactoryDataArray; and self-registration under
// HKEY_CLASSES_ROOT.
//
//   IClassFactory* f;
//   CFactory::GetClassObject(CLSID_YoeTally, IID_IClassFactory, (void**)&f);
#pragma once

#include "platform/com.h"

class INondelegatingUnknown {
 public:
  virtual HRESULT NondelegatingQueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG NondelegatingAddRef() = 0;
  virtual ULONG NondelegatingRelease() = 0;

 protected:
  // Protected so that no object is deleted through this interface.
  ~INondelegatingUnknown() = default;
};

// Counts itself among the live components. Its reference count starts at 1, owned by whoever
// created it.
class CUnknown : public INondelegatingUnknown {
 public:
  explicit CUnknown(IUnknown* outer);
  virtual ~CUnknown();
  HRESULT NondelegatingQueryInterface(REFIID iid, void** object) override;
  ULONG NondelegatingAddRef() override;
  ULONG NondelegatingRelease() override;
  // Called by CFactory::CreateInstance right after create. A failure there makes the factory
  // release the object.
  virtual HRESULT Init() { return S_OK; }
  // Runs when the non-delegating count reaches 0, just before delete.
  virtual void FinalRelease();

  static HRESULT FinishQI(IUnknown* object, void** result);
  static volatile LONG s_cActiveComponents;

 protected:
  IUnknown* GetOuterUnknown() const { return _outer; }

 private:
  // The object's own IUnknown (its identity): it does not delegate to the outer unknown.
  class Inner : public IUnknown {
   public:
    explicit Inner(CUnknown* owner) : _owner(owner) {}
    HRESULT QueryInterface(REFIID iid, void** object) override { return _owner->NondelegatingQueryInterface(iid, object); }
    ULONG AddRef() override { return _owner->NondelegatingAddRef(); }
    ULONG Release() override { return _owner->NondelegatingRelease(); }

   private:
    CUnknown* _owner;
  };

  volatile LONG _ref;
  IUnknown* _outer;
  // Made with this and declared after _ref and _outer. Its address is what
  // NondelegatingQueryInterface hands out for IID_IUnknown.
  Inner _inner{this};
};

// Writes the new object to result. CreateInstance later releases one reference on it.
typedef HRESULT (*FPCREATEINSTANCE)(IUnknown* outer, CUnknown** result);

// One row per creatable class. The ProgID strings are used as registry key names.
struct CFactoryData {
  const CLSID* clsid;
  FPCREATEINSTANCE create;
  const char* friendlyName;
  const char* progId;
  const char* versionIndependentProgId;
};

extern CFactoryData g_FactoryDataArray[];
extern int g_cFactoryDataEntries;

// GetClassObject makes a new factory per call. Each factory deletes itself when its count reaches
// 0.
class CFactory : public IClassFactory {
 public:
  explicit CFactory(const CFactoryData* data) : _ref(1), _data(data) {}
  virtual ~CFactory() = default;
  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;
  HRESULT CreateInstance(IUnknown* outer, REFIID iid, void** object) override;
  HRESULT LockServer(BOOL lock) override;

  static HRESULT GetClassObject(REFCLSID clsid, REFIID iid, void** object);
  static bool CanUnloadNow();
  static HRESULT RegisterAll();
  static HRESULT UnregisterAll();

  static volatile LONG s_cServerLocks;
  static void* s_hModule;

 private:
  volatile LONG _ref;
  const CFactoryData* _data;
};

// 0 when every key was written, else the registry error.
LONG RegisterServer(void* module, REFCLSID clsid, const char* friendlyName, const char* versionIndependentProgId,
                    const char* progId);
// Returns the first registry error among the three deletions, else 0.
LONG UnregisterServer(REFCLSID clsid, const char* versionIndependentProgId, const char* progId);
