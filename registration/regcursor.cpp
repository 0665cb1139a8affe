/*
 * Wraps registry handle calls in a cursor that holds one root handle, one current key handle, and
 * the current path as text below that root with no leading backslash. Open takes the root.
 * Position turns absolute, relative or ".." paths into such a text path through the helpers here
 * and reopens the key from the root. The value, key and enumeration methods all act on the current
 * handle. Most calls record their name, the last registry call and its result for Status and
 * QueryError, and copies share the original's handles without closing them.
 */
#include "registration/regcursor.h"

#include <cstring>
#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/strings.h"

namespace {

// A null buf means the caller doesn't want this field, which counts as success. Otherwise the
// string and its terminator must fit, so "Open" needs size 5 or more; a short buffer is left
// untouched.
bool CopyOut(const std::string& s, char* buf, DWORD size) {
  if (!buf) return true;
  if (size == 0 || s.size() + 1 > size) return false;
  std::memcpy(buf, s.c_str(), s.size() + 1);
  return true;
}

// An empty side yields the other unchanged, so joining onto the root path "" gives rel alone
// rather than "\rel".
std::string Join(const std::string& base, const std::string& rel) {
  if (base.empty()) return rel;
  if (rel.empty()) return base;
  return base + "\\" + rel;
}

// `path` taken from `current`: absolute with leading backslashes ("\A\B"), else relative;
// the result has no leading backslash.
std::string AbsoluteKey(const std::string& current, const std::string& path) {
  // path must be non-empty, which Position and DeleteKey check first. A relative path is joined
  // on, so current "SOFTWARE" with "Varnix" gives "SOFTWARE\Varnix".
  if (path[0] != '\\') return Join(current, path);
  // Any number of leading backslashes is stripped: "\\A" gives "A". A path of only backslashes
  // names the root, the empty string.
  size_t first = path.find_first_not_of('\\');
  return first == std::string::npos ? std::string() : path.substr(first);
}

// Compares case-insensitively, and the character after the prefix must be a backslash. So "A\B" is
// an ancestor of "A\B\C" and of itself, but not of "A\BC"; the empty path is an ancestor of every
// key.
bool IsPrefixKey(const std::string& ancestor, const std::string& key) {
  if (ancestor.size() > key.size()) return false;
  if (!platform::EqualsNoCase(std::string_view(key).substr(0, ancestor.size()), ancestor)) return false;
  return key.size() == ancestor.size() || key[ancestor.size()] == '\\' || ancestor.empty();
}

}  // namespace

// Opens only when a machine name or a root is given, so a default-constructed cursor stays closed
// until Open. Open's code is not returned; check IsOpen or Status.
CRegistry::CRegistry(const char* machine, HKEY root, const char* path, int create) {
  Init();
  m_strLastOp = "Constructor";
  if ((machine && *machine) || root) Open(machine, root, path, create);
}

CRegistry::CRegistry(const CRegistry& other) { *this = other; m_strLastOp = "Copy Constructor"; }

CRegistry& CRegistry::operator=(const CRegistry& other) {
  if (this == &other) return *this;
  m_strPath = other.m_strPath;
  m_strClass = other.m_strClass;
  m_hKey = other.m_hKey;
  m_hRoot = other.m_hRoot;
  m_hRootId = other.m_hRootId;
  m_strMachine = other.m_strMachine;
  // Points at this object's own copy of the name, not at the other's string, so it stays valid
  // after the other is destroyed.
  m_pMachine = other.m_pMachine ? m_strMachine.c_str() : nullptr;
  m_bKept = other.m_bKept;
  m_samAccess = other.m_samAccess;
  m_dwOptions = other.m_dwOptions;
  m_pSecurity = other.m_pSecurity;
  // The enumeration position isn't carried over, so a copy starts with none running.
  m_nEnumState = 0;
  // Marks the handles as borrowed: Close and OpenAbsolute leave them open, and Open is refused.
  m_bCopy = 1;
  m_strLastOp = "Operator =";
  return *this;
}

CRegistry::~CRegistry() {
  m_strLastOp = "Destructor";
  // A copy's Close returns without closing anything, so only the original releases the shared
  // handles.
  if (IsOpen()) Close();
}

void CRegistry::Init() {
  m_strPath.clear();
  m_hKey = m_hRoot = m_hRootId = nullptr;
  m_pMachine = nullptr;
  m_strMachine.clear();
  m_nEnumState = m_nEnumBackward = 0;
  m_nEnumIndex = 0;
  m_dwDisposition = 0;
  m_bCopy = 0;
  // m_bKept, set by Attributes, keeps the access mask, options, security and class across Close so
  // that the next Open uses them.
  if (!m_bKept) {
    m_samAccess = KEY_ALL_ACCESS;
    m_dwOptions = 0;
    m_pSecurity = nullptr;
    m_strClass.clear();
  }
}

// Records the call and its result for Status and QueryError. Any result other than ERROR_SUCCESS
// becomes kSystemError.
int CRegistry::Fail(const char* call, LONG result) {
  m_strLastCall = call;
  m_nLastResult = result;
  return result == ERROR_SUCCESS ? kOk : kSystemError;
}

int CRegistry::Open(const char* machine, HKEY root, const char* path, int create) {
  m_strLastOp = "Open";
  if (m_bCopy) return kCopyOpen;
  if (IsOpen()) return kAlreadyOpen;
  // A remote cursor accepts only HKEY_LOCAL_MACHINE (the default) and HKEY_USERS. The name is
  // stored before connecting and cleared again if the connection fails.
  if (machine && *machine) {
    if (root == nullptr) root = HKEY_LOCAL_MACHINE;
    if (root != HKEY_LOCAL_MACHINE && root != HKEY_USERS) return kBadRoot;
    m_strMachine = machine;
    HKEY h = nullptr;
    LONG rc = RegConnectRegistry(machine, root, &h);
    m_strLastCall = "RegConnectRegistry";
    m_nLastResult = rc;
    if (rc != ERROR_SUCCESS) {
      m_strMachine.clear();
      return kSystemError;
    }
    // m_pMachine is non-null only for a remote cursor, so KeyExists and DeleteKey open their
    // helper cursors on the same machine.
    m_pMachine = m_strMachine.c_str();
    m_hRoot = m_hKey = h;
  } else {
    // A local cursor accepts the four predefined roots. Opening the root with no subkey gives the
    // handle that m_hRoot and m_hKey both start from, with access m_samAccess.
    if (root == nullptr) root = HKEY_LOCAL_MACHINE;
    if (root != HKEY_CLASSES_ROOT && root != HKEY_CURRENT_USER && root != HKEY_LOCAL_MACHINE && root != HKEY_USERS)
      return kBadRoot;
    HKEY h = nullptr;
    LONG rc = RegOpenKeyEx(root, nullptr, 0, m_samAccess, &h);
    if (Fail("RegOpenKeyEx", rc) != kOk) return kSystemError;
    m_hRoot = m_hKey = h;
  }
  // The predefined root is kept, not the handle, so helper cursors can open the same root.
  m_hRootId = root;
  m_strPath.clear();
  // If Position fails, the cursor stays open at the root and Position's code is returned.
  if (path && *path) return Position(path, create);
  return kOk;
}

int CRegistry::Close() {
  m_strLastOp = "Close";
  if (!IsOpen()) return kNotOpenClose;
  if (m_bCopy) return kOk;
  bool failed = false;
  // m_hKey equals m_hRoot while the cursor sits at the root, so it is closed separately only when
  // distinct. A failure still resets the cursor through Init.
  if (m_hKey && m_hKey != m_hRoot && RegCloseKey(m_hKey) != ERROR_SUCCESS) failed = true;
  if (m_hRoot) {
    LONG rc = RegCloseKey(m_hRoot);
    m_strLastCall = "RegCloseKey";
    m_nLastResult = rc;
    if (rc != ERROR_SUCCESS) failed = true;
  }
  Init();
  return failed ? kSystemError : kOk;
}

std::string CRegistry::UpKeyAbsolute(const std::string& path) {
  // Gives the parent as an absolute path: "A\B\C" gives "\A\B". A single-level or empty path gives
  // "\", which Position resolves to the root.
  size_t slash = path.rfind('\\');
  return "\\" + (slash == std::string::npos ? std::string() : path.substr(0, slash));
}

int CRegistry::OpenAbsolute(const std::string& absolute, int create) {
  HKEY h = nullptr;
  // The root needs no handle of its own, so m_hKey simply aliases m_hRoot.
  if (absolute.empty()) {
    h = m_hRoot;
  } else if (create) {
    DWORD disp = 0;
    LONG rc = RegCreateKeyEx(m_hRoot, absolute.c_str(), 0, nullptr, m_dwOptions, m_samAccess, m_pSecurity, &h,
                             &disp);
    if (Fail("RegCreateKeyEx", rc) != kOk) return kSystemError;
    m_dwDisposition = disp;
  } else {
    LONG rc = RegOpenKeyEx(m_hRoot, absolute.c_str(), 0, m_samAccess, &h);
    if (Fail("RegOpenKeyEx", rc) != kOk) return kSystemError;
    m_dwDisposition = REG_OPENED_EXISTING_KEY;
  }
  // The old handle is closed unless it is the root or is borrowed by a copy.
  if (m_hKey && m_hKey != m_hRoot && !m_bCopy) RegCloseKey(m_hKey);
  m_hKey = h;
  m_strPath = absolute;
  // Enumeration indices belong to the old key, so any running enumeration is dropped.
  m_nEnumState = 0;
  return kOk;
}

int CRegistry::Position(const char* path, int create) {
  m_strLastOp = "Position";
  if (!IsOpen()) return kNotOpen;
  // Only the whole string ".." means up, so "..\X" is taken as a relative key name.
  if (!path || !*path) return kBadRoot;
  std::string p = path;
  // At "A\B", ".." becomes "\A"; at the root it stays at the root.
  if (p == "..") p = UpKeyAbsolute(m_strPath);
  std::string target = AbsoluteKey(m_strPath, p);
  while (!target.empty() && target.back() == '\\') target.pop_back();
  return OpenAbsolute(target, create);
}

int CRegistry::PutValue(const char* name, const char* text) {
  // Text is stored as REG_EXPAND_SZ with its terminator counted: "C:\log" takes 7 bytes, and a
  // null text becomes an empty string of 1 byte.
  std::string t = text ? text : "";
  return PutValue(name, t.c_str(), REG_EXPAND_SZ, DWORD(t.size() + 1));
}

int CRegistry::PutValue(const char* name, const void* data, DWORD type, DWORD size) {
  m_strLastOp = "PutValue";
  if (!IsOpen()) return kNotOpen;
  LONG rc = RegSetValueEx(m_hKey, name, 0, type, static_cast<const BYTE*>(data), size);
  return Fail("RegSetValueEx", rc);
}

// size is in/out as for RegQueryValueEx. A missing value maps to kNoValue, a too-small buffer to
// kMoreData, and other errors to kSystemError.
int CRegistry::GetValue(const char* name, void* buffer, DWORD* type, DWORD* size) {
  m_strLastOp = "GetValue";
  if (!IsOpen()) return kNotOpen;
  LONG rc = RegQueryValueEx(m_hKey, name, nullptr, type, static_cast<BYTE*>(buffer), size);
  m_strLastCall = "RegQueryValueEx";
  m_nLastResult = rc;
  if (rc == ERROR_SUCCESS) return kOk;
  if (rc == LONG(ERROR_FILE_NOT_FOUND)) return kNoValue;
  if (rc == LONG(ERROR_MORE_DATA)) return kMoreData;
  return kSystemError;
}

int CRegistry::DeleteValue(const char* name) {
  m_strLastOp = "DeleteValue";
  if (!IsOpen()) return kNotOpen;
  LONG rc = RegDeleteValue(m_hKey, name);
  m_strLastCall = "RegDeleteValue";
  m_nLastResult = rc;
  if (rc == ERROR_SUCCESS) return kOk;
  if (rc == LONG(ERROR_FILE_NOT_FOUND)) return kNoValue;
  return kSystemError;
}

// Answers 1 or 0, never a status code. A relative path is made absolute from the current key, so
// "B" at "A" becomes "\A\B". It is then probed without creating, by a separate cursor on the same
// machine and root with default access, so this cursor doesn't move.
int CRegistry::KeyExists(const char* path) {
  if (!IsOpen() || !path || !*path) return 0;
  std::string p = path;
  if (p[0] != '\\' && p != "..") p = "\\" + Join(m_strPath, p);
  CRegistry probe(m_pMachine, m_hRootId, nullptr, 0);
  if (!probe.IsOpen()) return 0;
  return probe.Position(p.c_str(), 0) == kOk ? 1 : 0;
}

// Deletes the key and, bottom-up, all of its subkeys. With keepValued, any key holding values is
// kept, and each ancestor of a kept key returns kNotDeleted. The call returns kMovedUp when the
// cursor stood on or below the deleted key.
int CRegistry::DeleteKey(const char* path, int keepValued) {
  if (!IsOpen()) return kNotOpen;
  if (!path || !*path) return kBadRoot;
  std::string absolute = AbsoluteKey(m_strPath, path);
  // The root itself can't be deleted.
  if (absolute.empty()) return kBadRoot;
  // A helper cursor counts and clears the subkeys, so this cursor keeps its place until the
  // deletion.
  CRegistry sub(m_pMachine, m_hRootId, nullptr, 0);
  // Copies the helper's failing call and result into this cursor's record.
  if (!sub.IsOpen()) return Fail(sub.m_strLastCall.c_str(), sub.m_nLastResult);
  if (sub.Position(("\\" + absolute).c_str(), 0) != kOk) return kNoKey;
  DWORD values = 0, subKeys = 0;
  if (sub.QueryKey(nullptr, nullptr, &values, &subKeys) != kOk) return kSystemError;
  // Walks the indices from the last down, so deleting one entry doesn't shift the indices not yet
  // visited. Names that fail to enumerate are skipped and are caught by the recount.
  for (LONG i = LONG(subKeys) - 1; i >= 0; --i) {
    char name[1024];
    DWORD nameSize = sizeof name;
    if (RegEnumKeyEx(sub.m_hKey, DWORD(i), name, &nameSize, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
      continue;
    sub.DeleteKey(name, keepValued);
  }
  if (sub.QueryKey(nullptr, nullptr, &values, &subKeys) != kOk) return kSystemError;
  // Any remaining subkeys, or any values when keepValued is set, leave the key in place.
  if (subKeys > 0 || (keepValued && values > 0)) return kNotDeleted;
  // Releases the helper's handle on the key before the key is deleted.
  sub.Close();

  // True when the cursor is at the key or inside it, e.g. deleting "A\B" while at "a\b\C", since
  // case is ignored.
  bool mine = IsPrefixKey(absolute, m_strPath);
  if (mine) {
    // Step off the key before it goes.
    std::string parent = UpKeyAbsolute(absolute);
    if (Position(parent.c_str(), 0) != kOk) return kSystemError;
  }
  // Splits "A\B\C" into parent "A\B" and leaf "C". A top-level key is deleted directly from the
  // root handle.
  size_t slash = absolute.rfind('\\');
  std::string parentPath = slash == std::string::npos ? std::string() : absolute.substr(0, slash);
  std::string leaf = slash == std::string::npos ? absolute : absolute.substr(slash + 1);
  HKEY parentKey = nullptr;
  LONG rc;
  if (parentPath.empty()) {
    rc = RegDeleteKey(m_hRoot, leaf.c_str());
  } else {
    rc = RegOpenKeyEx(m_hRoot, parentPath.c_str(), 0, m_samAccess, &parentKey);
    if (rc == ERROR_SUCCESS) {
      rc = RegDeleteKey(parentKey, leaf.c_str());
      RegCloseKey(parentKey);
    }
  }
  m_strLastCall = "RegDeleteKey";
  m_nLastResult = rc;
  // A move up already made stays in effect even if the deletion then fails.
  if (rc == LONG(ERROR_FILE_NOT_FOUND)) return kNoKey;
  if (rc != ERROR_SUCCESS) return kSystemError;
  return mine ? kMovedUp : kOk;
}

// Returns one value per call. nameSize and dataSize are in/out as for RegEnumValue, so the caller
// resets them before each call; both buffers are zeroed first.
int CRegistry::EnumVals(char* name, DWORD* nameSize, void* data, DWORD* dataSize, DWORD* type, DWORD* index,
                        int backward) {
  m_strLastOp = "EnumVals";
  if (!IsOpen()) return kNotOpen;
  if (!nameSize) return kNoNameSize;
  if (data && !dataSize) return kNoDataSize;
  if (int started = BeginEnum(kEnumValues, backward)) return started;
  if (name && *nameSize) std::memset(name, 0, *nameSize);
  if (data && *dataSize) std::memset(data, 0, *dataSize);
  // Reached when a backward walk passes index 0, or at once for a backward walk over no values,
  // since a count of 0 gives index -1. Forward walks end on ERROR_NO_MORE_ITEMS instead.
  if (m_nEnumIndex < 0) return EndEnum();
  LONG rc = RegEnumValue(m_hKey, DWORD(m_nEnumIndex), name, nameSize, nullptr, type, static_cast<BYTE*>(data),
                         dataSize);
  return EnumStep("RegEnumValue", rc, index);
}

// Follows the same protocol as EnumVals but over subkeys. Passing cls requires classSize.
int CRegistry::EnumKeys(char* name, DWORD* nameSize, char* cls, DWORD* classSize, FILETIME* lastWrite,
                        DWORD* index, int backward) {
  m_strLastOp = "EnumKeys";
  if (!IsOpen()) return kNotOpen;
  if (!nameSize) return kNoKeyNameSize;
  if (cls && !classSize) return kNoClassSize;
  if (int started = BeginEnum(kEnumKeys, backward)) return started;
  if (name && *nameSize) std::memset(name, 0, *nameSize);
  if (cls && *classSize) std::memset(cls, 0, *classSize);
  if (m_nEnumIndex < 0) return EndEnum();
  LONG rc = RegEnumKeyEx(m_hKey, DWORD(m_nEnumIndex), name, nameSize, nullptr, cls, classSize, lastWrite);
  return EnumStep("RegEnumKeyEx", rc, index);
}

// A repeated call of the same kind just continues. A fresh walk of that kind therefore starts only
// after kEnumEnd or a Position. The count is taken once here: 3 values walked backward start at
// index 2.
int CRegistry::BeginEnum(int state, int backward) {
  if (m_nEnumState == state) return kOk;
  if (m_nEnumState != 0) return kEnumOther;
  DWORD values = 0, keys = 0;
  LONG rc = RegQueryInfoKey(m_hKey, nullptr, nullptr, nullptr, &keys, nullptr, nullptr, &values, nullptr, nullptr,
                            nullptr, nullptr);
  if (Fail("RegQueryInfoKey", rc) != kOk) return kSystemError;
  m_nEnumState = state;
  m_nEnumBackward = backward ? 1 : 0;
  DWORD count = state == kEnumValues ? values : keys;
  m_nEnumIndex = backward ? LONG(count) - 1 : 0;
  return kOk;
}

int CRegistry::EndEnum() {
  m_nEnumState = 0;
  return kEnumEnd;
}

// The index of the entry just read is reported before advancing. On kMoreData the index still
// advances, so a retry with larger buffers returns the next entry. On kSystemError the enumeration
// stays running.
int CRegistry::EnumStep(const char* call, LONG rc, DWORD* index) {
  m_strLastCall = call;
  m_nLastResult = rc;
  if (index) *index = DWORD(m_nEnumIndex);
  if (rc == LONG(ERROR_NO_MORE_ITEMS)) return EndEnum();
  m_nEnumIndex += m_nEnumBackward ? -1 : 1;
  if (rc == ERROR_SUCCESS) return kOk;
  if (rc == LONG(ERROR_MORE_DATA)) return kMoreData;
  return kSystemError;
}

// The path is copied only into a buffer of at least 1024 bytes, otherwise kMoreData is returned
// before any query. *pathSize then holds the path's full length without its terminator, and the
// remaining pointers go straight to RegQueryInfoKey.
int CRegistry::QueryKey(char* pathBuf, DWORD* pathSize, DWORD* values, DWORD* subKeys, char* cls,
                        DWORD* classSize, DWORD* maxSubKey, DWORD* maxClass, DWORD* maxValueName,
                        DWORD* maxValueData, FILETIME* lastWrite, DWORD* securitySize) {
  m_strLastOp = "QueryKey";
  if (!IsOpen()) return kNotOpen;
  if (pathBuf) {
    if (!pathSize) return kNoKeyNameSize;
    if (*pathSize < 1024) return kMoreData;
    size_t n = m_strPath.size() < *pathSize - 1 ? m_strPath.size() : *pathSize - 1;
    std::memcpy(pathBuf, m_strPath.data(), n);
    pathBuf[n] = '\0';
    *pathSize = DWORD(m_strPath.size());
  }
  LONG rc = RegQueryInfoKey(m_hKey, cls, classSize, nullptr, subKeys, maxSubKey, maxClass, values, maxValueName,
                            maxValueData, securitySize, lastWrite);
  m_strLastCall = "RegQueryInfoKey";
  m_nLastResult = rc;
  if (rc == ERROR_SUCCESS) return kOk;
  if (rc == LONG(ERROR_MORE_DATA)) return kMoreData;
  return kSystemError;
}

// The arguments are ignored: with a key open it always records ERROR_NOT_SUPPORTED and answers
// kSystemError.
int CRegistry::NotifyChange(int, void*, DWORD) {
  m_strLastOp = "NotifyChange";
  if (!m_hKey) return kBadHandle;
  // The registry of this platform has no change notification.
  m_strLastCall = "RegNotifyChangeKeyValue";
  m_nLastResult = LONG(ERROR_NOT_SUPPORTED);
  return kSystemError;
}

// Settings apply to later opens and creates, not to handles already open. Access and options are
// replaced together, and only when either differs from KEY_ALL_ACCESS and 0, so passing the
// defaults keeps earlier values.
int CRegistry::Attributes(REGSAM access, DWORD options, const _SECURITY_ATTRIBUTES* security,
                          const char* className) {
  m_strLastOp = "Attributes";
  if (access != KEY_ALL_ACCESS || options != 0) {
    m_samAccess = access;
    m_dwOptions = options;
    m_bKept = 1;
  }
  if (className) {
    // The class name is cut to 512 characters.
    m_strClass = std::string(className).substr(0, 512);
    m_bKept = 1;
  }
  if (security) {
    m_pSecurity = security;
    m_bKept = 1;
    // When security is given, the call answers kSecurityGiven (999) rather than kOk.
    return kSecurityGiven;
  }
  return kOk;
}

// Each output pointer is optional. The strings are copied in the order op, path, call, machine;
// the first one that doesn't fit leaves the rest unwritten and yields kMoreData.
int CRegistry::Status(int* open, char* lastOp, DWORD lastOpSize, char* keyPath, DWORD keyPathSize, char* lastCall,
                      DWORD lastCallSize, LONG* lastResult, char* machine, DWORD machineSize) {
  if (open) *open = IsOpen();
  if (lastResult) *lastResult = m_nLastResult;
  bool ok = CopyOut(m_strLastOp, lastOp, lastOpSize) && CopyOut(m_strPath, keyPath, keyPathSize) &&
            CopyOut(m_strLastCall, lastCall, lastCallSize) && CopyOut(m_strMachine, machine, machineSize);
  return ok ? kOk : kMoreData;
}

LONG CRegistry::QueryError(char* buffer) const {
  // Writes at most 23 characters plus a terminator, so buffer needs 24 bytes.
  if (buffer) std::strcpy(buffer, m_strLastCall.substr(0, 23).c_str());
  return m_nLastResult;
}

// path is relative to SOFTWARE\Varnix unless it starts with a backslash, and keys are only read.
// "App\Sub" loads the Environment of ...\App\Sub, then of ...\App, and stops at SOFTWARE\Varnix
// without loading its own.
extern "C" int SetEnvFromReg(const char* path) {
  CRegistry reg(nullptr, HKEY_LOCAL_MACHINE, "\\SOFTWARE\\Varnix", 0);
  if (!reg.IsOpen()) return CRegistry::kSystemError;
  int rc = path && *path ? reg.Position(path, 0) : CRegistry::kOk;
  if (rc != CRegistry::kOk) return rc;
  // Ends at SOFTWARE\Varnix, compared case-insensitively, or after 100 levels, which bounds the
  // climb.
  for (int level = 0; level < 100 && !platform::EqualsNoCase(reg.CurrentKey(), "SOFTWARE\\Varnix"); ++level) {
    // If Environment is missing the cursor hasn't moved, so only the one ".." below runs for this
    // level.
    if (reg.Position("Environment", 0) == CRegistry::kOk) {
      while (true) {
        char name[128];
        char data[512];
        // The sizes are reset each round because EnumVals overwrites them with the lengths read.
        DWORD nameSize = sizeof name, dataSize = sizeof data, type = 0;
        int st = reg.EnumVals(name, &nameSize, data, &dataSize, &type, nullptr, 0);
        if (st == CRegistry::kEnumEnd || st == CRegistry::kSystemError) break;
        // kMoreData skips the entry, because the enumeration has already moved past it.
        if (st != CRegistry::kOk) continue;
        // Forces a terminator in case the stored string lacks one or filled the buffer.
        data[sizeof data - 1] = '\0';
        if (type == REG_SZ) {
          platform::SetEnvironmentValue(name, data);
        } else if (type == REG_EXPAND_SZ) {
          std::string expanded = platform::ExpandEnvironment(data);
          // Expanded text is capped at 511 characters. Types other than the two string types are
          // ignored.
          if (expanded.size() > 511) expanded.resize(511);
          platform::SetEnvironmentValue(name, expanded);
        }
      }
      // Leaving Environment through Position also clears any enumeration that a kSystemError left
      // running.
      if ((rc = reg.Position("..", 0)) != CRegistry::kOk) return rc;
    }
    if ((rc = reg.Position("..", 0)) != CRegistry::kOk) return rc;
  }
  return CRegistry::kOk;
}
