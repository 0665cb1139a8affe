// Writing the management server's configuration all the way to a re-registered server,
// and removing its registration.
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/service.h"
#include "runtime/yrs/ras1.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/registration_library.h"
#include "svcdesk/servers/hsv_config_dialog.h"
#include "svcdesk/servers/hsv_object.h"

RAS1_UNIT("hsv_registration");

namespace {

// The registration run's arguments: folder, variable file, machine, block words 3, 5, 6.
constexpr const char* kRunFolder = "HSV";
constexpr const char* kRunVariableFile = "YCQ.INI";
constexpr DWORD kRunWord3 = 1, kRunWord5 = 0, kRunWord6 = 0;

// The values the configured product file puts into the server's Environment key.
const char* const kGeneratedValues[] = {"YNW_PORTS",         "YNWFC_ALIAS",   "YNWFC_MODE",
                                        "YNWFC_TPNAME",      "YNW_FAMILIES",  "YNW_PARTITIONFILE",
                                        "YNW_PARTITION",     "HSV_VALIDATE",  "YJP_DIRECTORY"};

constexpr DWORD kInteractiveOwnProcess = SERVICE_WIN32_OWN_PROCESS | SERVICE_INTERACTIVE_PROCESS;

}  // namespace

// For folder "C:\h" this gives BINPATH=C:\h and LOGPATH=C:\h\logs; only the exact Type "REMOTE"
// gives HUB=*REMOTE. The file goes to the current directory.
BOOL CHSVObject::WriteInstallInfo(CHsvSettings* settings) {
  if (!settings) return FALSE;
  CString folder = GetTemplateFolder();
  std::vector<std::string> lines = {
      "[InstallInfo]",
      "BINPATH=" + folder.str(),
      "DLLPATH=" + folder.str(),
      "TABLESPATH=" + folder.str(),
      "LOGPATH=" + folder.str() + "\\logs",
      "TYPE=SERVER",
      "NODEID=" + settings->GetField(CHsvSettings::HsvName).str(),
      settings->GetField(CHsvSettings::Type) == "REMOTE" ? "HUB=*REMOTE" : "HUB=*LOCAL",
  };
  return platform::RewriteTextFile(kHsvInstallInfoName, lines) == ERROR_SUCCESS;
}

// Remembers the start type and desktop setting, and stops a running server. It writes ycq.ini and
// the three files, binds the library, removes the old registration, runs the registration and
// reloads. TRUE needs both the run and the reload to succeed. The old start and service types are
// put back afterwards, even on failure.
BOOL CHSVObject::WriteConfiguration(CHsvSettings* settings) {
  RAS1_ENTRY("CHSVObject::WriteConfiguration");
  RAS1_ENTER();
  CCurrentDirectoryGuard back;
  CString folder = GetTemplateFolder();
  SetCurrentDirectoryPath(folder);

  BOOL hadService = m_bHasService;
  int startType = -1;
  BOOL desktop = FALSE;
  if (hadService) {
    startType = GetStartType();
    desktop = InteractsWithDesktop();
    if (IsRunning()) Stop();
  }

  BOOL result = FALSE;
  if (WriteInstallInfo(settings) && WriteEnvFile(folder, kHsvProductFileName, settings)) {
    // The library is bound before the old registration goes, so that a missing library
    // leaves the server registered as it was.
    CRegistrationLibrary lib;
    if (lib.Load(kRunFolder, kRunVariableFile, "", kRunWord3, kRunWord5, kRunWord6)) {
      // Resets the folder as current directory so the run resolves the product file name there.
      SetCurrentDirectoryPath(folder);
      if (m_bHasService) Unconfigure();
      if (lib.Run(kHsvProductFileName)) result = Load();
      RAS1_LINE(RAS1_DETAIL, "registration run of %s: %d", kHsvProductFileName, result);
    }
  }

  if (hadService) {
    // A negative start type means none was recorded, so it is not set back.
    if (startType >= 0) SetStartType(DWORD(startType));
    if (desktop) SetServiceType(kInteractiveOwnProcess);
  }
  RAS1_EXIT(result);
  return result;
}

// Stops the server, deletes the generated Environment values, applies overrides and runs the
// library with the template path. Only then does it drop the service handle and sub-services and
// mark the object as unregistered.
void CHSVObject::Unconfigure() {
  RAS1_ENTRY("CHSVObject::Unconfigure");
  RAS1_ENTER();
  CCurrentDirectoryGuard back;
  SetCurrentDirectoryPath(GetTemplateFolder());
  Stop();
  for (const char* name : kGeneratedValues) DeleteEnvironmentValue(name);
  ApplyOverrides();
  {
    CRegistrationLibrary lib;
    if (lib.Load(kRunFolder, kRunVariableFile, "", kRunWord3, kRunWord5, kRunWord6)) {
      SetCurrentDirectoryPath(GetTemplateFolder());
      lib.RunWithParms(m_strTemplatePath);
    }
  }
  delete m_pServiceHandle;
  m_pServiceHandle = nullptr;
  ClearSubServices();
  m_bHasService = FALSE;
  RAS1_EXIT_VOID();
}

INT_PTR CHSVObject::RunConfigurationDialog(CHsvSettings* settings) {
  // A null record opens no dialog and counts as cancelled.
  if (!settings) return IDCANCEL;
  CHsvConfigDialog dlg(*settings, this);
  return dlg.DoModal();
}
