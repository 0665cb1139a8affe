/*
 * Binds INRGLIB.DLL at run time and drives one registration run through it. Load first tries the
 * plain name and, only when that fails as module-not-found, a path relative to the current folder;
 * it then keeps the three block words, the variable file and the machine name, and looks up the
 * entry points. RunMode, reached through Run (mode 0) or RunWithParms (mode 1), fetches the
 * library's parameter block, writes the kept values into it and calls DllRun. Load must succeed
 * before either run does anything.
 */
#include "svcdesk/core/registration_library.h"

#include "framework/app.h"
#include "platform/errors.h"
#include "runtime/yrs/ras1.h"
#include "svcdesk/core/current_dir.h"

RAS1_UNIT("registration_library");

namespace {

// Every error here is a stop box captioned "ERROR"; extra adds style flags, MB_TASKMODAL for the
// two load failures only.
void ShowError(const char* text, UINT extra = 0) {
  MessageBox(nullptr, text, "ERROR", MB_OK | MB_ICONSTOP | extra);
}

}  // namespace

CRegistrationLibrary::CRegistrationLibrary()
    : m_hLibrary(nullptr), m_nBlockWord6(0), m_nBlockWord5(0), m_bLoaded(FALSE), m_nBlockWord3(0),
      m_pfnDllVersion(nullptr), m_pfnDllRunParms(nullptr), m_pfnDllRun(nullptr) {}

// The library stays loaded: its per-thread blocks and services outlive one run.
CRegistrationLibrary::~CRegistrationLibrary() = default;

BOOL CRegistrationLibrary::Load(const CString& folder, const CString& variableFile, const CString& machine,
                                DWORD word3, DWORD word5, DWORD word6) {
  RAS1_ENTRY("CRegistrationLibrary::Load");
  RAS1_ENTER();
  // A second Load on a loaded object returns TRUE at once and keeps the first call's folder, words
  // and names, so arguments such as "..", "OTHER.INI" and 9s are ignored.
  if (m_bLoaded) {
    RAS1_EXIT(TRUE);
    return TRUE;
  }
  m_hLibrary = LoadLibrary("INRGLIB.DLL");
  if (!m_hLibrary) {
    DWORD rc = GetLastError();
    CString text;
    // Only a missing module earns the second try; any other failure, such as a file that is found
    // but is not a library, reports its code with the lowercase "dll" text and stops.
    if (rc != ERROR_MOD_NOT_FOUND) {
      text.Format("Error loading Inrglib.dll, rc: %d", int(rc));
      RAS1_LINE(RAS1_ERROR, "%s", text.GetString());
      ShowError(text, MB_TASKMODAL);
      RAS1_EXIT(FALSE);
      return FALSE;
    }
    m_hLibrary = LoadLibrary("..\\install\\INRGLIB.DLL");
    if (!m_hLibrary) {
      text.Format("Error loading Inrglib.Dll, rc: %d", int(GetLastError()));
      RAS1_LINE(RAS1_ERROR, "%s", text.GetString());
      ShowError(text, MB_TASKMODAL);
      RAS1_EXIT(FALSE);
      return FALSE;
    }
  }
  m_bLoaded = TRUE;
  // The folder changes only after the library is loaded, so the relative second path is resolved
  // from the caller's folder; an empty folder leaves the current one.
  if (!folder.IsEmpty()) SetCurrentDirectoryPath(folder);
  m_nBlockWord3 = word3;
  m_nBlockWord5 = word5;
  m_nBlockWord6 = word6;
  m_strVariableFile = variableFile;
  m_strMachine = machine;
  // A missing export leaves its pointer null, which Load does not report; RunMode reports it when
  // called.
  m_pfnDllRunParms = reinterpret_cast<PFN_DllRunParms>(GetProcAddress(m_hLibrary, "DllRunParms"));
  m_pfnDllVersion = reinterpret_cast<PFN_DllVersion>(GetProcAddress(m_hLibrary, "DllVersion"));
  m_pfnDllRun = reinterpret_cast<PFN_DllRun>(GetProcAddress(m_hLibrary, "DllRun"));
  RAS1_EXIT(TRUE);
  return TRUE;
}

BOOL CRegistrationLibrary::Run(const CString& iniFile) { return RunMode(iniFile, 0); }
BOOL CRegistrationLibrary::RunWithParms(const CString& iniFile) { return RunMode(iniFile, 1); }

BOOL CRegistrationLibrary::RunMode(const CString& iniFile, int uninstall) {
  RAS1_ENTRY("CRegistrationLibrary::RunMode");
  RAS1_ENTER();
  // Both cases fail quietly, without a message box.
  if (iniFile.IsEmpty() || !m_bLoaded) {
    RAS1_EXIT(FALSE);
    return FALSE;
  }
  if (!m_pfnDllRunParms) {
    ShowError("Error loading DllRunParms!");
    RAS1_EXIT(FALSE);
    return FALSE;
  }
  RunParmsBlock* block = m_pfnDllRunParms();
  if (!block) {
    ShowError("Error occurred while obtaining INRG runtime parameters");
    RAS1_EXIT(FALSE);
    return FALSE;
  }
  // The message callback stays unset, so the library's messages are not shown.
  block->words[kRunParmCaller] = m_nBlockWord3;
  block->words[kRunParmCallerSwitch] = m_nBlockWord5;
  block->words[kRunParmStart] = m_nBlockWord6;
  // The block holds pointers into this object's strings, so they stay valid only while this object
  // lives and those strings are not reassigned.
  block->words[kRunParmVarFile2] = reinterpret_cast<uintptr_t>(m_strVariableFile.GetString());
  block->words[kRunParmMachine] = reinterpret_cast<uintptr_t>(m_strMachine.GetString());
  if (!m_pfnDllRun) {
    ShowError("Error loading DllRun!");
    RAS1_EXIT(FALSE);
    return FALSE;
  }
  // A nonzero result is only FALSE, with no message; the block is already written even when DllRun
  // turns out to be missing.
  int rc = m_pfnDllRun(iniFile, m_strMachine, uninstall, 0);
  RAS1_LINE(RAS1_DETAIL, "DllRun(%s, uninstall %d) = %d", iniFile.GetString(), uninstall, rc);
  RAS1_EXIT(rc == 0);
  return rc == 0;
}
