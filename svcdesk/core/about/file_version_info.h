// The reader of version resources: the fixed record and the string values of a program's or
// library's version block (framework/version_resource.h).
//
//   CFileVersionInfo info;
//   if (info.Load(nullptr, FALSE))                       // the program itself
//     CString v = info.GetValue("FileVersion");
#pragma once

#include "framework/afx.h"
#include "framework/version_resource.h"

class CFileVersionInfo {
 public:
  CFileVersionInfo();
  virtual ~CFileVersionInfo();
  CFileVersionInfo(const CFileVersionInfo&) = delete;
  CFileVersionInfo& operator=(const CFileVersionInfo&) = delete;

  // `name` is a file path when `isFileName`, else a loaded module's name (NULL: the program).
  // TRUE when a version block with a valid fixed record was read.
  BOOL Load(const char* name, BOOL isFileName);
  // A string value of the first translation, or empty.
  CString GetValue(const char* key) const;

  const VS_FIXEDFILEINFO& GetFixedInfo() const { return m_fixed; }
  WORD GetLanguage() const { return m_wLanguage; }
  WORD GetCodePage() const { return m_wCodePage; }

 private:
  VS_FIXEDFILEINFO m_fixed;
  BYTE* m_pBuffer = nullptr;
  // US English when the block has no translation table.
  WORD m_wLanguage = 0x0409;
  WORD m_wCodePage = 1252;
};
