// The registry: a hierarchical store of keys and typed values with the Windows API and its
// rules (case-insensitive, case-preserving names; values in creation order; subkeys in name
// order; the Windows error codes and buffer-size rules).
//
// Each computer root holds its own store, <root>/registry.db (SQLite, WAL mode), shared
// safely by every process and thread of that computer. HKEY_LOCAL_MACHINE and HKEY_USERS are
// the stored trees; HKEY_CLASSES_ROOT is HKEY_LOCAL_MACHINE\SOFTWARE\Classes and
// HKEY_CURRENT_USER is HKEY_USERS\.DEFAULT. RegConnectRegistry reaches another computer's
// store by name.
//
// Each call commits by itself, and a commit survives the process being killed at any moment;
// RegFlushKey also makes it survive a crash of the machine. RegTransaction groups many writes
// into one commit. RegQueryValueEx on HKEY_PERFORMANCE_DATA asks the performance-data
// provider (platform/perfdata.h); other calls on it give ERROR_NOT_SUPPORTED.
//
//   HKEY key;
//   DWORD disp;
//   RegCreateKeyEx(HKEY_LOCAL_MACHINE, "Software\\Varnix", 0, nullptr, REG_OPTION_NON_VOLATILE,
//                  KEY_ALL_ACCESS, nullptr, &key, &disp);
//   RegSetValueEx(key, "Port", 0, REG_DWORD, (const BYTE*)&port, sizeof port);
//   RegCloseKey(key);
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/wintypes.h"

struct HKEY__;
using HKEY = HKEY__*;
using PHKEY = HKEY*;
using REGSAM = DWORD;

// Only passed through (callers give null); keys carry no security descriptors here.
struct _SECURITY_ATTRIBUTES;

#define HKEY_CLASSES_ROOT (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000000u))))
#define HKEY_CURRENT_USER (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000001u))))
#define HKEY_LOCAL_MACHINE (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000002u))))
#define HKEY_USERS (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000003u))))
#define HKEY_PERFORMANCE_DATA (reinterpret_cast<HKEY>(static_cast<intptr_t>(static_cast<LONG>(0x80000004u))))

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;
constexpr DWORD REG_DWORD_LITTLE_ENDIAN = 4;
constexpr DWORD REG_MULTI_SZ = 7;

// Access rights.
constexpr REGSAM DELETE = 0x00010000;
constexpr REGSAM READ_CONTROL = 0x00020000;
constexpr REGSAM WRITE_DAC = 0x00040000;
constexpr REGSAM WRITE_OWNER = 0x00080000;
constexpr REGSAM SYNCHRONIZE = 0x00100000;
constexpr REGSAM STANDARD_RIGHTS_READ = READ_CONTROL;
constexpr REGSAM STANDARD_RIGHTS_WRITE = READ_CONTROL;
constexpr REGSAM STANDARD_RIGHTS_ALL = 0x001F0000;
constexpr REGSAM MAXIMUM_ALLOWED = 0x02000000;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_CREATE_SUB_KEY = 0x0004;
constexpr REGSAM KEY_ENUMERATE_SUB_KEYS = 0x0008;
constexpr REGSAM KEY_NOTIFY = 0x0010;
constexpr REGSAM KEY_CREATE_LINK = 0x0020;
constexpr REGSAM KEY_WOW64_64KEY = 0x0100;
constexpr REGSAM KEY_WOW64_32KEY = 0x0200;
constexpr REGSAM KEY_READ = (STANDARD_RIGHTS_READ | KEY_QUERY_VALUE | KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY);
constexpr REGSAM KEY_WRITE = (STANDARD_RIGHTS_WRITE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY);
constexpr REGSAM KEY_EXECUTE = KEY_READ;
constexpr REGSAM KEY_ALL_ACCESS = (STANDARD_RIGHTS_ALL | KEY_QUERY_VALUE | KEY_SET_VALUE | KEY_CREATE_SUB_KEY |
                                   KEY_ENUMERATE_SUB_KEYS | KEY_NOTIFY | KEY_CREATE_LINK) & ~SYNCHRONIZE;

// RegCreateKeyEx options and dispositions.
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_OPTION_VOLATILE = 1;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// The Windows functions. They return a Windows error code (ERROR_SUCCESS on success) and,
// unlike most of the API, do not set the last error.
LONG RegOpenKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegOpenKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LONG RegCreateKeyEx(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                    REGSAM samDesired, const _SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                    LPDWORD lpdwDisposition);
LONG RegCreateKey(HKEY hKey, LPCSTR lpSubKey, PHKEY phkResult);
LONG RegCloseKey(HKEY hKey);
LONG RegQueryValueEx(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                     LPDWORD lpcbData);
// String data (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) given without its terminating NUL (or a
// multi-string without its final empty string) is stored with it, so readers never run off.
LONG RegSetValueEx(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                   DWORD cbData);
LONG RegDeleteValue(HKEY hKey, LPCSTR lpValueName);
// Fails (ERROR_ACCESS_DENIED, as Windows) while the key has subkeys, changing nothing.
LONG RegDeleteKey(HKEY hKey, LPCSTR lpSubKey);
LONG RegEnumValue(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                  LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LONG RegEnumKeyEx(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved, LPSTR lpClass,
                  LPDWORD lpcchClass, PFILETIME lpftLastWriteTime);
LONG RegEnumKey(HKEY hKey, DWORD dwIndex, LPSTR lpName, DWORD cchName);
LONG RegQueryInfoKey(HKEY hKey, LPSTR lpClass, LPDWORD lpcchClass, LPDWORD lpReserved, LPDWORD lpcSubKeys,
                     LPDWORD lpcbMaxSubKeyLen, LPDWORD lpcbMaxClassLen, LPDWORD lpcValues,
                     LPDWORD lpcbMaxValueNameLen, LPDWORD lpcbMaxValueLen, LPDWORD lpcbSecurityDescriptor,
                     PFILETIME lpftLastWriteTime);
// hKey is HKEY_LOCAL_MACHINE or HKEY_USERS; an unknown computer gives ERROR_BAD_NETPATH, one
// whose root refuses KEY_READ (RegDenyAccess) gives ERROR_ACCESS_DENIED.
LONG RegConnectRegistry(LPCSTR lpMachineName, HKEY hKey, PHKEY phkResult);
LONG RegFlushKey(HKEY hKey);

// The ANSI names the system's code also uses.
inline LONG RegOpenKeyExA(HKEY k, LPCSTR s, DWORD o, REGSAM a, PHKEY r) { return RegOpenKeyEx(k, s, o, a, r); }
inline LONG RegOpenKeyA(HKEY k, LPCSTR s, PHKEY r) { return RegOpenKey(k, s, r); }
inline LONG RegCreateKeyExA(HKEY k, LPCSTR s, DWORD rs, LPSTR c, DWORD o, REGSAM a, const _SECURITY_ATTRIBUTES* sa,
                            PHKEY r, LPDWORD d) {
  return RegCreateKeyEx(k, s, rs, c, o, a, sa, r, d);
}
inline LONG RegCreateKeyA(HKEY k, LPCSTR s, PHKEY r) { return RegCreateKey(k, s, r); }
inline LONG RegQueryValueExA(HKEY k, LPCSTR n, LPDWORD rs, LPDWORD t, LPBYTE d, LPDWORD c) {
  return RegQueryValueEx(k, n, rs, t, d, c);
}
inline LONG RegSetValueExA(HKEY k, LPCSTR n, DWORD rs, DWORD t, const BYTE* d, DWORD c) {
  return RegSetValueEx(k, n, rs, t, d, c);
}
inline LONG RegDeleteValueA(HKEY k, LPCSTR n) { return RegDeleteValue(k, n); }
inline LONG RegDeleteKeyA(HKEY k, LPCSTR s) { return RegDeleteKey(k, s); }
inline LONG RegEnumValueA(HKEY k, DWORD i, LPSTR n, LPDWORD cn, LPDWORD rs, LPDWORD t, LPBYTE d, LPDWORD cd) {
  return RegEnumValue(k, i, n, cn, rs, t, d, cd);
}
inline LONG RegEnumKeyExA(HKEY k, DWORD i, LPSTR n, LPDWORD cn, LPDWORD rs, LPSTR c, LPDWORD cc, PFILETIME f) {
  return RegEnumKeyEx(k, i, n, cn, rs, c, cc, f);
}
inline LONG RegEnumKeyA(HKEY k, DWORD i, LPSTR n, DWORD cn) { return RegEnumKey(k, i, n, cn); }
inline LONG RegQueryInfoKeyA(HKEY k, LPSTR c, LPDWORD cc, LPDWORD rs, LPDWORD sk, LPDWORD msk, LPDWORD mc,
                             LPDWORD v, LPDWORD mvn, LPDWORD mv, LPDWORD sd, PFILETIME f) {
  return RegQueryInfoKey(k, c, cc, rs, sk, msk, mc, v, mvn, mv, sd, f);
}
inline LONG RegConnectRegistryA(LPCSTR m, HKEY k, PHKEY r) { return RegConnectRegistry(m, k, r); }

namespace platform {

// Refuses `denied` rights (KEY_SET_VALUE, KEY_WRITE, DELETE, KEY_READ, ...) on the existing key
// `subKey` of `key` and everything below it, to every process of that computer, until cleared
// with 0. Opening with a refused right, or a call that needs one, gives ERROR_ACCESS_DENIED.
// Tests use it: they run as the Unix superuser, so file modes cannot refuse anything.
DWORD RegDenyAccess(HKEY key, LPCSTR subKey, REGSAM denied);

// Groups the writes of this thread to the store of `key` into one commit: nothing is visible
// to others until Commit, and a transaction destroyed without Commit is rolled back. Other
// threads of the process wait for the store until it ends; other processes' writes wait too.
// Transactions nest; an inner Rollback undoes the outer one as well. Begin and end it on one
// thread.
class RegTransaction {
 public:
  explicit RegTransaction(HKEY key);
  ~RegTransaction();
  RegTransaction(const RegTransaction&) = delete;
  RegTransaction& operator=(const RegTransaction&) = delete;

  // ERROR_SUCCESS once begun; a failure (bad handle, store unavailable) otherwise.
  DWORD status() const { return m_status; }
  DWORD Commit();
  void Rollback();

 private:
  void* m_store = nullptr;  // keeps the store alive while the transaction runs
  DWORD m_status = ERROR_INVALID_HANDLE;
  bool m_open = false;
};

// An open key that closes itself.
class RegKey {
 public:
  RegKey() = default;
  explicit RegKey(HKEY key) : m_key(key) {}
  ~RegKey() { Close(); }
  RegKey(RegKey&& other) noexcept : m_key(other.release()) {}
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  DWORD Open(HKEY parent, const std::string& subKey, REGSAM access = KEY_READ);
  // `disposition` receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
  DWORD Create(HKEY parent, const std::string& subKey, REGSAM access = KEY_ALL_ACCESS,
               DWORD* disposition = nullptr);
  void Close();

  HKEY get() const { return m_key; }
  HKEY release();
  explicit operator bool() const { return m_key != nullptr; }

  // The typed queries give ERROR_INVALID_DATA for a value of another type.
  // REG_SZ or REG_EXPAND_SZ (unexpanded), without the terminating NUL.
  DWORD QueryString(const std::string& name, std::string& out) const;
  DWORD QueryDword(const std::string& name, DWORD& out) const;
  DWORD QueryMultiString(const std::string& name, std::vector<std::string>& out) const;
  // Any type; `type` receives it.
  DWORD QueryValue(const std::string& name, std::vector<BYTE>& out, DWORD* type = nullptr) const;

  DWORD SetString(const std::string& name, std::string_view value, DWORD type = REG_SZ);
  DWORD SetDword(const std::string& name, DWORD value);
  DWORD SetMultiString(const std::string& name, const std::vector<std::string>& value);
  DWORD SetValue(const std::string& name, DWORD type, std::span<const BYTE> data);

  DWORD DeleteValue(const std::string& name);
  DWORD DeleteSubKey(const std::string& subKey);

  // Names in the registry's enumeration orders (subkeys by name, values by creation).
  DWORD SubKeyNames(std::vector<std::string>& out) const;
  DWORD ValueNames(std::vector<std::string>& out) const;

 private:
  HKEY m_key = nullptr;
};

}  // namespace platform
