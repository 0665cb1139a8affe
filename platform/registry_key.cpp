/*
 * Implements RegKey on top of the Reg* functions: each method hands m_key to one or more calls and
 * returns their Windows error code as a DWORD. The typed queries read through ReadValue, which
 * sizes and then fills a byte buffer, and then check the type and decode the bytes. The setters
 * build the stored bytes, adding the NULs, and pass them through SetValue. Open and Create close
 * any held handle first, so a RegKey owns at most one key.
 */
#include <cstring>

#include "platform/registry.h"

namespace platform {

namespace {

// Reads a value whatever its size; retries when another writer grows it between calls.
DWORD ReadValue(HKEY key, const std::string& name, std::vector<BYTE>& out, DWORD& type) {
  // Each attempt first asks for the size with no buffer, then reads. ERROR_MORE_DATA means the
  // value grew between the two calls, so the attempt starts over; after 8 such attempts that code
  // is returned.
  for (int attempt = 0; attempt < 8; ++attempt) {
    DWORD size = 0;
    LONG rc = RegQueryValueEx(key, name.c_str(), nullptr, &type, nullptr, &size);
    if (rc != ERROR_SUCCESS) return DWORD(rc);
    out.resize(size);
    rc = RegQueryValueEx(key, name.c_str(), nullptr, &type, out.empty() ? nullptr : out.data(), &size);
    if (rc == ERROR_MORE_DATA) continue;
    if (rc != ERROR_SUCCESS) return DWORD(rc);
    // Trims to the size actually read, in case the value shrank between the calls.
    out.resize(size);
    return ERROR_SUCCESS;
  }
  return ERROR_MORE_DATA;
}

}  // namespace

RegKey& RegKey::operator=(RegKey&& other) noexcept {
  // The self-check keeps a self-move from closing the handle it is about to keep.
  if (this != &other) {
    Close();
    m_key = other.release();
  }
  return *this;
}

DWORD RegKey::Open(HKEY parent, const std::string& subKey, REGSAM access) {
  Close();
  return DWORD(RegOpenKeyEx(parent, subKey.c_str(), 0, access, &m_key));
}

DWORD RegKey::Create(HKEY parent, const std::string& subKey, REGSAM access, DWORD* disposition) {
  Close();
  return DWORD(RegCreateKeyEx(parent, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, access, nullptr, &m_key,
                              disposition));
}

void RegKey::Close() {
  // Setting null afterwards makes a second Close, or the destructor after Close, do nothing.
  if (m_key) RegCloseKey(m_key);
  m_key = nullptr;
}

// The caller becomes the owner and must close the handle itself.
HKEY RegKey::release() {
  HKEY k = m_key;
  m_key = nullptr;
  return k;
}

DWORD RegKey::QueryValue(const std::string& name, std::vector<BYTE>& out, DWORD* type) const {
  DWORD t = REG_NONE;
  DWORD err = ReadValue(m_key, name, out, t);
  if (type) *type = t;
  return err;
}

DWORD RegKey::QueryString(const std::string& name, std::string& out) const {
  std::vector<BYTE> data;
  DWORD type = REG_NONE;
  if (DWORD err = ReadValue(m_key, name, data, type)) return err;
  if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
  const char* p = reinterpret_cast<const char*>(data.data());
  // strnlen stops at the first NUL or at the end of the data, so "abc\0" gives "abc", and data
  // with no NUL is still bounded.
  out.assign(p, strnlen(p, data.size()));
  return ERROR_SUCCESS;
}

DWORD RegKey::QueryDword(const std::string& name, DWORD& out) const {
  std::vector<BYTE> data;
  DWORD type = REG_NONE;
  if (DWORD err = ReadValue(m_key, name, data, type)) return err;
  // Also rejects REG_DWORD data whose size is not four bytes.
  if (type != REG_DWORD || data.size() != sizeof(DWORD)) return ERROR_INVALID_DATA;
  std::memcpy(&out, data.data(), sizeof out);
  return ERROR_SUCCESS;
}

DWORD RegKey::QueryMultiString(const std::string& name, std::vector<std::string>& out) const {
  std::vector<BYTE> data;
  DWORD type = REG_NONE;
  if (DWORD err = ReadValue(m_key, name, data, type)) return err;
  if (type != REG_MULTI_SZ) return ERROR_INVALID_DATA;
  out.clear();
  const char* p = reinterpret_cast<const char*>(data.data());
  size_t at = 0;
  // For "a\0bc\0\0" this yields "a", then "bc" from offset 2, then stops at the empty string at
  // offset 5. An empty element in the middle would end the list there.
  while (at < data.size()) {
    size_t len = strnlen(p + at, data.size() - at);
    if (len == 0) break;  // the terminating empty string
    out.emplace_back(p + at, len);
    at += len + 1;
  }
  return ERROR_SUCCESS;
}

DWORD RegKey::SetValue(const std::string& name, DWORD type, std::span<const BYTE> data) {
  return DWORD(RegSetValueEx(m_key, name.c_str(), 0, type, data.data(), DWORD(data.size())));
}

DWORD RegKey::SetString(const std::string& name, std::string_view value, DWORD type) {
  std::string data(value);
  data.push_back('\0');
  return SetValue(name, type, {reinterpret_cast<const BYTE*>(data.data()), data.size()});
}

DWORD RegKey::SetDword(const std::string& name, DWORD value) {
  return SetValue(name, REG_DWORD, {reinterpret_cast<const BYTE*>(&value), sizeof value});
}

DWORD RegKey::SetMultiString(const std::string& name, const std::vector<std::string>& value) {
  std::string data;
  for (const std::string& s : value) {
    data += s;
    data.push_back('\0');
  }
  data.push_back('\0');
  // {"a"} becomes "a\0\0"; an empty list becomes "\0\0", which still holds one empty string and
  // its final NUL.
  if (value.empty()) data.push_back('\0');
  return SetValue(name, REG_MULTI_SZ, {reinterpret_cast<const BYTE*>(data.data()), data.size()});
}

DWORD RegKey::DeleteValue(const std::string& name) { return DWORD(RegDeleteValue(m_key, name.c_str())); }

DWORD RegKey::DeleteSubKey(const std::string& subKey) { return DWORD(RegDeleteKey(m_key, subKey.c_str())); }

DWORD RegKey::SubKeyNames(std::vector<std::string>& out) const {
  out.clear();
  char name[256];
  for (DWORD i = 0;; ++i) {
    // Room for names of up to 255 characters plus the NUL. On success, count holds the name's
    // length without the NUL.
    DWORD count = sizeof name;
    LONG rc = RegEnumKeyEx(m_key, i, name, &count, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (rc != ERROR_SUCCESS) return DWORD(rc);
    out.emplace_back(name, count);
  }
}

DWORD RegKey::ValueNames(std::vector<std::string>& out) const {
  out.clear();
  DWORD longest = 0;
  LONG rc = RegQueryInfoKey(m_key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &longest, nullptr,
                            nullptr, nullptr);
  if (rc != ERROR_SUCCESS) return DWORD(rc);
  // Sized from the longest value name reported by RegQueryInfoKey, plus one for the NUL.
  std::string name(longest + 1, '\0');
  for (DWORD i = 0;; ++i) {
    DWORD count = DWORD(name.size());
    rc = RegEnumValue(m_key, i, name.data(), &count, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) return ERROR_SUCCESS;
    if (rc == ERROR_MORE_DATA) {  // a longer name was added meanwhile
      // Grows to twice the size plus 256 (12 becomes 280). The --i makes the next pass retry the
      // same index.
      name.resize(name.size() * 2 + 256);
      --i;
      continue;
    }
    if (rc != ERROR_SUCCESS) return DWORD(rc);
    out.emplace_back(name.data(), count);
  }
}

}  // namespace platform
