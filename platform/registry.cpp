// Interim bodies: the store is being written; every call reports ERROR_NOT_SUPPORTED.
#include "platform/registry.h"

LONG RegOpenKeyEx(HKEY, LPCSTR, DWORD, REGSAM, PHKEY r) { if (r) *r = nullptr; return ERROR_NOT_SUPPORTED; }
LONG RegOpenKey(HKEY, LPCSTR, PHKEY r) { if (r) *r = nullptr; return ERROR_NOT_SUPPORTED; }
LONG RegCreateKeyEx(HKEY, LPCSTR, DWORD, LPSTR, DWORD, REGSAM, const _SECURITY_ATTRIBUTES*, PHKEY r, LPDWORD) {
  if (r) *r = nullptr;
  return ERROR_NOT_SUPPORTED;
}
LONG RegCreateKey(HKEY, LPCSTR, PHKEY r) { if (r) *r = nullptr; return ERROR_NOT_SUPPORTED; }
LONG RegCloseKey(HKEY) { return ERROR_NOT_SUPPORTED; }
LONG RegQueryValueEx(HKEY, LPCSTR, LPDWORD, LPDWORD, LPBYTE, LPDWORD) { return ERROR_NOT_SUPPORTED; }
LONG RegSetValueEx(HKEY, LPCSTR, DWORD, DWORD, const BYTE*, DWORD) { return ERROR_NOT_SUPPORTED; }
LONG RegDeleteValue(HKEY, LPCSTR) { return ERROR_NOT_SUPPORTED; }
LONG RegDeleteKey(HKEY, LPCSTR) { return ERROR_NOT_SUPPORTED; }
LONG RegEnumValue(HKEY, DWORD, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPBYTE, LPDWORD) { return ERROR_NOT_SUPPORTED; }
LONG RegEnumKeyEx(HKEY, DWORD, LPSTR, LPDWORD, LPDWORD, LPSTR, LPDWORD, PFILETIME) { return ERROR_NOT_SUPPORTED; }
LONG RegEnumKey(HKEY, DWORD, LPSTR, DWORD) { return ERROR_NOT_SUPPORTED; }
LONG RegQueryInfoKey(HKEY, LPSTR, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD, LPDWORD,
                     PFILETIME) {
  return ERROR_NOT_SUPPORTED;
}
LONG RegConnectRegistry(LPCSTR, HKEY, PHKEY r) { if (r) *r = nullptr; return ERROR_NOT_SUPPORTED; }
LONG RegFlushKey(HKEY) { return ERROR_NOT_SUPPORTED; }

namespace platform {

DWORD RegDenyAccess(HKEY, LPCSTR, REGSAM) { return ERROR_NOT_SUPPORTED; }

RegTransaction::RegTransaction(HKEY) { m_status = ERROR_NOT_SUPPORTED; }
RegTransaction::~RegTransaction() = default;
DWORD RegTransaction::Commit() { return m_status; }
void RegTransaction::Rollback() {}

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  if (this != &other) { Close(); m_key = other.release(); }
  return *this;
}
DWORD RegKey::Open(HKEY, const std::string&, REGSAM) { return ERROR_NOT_SUPPORTED; }
DWORD RegKey::Create(HKEY, const std::string&, REGSAM, DWORD*) { return ERROR_NOT_SUPPORTED; }
void RegKey::Close() { m_key = nullptr; }
HKEY RegKey::release() { HKEY k = m_key; m_key = nullptr; return k; }
DWORD RegKey::QueryString(const std::string&, std::string&) const { return ERROR_NOT_SUPPORTED; }
DWORD RegKey::QueryDword(const std::string&, DWORD&) const { return ERROR_NOT_SUPPORTED; }
DWORD RegKey::QueryMultiString(const std::string&, std::vector<std::string>&) const { return ERROR_NOT_SUPPORTED; }
DWORD RegKey::QueryValue(const std::string&, std::vector<BYTE>&, DWORD*) const { return ERROR_NOT_SUPPORTED; }
DWORD RegKey::SetString(const std::string&, std::string_view, DWORD) { return ERROR_NOT_SUPPORTED; }
DWORD RegKey::SetDword(const std::string&, DWORD) { return ERROR_NOT_SUPPORTED; }
DWORD RegKey::SetMultiString(const std::string&, const std::vector<std::string>&) { return ERROR_NOT_SUPPORTED; }
DWORD RegKey::SetValue(const std::string&, DWORD, std::span<const BYTE>) { return ERROR_NOT_SUPPORTED; }
DWORD RegKey::DeleteValue(const std::string&) { return ERROR_NOT_SUPPORTED; }
DWORD RegKey::DeleteSubKey(const std::string&) { return ERROR_NOT_SUPPORTED; }
DWORD RegKey::SubKeyNames(std::vector<std::string>&) const { return ERROR_NOT_SUPPORTED; }
DWORD RegKey::ValueNames(std::vector<std::string>&) const { return ERROR_NOT_SUPPORTED; }

}  // namespace platform
