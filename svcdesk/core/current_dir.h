// The process's current folder as Windows paths. Relative names of this program (tmpini,
// tempenv, "..\install\INRGLIB.DLL") resolve against it.
#pragma once

#include "framework/cstring.h"

CString GetCurrentDirectoryPath();
// FALSE when the folder cannot be entered (the current folder stays).
BOOL SetCurrentDirectoryPath(const CString& path);

// Remembers the current folder and goes back there when it leaves scope.
class CCurrentDirectoryGuard {
 public:
  CCurrentDirectoryGuard() : m_strSaved(GetCurrentDirectoryPath()) {}
  ~CCurrentDirectoryGuard() { SetCurrentDirectoryPath(m_strSaved); }
  const CString& Saved() const { return m_strSaved; }
  CCurrentDirectoryGuard(const CCurrentDirectoryGuard&) = delete;
  CCurrentDirectoryGuard& operator=(const CCurrentDirectoryGuard&) = delete;

 private:
  CString m_strSaved;
};
