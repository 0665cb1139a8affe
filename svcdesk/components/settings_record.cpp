/*
 * Holds a record's settings as trimmed texts in a map keyed by field id. The name table that a
 * derived class passes in decides which ids reach the registry. OverlayFromRegistry stores through
 * SetField, so loaded values are trimmed too and a blank one removes its field. SaveToRegistry
 * walks the table in id order inside one transaction.
 */
#include "svcdesk/components/settings_record.h"

#include <cstring>
#include <new>

#include "platform/registry.h"
#include "platform/system.h"

namespace {

constexpr const char* kProtocolNames[] = {kProtocolTcpip, kProtocolSna, kProtocolIppipe};
constexpr const char* kSnaTpNames[] = {"SNASOCKETS", "YNWLLBD", "YVNMSNAP.QAUTOMON"};

// Values are read into a buffer of this size: longer texts do not fit and are ignored.
constexpr DWORD kValueBufferSize = 260;

}  // namespace

void FillProtocolNameList(CStringArray& names) {
  for (const char* n : kProtocolNames) names.Add(n);
}

void FillSnaTpNameList(CStringArray& names) {
  for (const char* n : kSnaTpNames) names.Add(n);
}

CSettingsRecord::~CSettingsRecord() = default;

bool CSettingsRecord::SetField(uint32_t id, const CString& value) {
  try {
    CString text(value);
    // Blanks are trimmed on both sides before the emptiness test, so "  " counts as empty and
    // removes the field.
    text.TrimRight();
    text.TrimLeft();
    if (text.IsEmpty()) {
      m_fields.erase(id);
      return true;
    }
    // Build the new value before it replaces the old one, so a failure changes nothing.
    auto found = m_fields.find(id);
    if (found == m_fields.end()) m_fields.emplace(id, std::move(text));
    else found->second = std::move(text);
    return true;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

CString CSettingsRecord::GetField(uint32_t id) const {
  auto found = m_fields.find(id);
  return found == m_fields.end() ? CString() : found->second;
}

bool CSettingsRecord::FieldIs(uint32_t id, const char* text) const { return GetField(id) == text; }

bool CSettingsRecord::SaveToRegistry(const CString& keyPath) const {
  platform::RegKey key;
  if (key.Create(HKEY_LOCAL_MACHINE, keyPath.str(), KEY_ALL_ACCESS) != ERROR_SUCCESS) return false;
  // One commit: a record is stored whole or not at all.
  platform::RegTransaction tx(key.get());
  if (tx.status() != ERROR_SUCCESS) return false;
  // Only ids below the table size are written; a field stored under a larger id stays in memory
  // and never reaches the key.
  for (uint32_t id = 0; id < m_nameCount; ++id) {
    auto found = m_fields.find(id);
    LONG rc;
    if (found != m_fields.end()) {
      const CString& text = found->second;
      // The byte count includes the terminating zero, so "1918" is written as 5 bytes.
      rc = RegSetValueEx(key.get(), m_names[id], 0, REG_SZ, reinterpret_cast<const BYTE*>(text.GetString()),
                         DWORD(text.GetLength() + 1));
    } else {
      rc = RegDeleteValue(key.get(), m_names[id]);
      // A field that was never stored may have no value to delete, and that is not a failure.
      if (rc == ERROR_FILE_NOT_FOUND) rc = ERROR_SUCCESS;
    }
    if (rc != ERROR_SUCCESS) return false;
  }
  return tx.Commit() == ERROR_SUCCESS;
}

bool CSettingsRecord::OverlayFromRegistry(const CString& keyPath) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  for (uint32_t id = 0; id < m_nameCount; ++id) {
    char buffer[kValueBufferSize];
    DWORD size = sizeof buffer;
    DWORD type = REG_NONE;
    // A missing value is skipped and the field keeps what it had. So is a value that does not fit
    // the 260-byte buffer with its terminating zero, because the query fails.
    if (RegQueryValueEx(key, m_names[id], nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS)
      continue;
    if (type != REG_SZ && type != REG_EXPAND_SZ) continue;
    SetField(id, CString(buffer, int(strnlen(buffer, size))));
  }
  RegCloseKey(key);
  return true;
}

CString CSettingsRecord::LocalHostName() {
  char buffer[kValueBufferSize] = {};
  DWORD size = sizeof buffer;
  CString name;
  // On success size holds the name's length without its terminator. On failure the name stays
  // empty, and MakeUpper keeps it empty.
  if (platform::GetComputerName(buffer, &size)) name = CString(buffer, int(size));
  name.MakeUpper();
  return name;
}
