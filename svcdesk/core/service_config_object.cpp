/*
 * Implements the base component's service operations and template helpers. Forwarding methods act
 * only when the object has a service and a handle; they apply to the main handle and then to every
 * sub-service, and otherwise answer FALSE, -1 or empty text. Start branches on Windows 9x: on NT
 * it passes startup parameters split at blanks, while on 9x it starts the processes itself and may
 * ask about background mode. Unconfigure stops the service, applies the overrides, runs the
 * registration library's uninstall from the template folder, then drops every handle.
 */
#include "svcdesk/core/service_config_object.h"

#include <vector>

#include "framework/app.h"
#include "framework/file.h"
#include "framework/resources.h"
#include "platform/file.h"
#include "platform/service.h"
#include "runtime/yrs/ras1.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/registration_library.h"
#include "svcdesk/core/svchandle/win95_service.h"

RAS1_UNIT("service_config_object");

constexpr UINT IDS_BACKGROUND_MODE = 32888;

// Registers the background-mode question under IDS_BACKGROUND_MODE, so that Start's AfxMessageBox
// can show it.
static const vx::ResourceRegistrar kComponentStrings(
    "svcdesk",
    {{IDS_BACKGROUND_MODE,
      "Do you want to run the agent in background mode?\n\nIn background mode the agent remains running\nacross "
      "users but no console is displayed.\n\nConsole mode is also available.\nIn console mode the agent cannot run "
      "across\nusers, but the console is displayed.\n\nPress Yes to start the agent in background mode.\n\nPress No "
      "to start the agent with a console."}});

const CRuntimeClass CServiceConfigObject::classCServiceConfigObject = {"CServiceConfigObject", nullptr,
                                                                       RUNTIME_CLASS(CObject)};
const CRuntimeClass* CServiceConfigObject::GetRuntimeClass() const { return &classCServiceConfigObject; }

CServiceConfigObject::CServiceConfigObject()
    : m_bHasService(FALSE), m_bDerivedFlag1(FALSE), m_pServiceHandle(nullptr), m_bNoConfigure(FALSE),
      m_bIsTemplate(FALSE), m_bIsInstance(FALSE), m_bHasStartupParms(FALSE), m_bWritesEnvFiles(FALSE),
      m_bDerivedFlag2(FALSE), m_bHasPromptsInfo(FALSE), m_bConfigureStartupParms(FALSE),
      m_dwStartType(SERVICE_AUTO_START), m_bSSFlag(FALSE), m_bSystemVarsChanged(FALSE) {}

// The object owns the given handle, and its description starts as the service's display name.
CServiceConfigObject::CServiceConfigObject(CServiceHandle* service) : CServiceConfigObject() {
  m_pServiceHandle = service;
  m_bHasService = service != nullptr;
  if (service) m_strDescription = service->GetDisplayName();
}

// Owns the main handle and each sub-service handle.
CServiceConfigObject::~CServiceConfigObject() {
  delete m_pServiceHandle;
  m_pServiceHandle = nullptr;
  ClearSubServices();
}

// "C:\Varnix\QMG\yoeqmg.ini" gives "C:\Varnix\QMG"; a path without a backslash gives empty text.
CString CServiceConfigObject::GetTemplateFolder() const {
  int at = m_strTemplatePath.ReverseFind('\\');
  return at < 0 ? CString() : m_strTemplatePath.Left(at);
}

CString CServiceConfigObject::GetEnvironmentKeyPath() const {
  CString key;
  key.Format("SOFTWARE\\Varnix\\%s\\%s\\%s\\Environment", m_strProductCode.GetString(), m_strVersion.GetString(),
             m_strTask.GetString());
  return key;
}

// --- instance template -----------------------------------------------------------------------

BOOL CServiceConfigObject::HasInstanceTemplate() {
  // A template never has an instance template itself.
  if (m_bIsTemplate) return FALSE;
  int slash = m_strTemplatePath.ReverseFind('\\');
  if (slash < 0) return FALSE;
  CString folder = m_strTemplatePath.Left(slash);
  CString name = m_strTemplatePath.Mid(slash + 1);
  // Up to the first underscore: "C:\X\yoeqmg_db1.ini" looks for "C:\X\yoeqmg.ini", and "a_b_c.ini"
  // looks for "a.ini".
  int underscore = name.Find('_');
  if (underscore < 0) return FALSE;
  CString parent = folder + "\\" + name.Left(underscore) + ".ini";
  CStdioFile file;
  if (!platform::FileExists(parent.str()) || !file.Open(parent, CFile::modeRead)) return FALSE;
  CString line;
  while (file.ReadString(line)) {
    line.Trim();
    // Either header counts, in any case, with surrounding blanks trimmed; a parent file without
    // one gives FALSE.
    if (line.CompareNoCase("[Template]") == 0 || line.CompareNoCase("[Instance]") == 0) return TRUE;
  }
  return FALSE;
}

// --- unconfiguration -------------------------------------------------------------------------

void CServiceConfigObject::Unconfigure() {
  RAS1_ENTRY("CServiceConfigObject::Unconfigure");
  RAS1_ENTER();
  if (!m_bHasService) {
    RAS1_EXIT_VOID();
    return;
  }
  // The guard restores the caller's folder on every return; meanwhile the template folder is
  // current, so the library's relative names ("ycq.ini", ..\install) resolve there.
  CCurrentDirectoryGuard back;
  CString folder = GetTemplateFolder();
  if (!folder.IsEmpty()) SetCurrentDirectoryPath(folder);
  Stop();
  ApplyOverrides();
  {
    CRegistrationLibrary lib;
    // A failed Load has already shown its message, and the handles are dropped anyway; the
    // uninstall result is only traced.
    if (lib.Load("", "ycq.ini", "", 1, 0, 0)) {
      BOOL ok = lib.RunWithParms(m_strTemplatePath);
      RAS1_LINE(RAS1_DETAIL, "uninstall run of %s: %d", m_strTemplatePath.GetString(), ok);
    }
  }
  delete m_pServiceHandle;
  m_pServiceHandle = nullptr;
  ClearSubServices();
  // After this, every forwarding method answers FALSE, -1 or empty text.
  m_bHasService = FALSE;
  RAS1_EXIT_VOID();
}

// --- forwarding --------------------------------------------------------------------------------

CString CServiceConfigObject::GetStateText() {
  return m_bHasService && m_pServiceHandle ? m_pServiceHandle->GetStateText() : CString();
}

CString CServiceConfigObject::GetStartTypeText() {
  return m_bHasService && m_pServiceHandle ? m_pServiceHandle->GetStartTypeText() : CString();
}

int CServiceConfigObject::GetStartType() {
  if (!m_bHasService || !m_pServiceHandle) return -1;
  DWORD type = 0;
  // -1 when the query fails as well as without a service.
  return m_pServiceHandle->GetStartType(type) ? int(type) : -1;
}

BOOL CServiceConfigObject::SetStartType(DWORD type) {
  if (!m_bHasService || !m_pServiceHandle) return FALSE;
  if (!m_pServiceHandle->SetStartType(type)) return FALSE;
  // Sub-service results are ignored; only the main handle's result counts.
  for (void* sub : m_subServices) static_cast<CServiceHandle*>(sub)->SetStartType(type);
  return TRUE;
}

BOOL CServiceConfigObject::SetServiceType(DWORD type) {
  if (!m_bHasService || IsWindows9x()) return FALSE;
  // On NT a handle of another kind fails the cast and gives FALSE.
  auto* nt = dynamic_cast<CNtServiceHandle*>(m_pServiceHandle);
  return nt ? nt->SetServiceType(type) : FALSE;
}

BOOL CServiceConfigObject::InteractsWithDesktop() {
  if (!m_bHasService || IsWindows9x()) return FALSE;
  auto* nt = dynamic_cast<CNtServiceHandle*>(m_pServiceHandle);
  DWORD type = 0;
  return nt && nt->GetServiceType(type) && (type & 0x100u) != 0;
}

BOOL CServiceConfigObject::IsRunning() {
  return m_bHasService && m_pServiceHandle ? m_pServiceHandle->IsStarted() : FALSE;
}

CString CServiceConfigObject::GetServiceName() {
  return m_bHasService && m_pServiceHandle ? m_pServiceHandle->GetServiceName() : CString();
}

BOOL CServiceConfigObject::Stop() {
  if (!m_bHasService || !m_pServiceHandle) return FALSE;
  BOOL ok = m_pServiceHandle->Stop();
  for (void* sub : m_subServices) static_cast<CServiceHandle*>(sub)->Stop();
  return ok;
}

BOOL CServiceConfigObject::GetLogOnAccount(CString& account) {
  if (!m_bHasService || !m_pServiceHandle) return FALSE;
  BOOL ok = FALSE;
  if (!IsWindows9x()) {
    if (auto* nt = dynamic_cast<CNtServiceHandle*>(m_pServiceHandle)) ok = nt->GetLogOnAccount(account);
  }
  // The local-account prefix is stripped even when the query failed: ".\svcuser" becomes
  // "svcuser".
  if (account.Left(2) == ".\\") account = account.Mid(2);
  return ok;
}

BOOL CServiceConfigObject::RefreshState() {
  if (!m_bHasService || !m_pServiceHandle) return FALSE;
  m_pServiceHandle->RefreshState();
  return TRUE;
}

void CServiceConfigObject::ClearSubServices() {
  for (void* sub : m_subServices) delete static_cast<CServiceHandle*>(sub);
  m_subServices.RemoveAll();
}

BOOL CServiceConfigObject::SetLogOnAccount(CString account, const CString& password) {
  if (!m_bHasService || !m_pServiceHandle) return FALSE;
  if (!account.IsEmpty() && account[0] != '.' && account.Find('\\', 1) < 0) {
    if (account[0] != '\\') account.Insert(0, '\\');
    account.Insert(0, '.');
  }
  if (IsWindows9x()) return FALSE;
  if (!m_pServiceHandle->SetLogOnAccount(account, password)) return FALSE;
  for (void* sub : m_subServices) static_cast<CServiceHandle*>(sub)->SetLogOnAccount(account, password);
  return TRUE;
}

// --- start -----------------------------------------------------------------------------------

namespace {

// Splits at spaces only, and runs of spaces collapse: " -a  -b " gives {"-a", "-b"}, while tabs
// stay inside words.
std::vector<CString> SplitAtBlanks(const CString& text) {
  std::vector<CString> words;
  const std::string& s = text.str();
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && s[i] == ' ') ++i;
    size_t start = i;
    while (i < s.size() && s[i] != ' ') ++i;
    if (i > start) words.emplace_back(s.substr(start, i - start));
  }
  return words;
}

}  // namespace

BOOL CServiceConfigObject::Start(BOOL wait) {
  RAS1_ENTRY("CServiceConfigObject::Start");
  RAS1_ENTER();
  if (!m_bHasService || !m_pServiceHandle) {
    RAS1_EXIT(FALSE);
    return FALSE;
  }
  CString started = LoadServiceString(IDS_SVC_STARTED);
  if (!IsWindows9x()) {
    auto* nt = dynamic_cast<CNtServiceHandle*>(m_pServiceHandle);
    if (!nt) {
      RAS1_EXIT(FALSE);
      return FALSE;
    }
    std::vector<CString> words;
    if (m_bHasStartupParms && !m_strStartupParms.IsEmpty()) words = SplitAtBlanks(m_strStartupParms);
    std::vector<const char*> argv;
    // argv points into words, which stays in scope through the start call.
    for (const CString& w : words) argv.push_back(w.GetString());
    // wait chooses StartAndWait; sub-services always start without waiting and without arguments,
    // their results are ignored, and the state text changes only when the main start succeeded.
    BOOL ok = wait ? nt->StartAndWait(DWORD(argv.size()), argv.data()) : nt->StartNoWait(DWORD(argv.size()), argv.data());
    for (void* sub : m_subServices) {
      if (auto* subNt = dynamic_cast<CNtServiceHandle*>(static_cast<CServiceHandle*>(sub))) subNt->StartNoWait(0, nullptr);
    }
    if (ok) m_pServiceHandle->SetStateText(started);
    RAS1_EXIT(ok);
    return ok;
  }

  auto* w95 = dynamic_cast<CWin95ServiceHandle*>(m_pServiceHandle);
  if (!w95) {
    RAS1_EXIT(FALSE);
    return FALSE;
  }
  BOOL background = TRUE;
  CString starter = w95->GetStarterCommandLine();
  starter.MakeUpper();
  // Background is the default: only a starter command line that holds -NOAUTO, in any case, asks,
  // and No starts the agent with a console.
  if (starter.Find("-NOAUTO") >= 0) background = AfxMessageBox(IDS_BACKGROUND_MODE, MB_YESNO | MB_ICONQUESTION) == IDYES;
  DWORD pid = StartWin95ServiceProcess(w95->GetProgramCommandLine(), "n", !background);
  if (pid == kNoProcess) {
    RAS1_EXIT(FALSE);
    return FALSE;
  }
  w95->SetProcessId(pid);
  w95->SetStateText(started);
  // Only background processes are registered; sub-services always start without a console and are
  // registered, and any sub-service that fails to start is skipped.
  if (background) RegisterAsServiceProcess(pid);
  for (void* sub : m_subServices) {
    auto* s = dynamic_cast<CWin95ServiceHandle*>(static_cast<CServiceHandle*>(sub));
    if (!s) continue;
    DWORD subPid = StartWin95ServiceProcess(s->GetProgramCommandLine(), "n", FALSE);
    if (subPid == kNoProcess) continue;
    s->SetProcessId(subPid);
    s->SetStateText(started);
    RegisterAsServiceProcess(subPid);
  }
  RAS1_EXIT(TRUE);
  return TRUE;
}
