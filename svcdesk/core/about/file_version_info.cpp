/*
 * Loads a file's version resource into a buffer the object owns, then answers queries against that
 * buffer. Load finds a path (given directly or taken from a loaded module), reads the whole block,
 * and copies out the fixed record and the first translation's language and code page. GetValue
 * builds a string-table path from those two words and looks the key up in the same buffer. It
 * therefore returns empty until a Load has kept a buffer.
 */
#include "svcdesk/core/about/file_version_info.h"

#include <cstring>

CFileVersionInfo::CFileVersionInfo() { std::memset(&m_fixed, 0, sizeof m_fixed); }

CFileVersionInfo::~CFileVersionInfo() { delete[] m_pBuffer; }

BOOL CFileVersionInfo::Load(const char* name, BOOL isFileName) {
  m_wCodePage = 1252;
  std::memset(&m_fixed, 0, sizeof m_fixed);
  // A second load starts afresh, so a failed one never answers with the old block.
  delete[] m_pBuffer;
  m_pBuffer = nullptr;

  // One extra character leaves room for the terminator after a name of exactly MAX_PATH
  // characters. The length check below keeps strcpy within this array.
  char path[MAX_PATH + 1] = {};
  if (isFileName) {
    if (!name || std::strlen(name) > MAX_PATH) return FALSE;
    std::strcpy(path, name);
  } else {
    DWORD n = GetModuleFileName(name, path, MAX_PATH + 1);
    // With a buffer of MAX_PATH + 1, a truncated module path comes back as that full size, so n >
    // MAX_PATH rejects it just as 0 rejects a failure.
    if (n == 0 || n > MAX_PATH) return FALSE;
  }
  DWORD handle = 0;
  DWORD size = GetFileVersionInfoSize(path, &handle);
  if (size == 0) return FALSE;
  m_pBuffer = new BYTE[size];
  if (!GetFileVersionInfo(path, handle, size, m_pBuffer)) {
    delete[] m_pBuffer;
    m_pBuffer = nullptr;
    return FALSE;
  }
  void* p = nullptr;
  UINT len = 0;
  // A record shorter than VS_FIXEDFILEINFO is rejected before the memcpy, so the copy never reads
  // past what the block holds.
  if (!VerQueryValue(m_pBuffer, "\\", &p, &len) || len < sizeof m_fixed) return FALSE;
  std::memcpy(&m_fixed, p, sizeof m_fixed);
  // Each translation entry is a language word followed by a code-page word. Only the first entry
  // is read; without one, the defaults stay.
  if (VerQueryValue(m_pBuffer, "\\VarFileInfo\\Translation", &p, &len) && len >= 4) {
    std::memcpy(&m_wLanguage, p, 2);
    std::memcpy(&m_wCodePage, static_cast<BYTE*>(p) + 2, 2);
  }
  return m_fixed.dwSignature == VS_FFI_SIGNATURE;
}

CString CFileVersionInfo::GetValue(const char* key) const {
  if (!m_pBuffer || !key) return CString();
  CString sub;
  // With language 0x0409 and code page 1252 (0x04e4), key "FileVersion" gives
  // "\StringFileInfo\040904e4\FileVersion". %04x pads each word to four lower-case hex digits.
  sub.Format("\\StringFileInfo\\%04x%04x\\%s", m_wLanguage, m_wCodePage, key);
  void* p = nullptr;
  UINT len = 0;
  if (!VerQueryValue(m_pBuffer, sub, &p, &len) || !p) return CString();
  return CString(static_cast<const char*>(p));
}
