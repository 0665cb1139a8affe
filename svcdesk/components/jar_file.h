// One jar file that a portal client can load: its name, title and version, taken from the
// jar's ".inf" file in the install folder's classes folder, or given as a fixed descriptor.
//
//   CJarFile jar("C:\\Varnix\\BRW\\classes\\abc.inf");   // line "abc.jar 3.5.0.12"
//   jar.GetName();         // "abc"
//   jar.GetVersion();      // "3.5.0.12"
//   jar.GetJarFileName();  // "abc.jar"
#pragma once

#include "framework/cstring.h"
#include "framework/wnd.h"

// The states of a jar on the launch page.
constexpr int kJarNotInUse = 0;
constexpr int kJarInUse = 1;
constexpr int kJarStateUnset = -1;

class CJarFile : public CObject {
 public:
  static const CRuntimeClass classCJarFile;
  const CRuntimeClass* GetRuntimeClass() const override;

  // Reads the .inf file; one that cannot be read leaves name and version empty.
  explicit CJarFile(const CString& infPath);
  // A fixed descriptor.
  CJarFile(const CString& name, const CString& title);

  CString GetInfPath() const { return m_strInfPath; }
  CString GetName() const { return m_strName; }
  CString GetTitle() const { return m_strTitle; }
  CString GetVersion() const { return m_strVersion; }
  int GetState() const { return m_nState; }
  void SetState(int state) { m_nState = state; }
  CString GetJarFileName() const { return m_strName + ".jar"; }

 private:
  CString m_strInfPath;
  CString m_strName;
  CString m_strTitle;
  CString m_strVersion;
  int m_nState = kJarStateUnset;
};

// The name and version an .inf file gives its jar (its first line holding ".jar"); FALSE
// when the file cannot be read or has no such line.
BOOL ReadJarInfFile(const CString& infPath, CString& name, CString& version);
