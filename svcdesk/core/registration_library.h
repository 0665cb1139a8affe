// Run-time binding of the installation-registration library: one object per registration
// run, on the stack.
//
//   CRegistrationLibrary lib;
//   if (lib.Load("", "ycq.ini", "", 1, 0, 0)) lib.RunWithParms(templatePath);   // uninstall
//
// The library is looked for as "INRGLIB.DLL" and then as "..\install\INRGLIB.DLL" (relative
// to the current folder) and stays loaded until the process ends.
#pragma once

#include <cstdint>

#include "framework/cstring.h"
#include "platform/library.h"
#include "registration/inrglib.h"

class CRegistrationLibrary {
 public:
  CRegistrationLibrary();
  ~CRegistrationLibrary();
  CRegistrationLibrary(const CRegistrationLibrary&) = delete;
  CRegistrationLibrary& operator=(const CRegistrationLibrary&) = delete;

  BOOL Load(const CString& folder, const CString& variableFile, const CString& machine, DWORD word3, DWORD word5,
            DWORD word6);
  BOOL Run(const CString& iniFile);           // install
  BOOL RunWithParms(const CString& iniFile);  // uninstall

 private:
  BOOL RunMode(const CString& iniFile, int uninstall);

  HMODULE m_hLibrary;
  DWORD m_nBlockWord6;
  DWORD m_nBlockWord5;
  CString m_strMachine;
  CString m_strVariableFile;
  BOOL m_bLoaded;
  DWORD m_nBlockWord3;
  PFN_DllVersion m_pfnDllVersion;
  PFN_DllRunParms m_pfnDllRunParms;
  PFN_DllRun m_pfnDllRun;
};
