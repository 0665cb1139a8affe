// CRegistry: a cursor on one key of the local or a named computer's registry that moves by
// absolute ("\A\B") and relative ("B", "..") paths and answers small status codes.
//
//   CRegistry reg(nullptr, HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Varnix", 1);
//   reg.Position("Environment", 1);            // SOFTWARE\Varnix\Environment
//   reg.PutValue("YRS_LOG", "C:\\log");
#pragma once

#include <string>

#include "platform/registry.h"


class CRegistry {
 public:
  enum Status {
    kOk = 0, kAlreadyOpen = 1, kNotOpenClose = 2, kNotOpen = 3, kMoreData = 4, kBadRoot = 5,
    kNoKey = 6, kNoValue = 7, kSystemError = 8, kEnumEnd = 9, kEnumOther = 10,
    kNoNameSize = 11, kNoDataSize = 12, kNoKeyNameSize = 13, kNoClassSize = 14, kCopyOpen = 15,
    kBadHandle = 16, kNotDeleted = 17, kMovedUp = 18, kSecurityGiven = 999,
  };

  CRegistry(const char* machine = nullptr, HKEY root = nullptr, const char* path = nullptr, int create = 0);
  CRegistry(const CRegistry& other);
  CRegistry& operator=(const CRegistry& other);
  virtual ~CRegistry();

  int Open(const char* machine, HKEY root, const char* path, int create);
  int Close();
  int Position(const char* path, int create);
  int PutValue(const char* name, const char* text);
  int PutValue(const char* name, const void* data, DWORD type, DWORD size);
  int GetValue(const char* name, void* buffer, DWORD* type, DWORD* size);
  int DeleteValue(const char* name);
  int DeleteKey(const char* path, int keepValued);
  int KeyExists(const char* path);
  int EnumVals(char* name, DWORD* nameSize, void* data, DWORD* dataSize, DWORD* type, DWORD* index,
               int backward);
  int EnumKeys(char* name, DWORD* nameSize, char* cls, DWORD* classSize, FILETIME* lastWrite, DWORD* index,
               int backward);
  int QueryKey(char* pathBuf, DWORD* pathSize, DWORD* values, DWORD* subKeys, char* cls = nullptr,
               DWORD* classSize = nullptr, DWORD* maxSubKey = nullptr, DWORD* maxClass = nullptr,
               DWORD* maxValueName = nullptr, DWORD* maxValueData = nullptr, FILETIME* lastWrite = nullptr,
               DWORD* securitySize = nullptr);
  int NotifyChange(int watchSubtree, void* event, DWORD filter);
  int Attributes(REGSAM access, DWORD options, const _SECURITY_ATTRIBUTES* security, const char* className);
  int Status(int* open, char* lastOp, DWORD lastOpSize, char* keyPath, DWORD keyPathSize, char* lastCall,
             DWORD lastCallSize, LONG* lastResult, char* machine, DWORD machineSize);
  LONG QueryError(char* buffer) const;

  const char* CurrentKey() const { return m_strPath.c_str(); }
  const char* CurrentMachine() const { return m_strMachine.c_str(); }
  int IsOpen() const { return m_hKey != nullptr ? 1 : 0; }
  // The open root (local or remote), for grouping writes into one transaction.
  HKEY RootKey() const { return m_hRoot; }
  int KeyCreated() const { return m_dwDisposition == REG_CREATED_NEW_KEY ? 1 : 0; }

 protected:
  void Init();

 private:
  static std::string UpKeyAbsolute(const std::string& path);
  void Report() {}
  int Fail(const char* call, LONG result);
  // What m_nEnumState holds while an enumeration runs.
  static constexpr int kEnumValues = 1;
  static constexpr int kEnumKeys = 2;
  // Starts an enumeration of `state` unless it runs already: at the first entry, or at the
  // last when `backward`. kEnumOther while the other kind runs.
  int BeginEnum(int state, int backward);
  // Ends the enumeration: kEnumEnd.
  int EndEnum();
  // After the enumeration call `call` answered `rc` for the current entry: records it,
  // reports the entry's index and moves on.
  int EnumStep(const char* call, LONG rc, DWORD* index);
  // Opens `absolute` (no leading backslash) below the root.
  int OpenAbsolute(const std::string& absolute, int create);

  std::string m_strPath;
  std::string m_strClass;
  HKEY m_hKey = nullptr;
  HKEY m_hRoot = nullptr;
  HKEY m_hRootId = nullptr;
  const char* m_pMachine = nullptr;
  std::string m_strMachine;
  int m_bKept = 0;
  int m_nEnumState = 0;
  int m_nEnumBackward = 0;
  LONG m_nEnumIndex = 0;
  std::string m_strLastCall;
  LONG m_nLastResult = 0;
  DWORD m_dwDisposition = 0;
  std::string m_strLastOp;
  REGSAM m_samAccess = KEY_ALL_ACCESS;
  DWORD m_dwOptions = 0;
  // Keys carry no security descriptors on this platform: the attributes are only passed on.
  const _SECURITY_ATTRIBUTES* m_pSecurity = nullptr;
  int m_bCopy = 0;
};

// Loads the "Environment" values of SOFTWARE\Varnix\<path> and of each ancestor below
// SOFTWARE\Varnix into the process environment, deepest first.
extern "C" int SetEnvFromReg(const char* path);
