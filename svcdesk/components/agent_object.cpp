// The agent's load, file paths, configuration run and the factory's constructor.
#include "svcdesk/components/agent_object.h"

#include <vector>

#include "framework/file.h"
#include "framework/ui_backend.h"
#include "platform/file.h"
#include "platform/registry.h"
#include "platform/strings.h"
#include "platform/volume.h"
#include "runtime/yrs/ras1.h"
#include "svcdesk/components/dialogs/database_login_dialog.h"
#include "svcdesk/core/app/batch_log.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/component_list.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/prompts/post_launch_runner.h"
#include "svcdesk/core/prompts/prompts_engine.h"
#include "svcdesk/core/registration_library.h"
#include "svcdesk/core/service_dialogs/service_dialogs.h"

// Trace unit for the RAS1_ENTRY, RAS1_ENTER and RAS1_EXIT records written by Configure.
RAS1_UNIT("agent_object");

namespace {

// A relative name, so it resolves against the current folder. Configure makes that the template
// folder before WriteInstallInfo recreates the file and ForgetSecretAnswers trims it.
constexpr const char* kInstallInfoFile = "ycq.ini";
// Step 16 looks this key up in the environment file first and only then among the registry
// Environment values.
constexpr const char* kHistoryDirName = "VXAGF_HIST_DIR";
// Read from the agent-defaults key of the portal agent, so its port before the prompts can be
// compared with the one answered.
constexpr const char* kAgentPortName = "OSAGENT_PORT";
// The %s takes the version without its first three characters, as RunDatabaseLogin also passes it,
// e.g. "Ver350" gives "350".
constexpr const char* kDbLoginKeyFormat = "SOFTWARE\\Varnix\\YWP\\Ver%s\\Primary\\Environment";
// The Win32 values SERVICE_WIN32_OWN_PROCESS (0x10) and SERVICE_INTERACTIVE_PROCESS (0x100)
// combined; step 17 sets it again on a service that interacted with the desktop before the run.
constexpr DWORD kServiceTypeInteractive = 0x110;

// Registers the texts of the three ids under "svcdesk", so that the LoadString calls in
// ReportDependencies find them once that resource module is set.
const vx::ResourceRegistrar kStrings(
    "svcdesk",
    {{IDS_DEPENDENCIES_MISSING,
      "The service executable contains the following dependencies which could not be found:\n\n"},
     {IDS_CONFIGURE_ANYWAY, "Do you wish to configure the service anyway?"},
     {IDS_SERVICE_EXE_NOT_FOUND, "Service executable not found. Cannot configure service."}},
    {});

// Case-insensitive, so a product code read as "ykt" still matches kProductPortalAgent.
BOOL SameCode(const CString& a, const char* b) { return a.CompareNoCase(b) == 0; }

// The buffers the values are read into: a longer value reads as empty.
constexpr DWORD kEnvValueBufferSize = 520;
// Sizes in bytes. A 600-character value exceeds both sizes, so ReadRegistryString returns "" for
// it.
constexpr DWORD kAgentDefaultBufferSize = 260;

// A value of a key under HKEY_LOCAL_MACHINE, of any type; "" when the key or the value is
// missing or the value does not fit.
CString ReadRegistryString(const CString& keyPath, const CString& name, DWORD bufferSize) {
  // A missing key returns at once, without anything to close.
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return CString();
  // The one extra zero byte keeps a value that fills all bufferSize bytes terminated when it is
  // turned into a CString.
  std::vector<char> buffer(bufferSize + 1, '\0');
  // Only bufferSize bytes are offered, so a longer value makes RegQueryValueEx fail and the
  // function return "" rather than a cut value.
  DWORD size = bufferSize;
  DWORD type = 0;
  LONG rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &size);
  // The key is closed before the result is built; the text lives in the local buffer.
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? CString(buffer.data()) : CString();
}

// The prompts engine keeps the answer of the last prompt it handled.
class CAnsweringPromptsEngine : public CPromptsEngine {
 public:
  // Configure reads this after RunPrompts to compare the answer with the port remembered before
  // the prompts.
  const CString& LastAnswer() const { return m_strAnswer; }
};

}  // namespace

// Kept outside the anonymous namespace so that the extern declaration in the header refers to this
// array.
const char* const kConnectionValueNames[7] = {"YNW_PORTS",       "VX_HSVLIST",    "YNWFC_ALIAS", "YNWFC_MODE",
                                              "VXAGF_CELL_NAME", "YNW_PARTITION", "YTP_WAPPC32"};

// Chains to CServiceConfigObject's runtime class; GetRuntimeClass returns this record for each
// CAgentObject.
const CRuntimeClass CAgentObject::classCAgentObject = {"CAgentObject", nullptr,
                                                       RUNTIME_CLASS(CServiceConfigObject)};
const CRuntimeClass* CAgentObject::GetRuntimeClass() const { return &classCAgentObject; }


// Load is called with its class named, so this class's version runs. Its result is dropped, which
// keeps an object whose template cannot be read.
CAgentObject::CAgentObject(const CString& templatePath)
    : m_bUsesJava(FALSE), m_bStandAloneOnly(FALSE), m_nPreviousAgentPort(0) {
  m_strTemplatePath = templatePath;
  CAgentObject::Load();
  ReadCompareSystemVars();
}

// Neither template path nor Load here; the paths and flags stay empty until something loads the
// object.
CAgentObject::CAgentObject(CServiceHandle* service)
    : CServiceConfigObject(service), m_bUsesJava(FALSE), m_bStandAloneOnly(FALSE), m_nPreviousAgentPort(0) {}

CAgentObject::~CAgentObject() = default;

// --- load and paths --------------------------------------------------------------------------

BOOL CAgentObject::Load() {
  // The base load runs first because the fixup, BuildFilePaths and the environment read below use
  // the product code, task, environment name and service state kept in base fields.
  BOOL ok = CServiceConfigObject::Load();
  // The fixup rewrites the template file in place before the file is opened below, so the Java and
  // standalone scans see the fixed text.
  if (NeedsProtocolFixup(m_strTemplatePath)) FixupProtocolPlaceholder(m_strTemplatePath);
  BuildFilePaths();
  // Only an agent that has a service reads its environment here.
  if (m_bHasService) ReadEnvironment();
  CStdioFile file;
  // An unreadable template leaves both flags as they were.
  if (file.Open(m_strTemplatePath, CFile::modeRead)) {
    ReadJavaFileSections(file);
    // ReadJavaFileSections has read the file onward; the rewind lets the scan for the standalone
    // header see every line.
    file.SeekToBegin();
    CString line;
    // The whole line is compared without trimming: "[standalone only]" sets the flag, while the
    // header with a leading blank does not.
    while (file.ReadString(line))
      if (line.CompareNoCase("[StandAlone Only]") == 0) m_bStandAloneOnly = TRUE;
    file.Close();
  }
  return ok;
}

// The answer is stored in m_bDerivedFlag2 as well as returned. BuildFilePaths calls this only when
// the file name contains the task, so only then is the field refreshed.
BOOL CAgentObject::IsDatabaseAgentProduct() {
  m_bDerivedFlag2 = SameCode(m_strProductCode, "YBH") || SameCode(m_strProductCode, "YBJ") ||
                    SameCode(m_strProductCode, "YBK") || SameCode(m_strProductCode, "YBM");
  return m_bDerivedFlag2;
}

BOOL CAgentObject::BuildFilePaths() {
  CString folder = GetTemplateFolder();
  // Without a backslash ReverseFind gives -1, and Mid(0) keeps the whole path as the file name.
  int slash = m_strTemplatePath.ReverseFind('\\');
  CString file = m_strTemplatePath.Mid(slash + 1);
  m_strGlobalSiteFilePath = folder + "\\glb_" + m_strProductCode;
  // A named environment file replaces the default name of product plus "ENV", e.g. "YOE" gives
  // "YOEENV".
  m_strEnvFilePath = folder + "\\" + (m_strEnvName.IsEmpty() ? m_strProductCode + "ENV" : m_strEnvName);
  CString upperFile = file, upperTask = m_strTask;
  upperFile.MakeUpper();
  upperTask.MakeUpper();
  // A case-insensitive substring test. "yoe_two.ini" with task "two" gives glb_YOE_two.txt and
  // YOEENV_two; "yoe.ini" with task "Primary" keeps glb_YOE.txt. A database product such as YBH
  // never gets the suffix.
  if (upperFile.Find(upperTask) >= 0 && !IsDatabaseAgentProduct()) {
    m_strGlobalSiteFilePath += "_" + m_strTask;
    // A "Primary" task named in the file suffixes only the global-site file: "yoe_primary.ini"
    // gives glb_YOE_Primary.txt but keeps YOEENV.
    if (upperTask != "PRIMARY") m_strEnvFilePath += "_" + m_strTask;
  }
  // Only the global-site path gets an extension; the environment file name stays as built.
  m_strGlobalSiteFilePath += ".txt";
  return TRUE;
}

CString CAgentObject::GetLevelFilePath() {
  CString folder = GetTemplateFolder();
  // The portal agent and the portal server share one level file. Other products prefix the product
  // code, e.g. "YOE" gives YOEwiqmg.lvl.
  CString candidate = SameCode(m_strProductCode, kProductPortalAgent) || SameCode(m_strProductCode, kProductPortalServer)
                          ? folder + "\\yhvwizpn.lvl"
                          : folder + "\\" + m_strProductCode + "wiqmg.lvl";
  // Existence is checked on every call, so a level file created after the load is found by the
  // next call.
  return platform::FileExists(candidate.str()) ? candidate : CString();
}

CString CAgentObject::GetRegistryEnvValue(const CString& name) {
  // Values longer than 520 bytes read as "", like missing ones.
  return ReadRegistryString(GetEnvironmentKeyPath(), name, kEnvValueBufferSize);
}

// --- configuration ---------------------------------------------------------------------------

BOOL CAgentObject::WriteInstallInfo(const CConnectionSettings& settings) {
  CStdioFile file;
  // modeCreate truncates an existing ycq.ini, so earlier lines such as "OLD=1" do not survive.
  if (!file.Open(kInstallInfoFile, CFile::modeCreate | CFile::modeWrite)) return FALSE;
  // No short names here: the folder is written as it is, which still names it.
  CString folder = GetTemplateFolder();
  std::string shortForm = platform::ShortPathName(folder.str());
  CString p = shortForm.empty() ? folder : CString(shortForm);
  // The parent drops the last component: "C:\Long Folder Name\agents" gives "C:\Long Folder Name".
  // A folder without a backslash is its own parent.
  int slash = p.ReverseFind('\\');
  CString parent = slash < 0 ? p : p.Left(slash);
  file.WriteString("[InstallInfo]\n");
  file.WriteString("BINPATH=" + p + "\n");
  file.WriteString("DLLPATH=" + p + "\n");
  file.WriteString("ETCPATH=" + p + "\n");
  file.WriteString("LOGPATH=" + p + "\\logs\n");
  file.WriteString("YCQPATH=" + parent + "\n");
  // Only the portal server gets a data-source line, taken from the settings record.
  if (SameCode(m_strProductCode, kProductPortalServer))
    file.WriteString("ODBCDSName=" + settings.GetField(CConnectionSettings::OdbcDatasourceName) + "\n");
  file.WriteString("TYPE=AGENT\n");
  file.Close();
  return TRUE;
}

void CAgentObject::RunCopyFileSection() {
  CStdioFile file;
  if (!file.Open(m_strTemplatePath, CFile::modeRead)) return;
  CString line;
  while (file.ReadString(line)) {
    // Any line containing the header opens a section, not only an exact match.
    if (line.Find("[CopyFile]") < 0) continue;
    while (file.ReadString(line)) {
      line.Trim();
      // The inner loop has already read the header that ends the section. If that header is
      // another [CopyFile], the outer loop never sees it and that section is not run.
      if (!line.IsEmpty() && line[0] == '[') break;
      if (line.IsEmpty() || line[0] == ';') continue;
      // The first blank splits source from target; a line without one, like "nofile", is skipped.
      int blank = line.Find(' ');
      if (blank < 0) continue;
      CString source = line.Left(blank), target = line.Mid(blank + 1);
      target.Trim();
      // Relative names resolve against the current folder. The test expects an existing target to
      // be replaced.
      platform::CopyFile(source.str(), target.str(), false);
    }
  }
}

CString CAgentObject::GetAgentDefault(const CString& name) {
  // The key is the defaults prefix plus the product code; values over 260 bytes read as "".
  return ReadRegistryString(CString(kAgentDefaultsKeyPrefix) + m_strProductCode, name, kAgentDefaultBufferSize);
}

BOOL CAgentObject::RunDatabaseLogin(const CString& folder) {
  // The dialog gets the version without its first three characters.
  CDatabaseLoginDialog dlg(folder, m_strVersion.Mid(3), AfxGetMainWnd());
  // On cancel the fields keep their earlier values and Configure stops before any file is written.
  if (dlg.DoModal() != IDOK) return FALSE;
  m_strScrambledDbUser = dlg.m_strScrambledUserId;
  m_strScrambledDbPassword = dlg.m_strScrambledPassword;
  return TRUE;
}

BOOL CAgentObject::WriteDatabaseLogin() {
  CString keyPath;
  keyPath.Format(kDbLoginKeyFormat, m_strVersion.Mid(3).GetString());
  HKEY key = nullptr;
  DWORD disposition = 0;
  // RegCreateKeyEx also opens an existing key, so a second run overwrites both values.
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, keyPath, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key,
                     &disposition) != ERROR_SUCCESS)
    return FALSE;
  // The length includes the terminating zero, as REG_SZ data needs.
  BOOL ok = RegSetValueEx(key, "ODBCUSERID", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_strScrambledDbUser.GetString()),
                          DWORD(m_strScrambledDbUser.GetLength() + 1)) == ERROR_SUCCESS;
  // The password is written even if the user id failed; the earlier result is combined after the
  // call, so the && cannot skip the write.
  ok = RegSetValueEx(key, "ODBCPASSWORD", 0, REG_SZ, reinterpret_cast<const BYTE*>(m_strScrambledDbPassword.GetString()),
                     DWORD(m_strScrambledDbPassword.GetLength() + 1)) == ERROR_SUCCESS &&
       ok;
  RegCloseKey(key);
  return ok;
}

BOOL CAgentObject::Configure(CConnectionSettings& settings, BOOL, BOOL, BOOL) {
  RAS1_ENTRY("CAgentObject::Configure");
  RAS1_ENTER();
  // Step 1-2.
  CString folder = GetTemplateFolder();
  // Passed to WriteEnvironmentFiles in step 13.
  const CString prefix = "*";
  // "Y" matches in any case. A server-mode run ignores the standalone field, but a template marked
  // standalone-only always sets the flag.
  m_bNoConfigure = (settings.GetField(CConnectionSettings::Standalone).CompareNoCase("Y") == 0 && !g_bServerMode) ||
                   IsStandAloneOnly();
  // Step 3: the warehouse proxy's database login, the portal agent's remembered port.
  const BOOL warehouseLogin = SameCode(m_strProductCode, kProductWarehouseProxy) &&
                              LeadingNumber(m_strVersion.Mid(3)) >= kWarehouseLoginVersion && !IsBatchMode();
  if (warehouseLogin) {
    if (!RunDatabaseLogin(folder)) {
      RAS1_EXIT(0);
      return FALSE;
    }
  } else if (SameCode(m_strProductCode, kProductPortalAgent)) {
    m_nPreviousAgentPort = int32_t(LeadingNumber(GetAgentDefault(kAgentPortName)));
  }
  // Step 4: the service's state before the run.
  DWORD savedStartType = m_dwStartType;
  BOOL interactive = FALSE;
  if (m_bHasService) {
    int type = GetStartType();
    if (type >= 0) savedStartType = DWORD(type);
    interactive = InteractsWithDesktop();
    // The service is stopped before its files and registry values are rewritten below.
    if (IsRunning()) Stop();
  }
  // Step 5: from here on relative names are names in the template folder.
  CCurrentDirectoryGuard back;
  // An empty folder keeps the current folder.
  if (!folder.IsEmpty()) SetCurrentDirectoryPath(folder);

  BOOL result = FALSE;
  // Each return inside the lambda skips the remaining steps with result still FALSE, but steps 17
  // to 21 after it run in every case.
  [&] {
    if (!WriteInstallInfo(settings)) return;  // step 6
    RunCopyFileSection();                      // step 7
    CAnsweringPromptsEngine engine;            // step 8
    if (!engine.RunPrompts(m_strProductCode, m_strTemplatePath, m_strDescription, m_strEnvFilePath, TRUE)) return;
    // Step 9.
    if (SameCode(m_strProductCode, kProductPortalAgent) && LeadingNumber(engine.LastAnswer()) != m_nPreviousAgentPort)
      AfxMessageBox(kPortReminderText, MB_OK | MB_ICONINFORMATION);
    // Step 10: a failed write of the working copy fails the run as well.
    BOOL settingsOk;
    if (!m_bNoConfigure) {
      // All three writes run before their results are combined, so a failed environment write does
      // not skip the standalone writes.
      BOOL envOk = WriteEnvFromSettings(kWorkCopyName, settings);
      BOOL copyOk = WriteStandaloneSettings(kWorkCopyName, settings);
      settingsOk = WriteStandaloneSettings(m_strTemplatePath, settings) && envOk && copyOk;
    } else {
      // The template write's result is not used; the outcome comes from moving the overrides
      // alone.
      WriteStandaloneSettings(m_strTemplatePath, settings);
      settingsOk = MoveOverridesToLocalSettings(kWorkCopyName);
    }
    if (!settingsOk) return;
    // Step 11.
    DeleteConnectionRegistryValues();
    ClearSubServices();
    // From here the object holds no service handle; an early return below leaves it that way for
    // step 17.
    delete m_pServiceHandle;
    m_pServiceHandle = nullptr;
    // Step 12.
    CRegistrationLibrary lib;
    // When the library cannot be loaded, e.g. no registration library is configured, the run ends
    // here and Configure returns FALSE.
    if (!lib.Load("", kVariableFileName, "", 1, 0, 0) || !lib.Run(kWorkCopyName)) return;
    // Step 13.
    if (m_bWritesEnvFiles) {
      WriteEnvironmentFiles(prefix);
      // The login is written only in runs that asked for it in step 3, and only when environment
      // files are written.
      if (warehouseLogin && !WriteDatabaseLogin()) return;
    }
    // Step 14.
    CPostLaunchRunner runner;
    runner.RunPostLaunch(m_strProductCode, kWorkCopyName, m_strDescription);
    // Step 15.
    if (m_bConfigureStartupParms && (!IsBatchMode() || !g_bReconfiguring)) {
      CStartupParmsDialog dlg(m_strDescription, AfxGetMainWnd());
      dlg.m_strParms = GetStartupParms();
      if (dlg.DoModal() == IDOK) SetStartupParms(dlg.m_strParms);
    }
    // Step 16.
    if (HasInstanceTemplate()) {
      CString dir = GetEnvFileValue(kHistoryDirName);
      if (dir.IsEmpty()) dir = GetRegistryEnvValue(kHistoryDirName);
      if (!dir.IsEmpty()) MakeDirectoryPath(dir);
    }
    // The reload rebuilds the paths and flags from the template and environment the run has
    // changed.
    Load();
    result = TRUE;
  }();

  // Step 17: a handle dropped in step 11 and not rebuilt leaves both calls without effect.
  SetStartType(savedStartType);
  if (interactive) SetServiceType(kServiceTypeInteractive);
  // A refused or unexaminable program turns even a completed run into FALSE.
  if (!ReportDependencies()) result = FALSE;  // step 18
  // The work copy is deleted whatever the outcome, once the steps that read it are done.
  platform::DeleteFile(kWorkCopyName);        // step 19
  ForgetSecretAnswers();                // the run is over, whatever its outcome
  // When prompt information exists, the outcome is RunPromptFiles' result, whatever the earlier
  // steps returned.
  if (m_bHasPromptsInfo) result = RunPromptFiles();  // step 20
  CompareSystemVars();                                // step 21
  RAS1_EXIT(result);
  return result;  // step 22: the guard restores the folder
}

// Tells what the service program lacks. FALSE when the service was unconfigured for it: the
// user chose not to keep it, or its program cannot be examined at all.
BOOL CAgentObject::ReportDependencies() {
  CString report;
  // Zero means nothing is missing. A negative count leads to the dependency question; a positive
  // one to the executable-not-found box.
  int missing = ReportMissingDependencies(report);
  if (missing == 0 || IsInactive()) return TRUE;
  // Task-modal boxes with the description as caption, answerable by the text's string id.
  auto ask = [&](UINT stringId, const CString& text, UINT type) {
    vx::ui::MessageBoxRequest req;
    req.stringId = stringId;
    req.text = text;
    req.caption = m_strDescription;
    req.type = type | MB_ICONEXCLAMATION | MB_TASKMODAL;
    return vx::ui::ShowMessageBox(req);
  };
  if (missing < 0) {
    BOOL keep = TRUE;
    if (!IsBatchMode()) {
      CString text, question;
      text.LoadString(IDS_DEPENDENCIES_MISSING);
      question.LoadString(IDS_CONFIGURE_ANYWAY);
      // Only an explicit No unconfigures; a batch run keeps the service without asking.
      keep = ask(IDS_DEPENDENCIES_MISSING, text + report + question, MB_YESNO) != IDNO;
    }
    // The log line is written whether or not the user keeps the service.
    WriteLogLine("Unable to configure " + m_strDescription +
                 "\nThe service executable contains the following dependencies which could not be found:\n" + report);
    if (!keep) Unconfigure();
    return keep;
  }
  CString text;
  text.LoadString(IDS_SERVICE_EXE_NOT_FOUND);
  ask(IDS_SERVICE_EXE_NOT_FOUND, text, MB_OK);
  // This path always unconfigures and returns FALSE, in batch runs as well.
  Unconfigure();
  return FALSE;
}

// --- the factory's constructor ---------------------------------------------------------------

namespace {

// The component kind is not used; every call builds an agent.
CServiceConfigObject* AgentCreator(ComponentKind, const CString& templatePath, CServiceHandle* service) {
  return CreateAgentObject(templatePath, service);
}

}  // namespace

CServiceConfigObject* CreateAgentObject(const CString& templatePath, CServiceHandle* service) {
  // A service handle wins: the template path is then ignored.
  if (service) return new CAgentObject(service);
  return new CAgentObject(templatePath);
}

// Every creation for ComponentKind::Agent now goes through AgentCreator.
void InstallAgentComponentCreator() { SetComponentCreator(ComponentKind::Agent, &AgentCreator); }

// The answers of secret prompts (a prompt text naming a password) are variables of one
// registration run only: once it is over they leave ycq.ini.
void CAgentObject::ForgetSecretAnswers() {
  std::vector<std::string> tmpl;
  if (platform::ReadTextLines(m_strTemplatePath.str(), tmpl) != ERROR_SUCCESS) return;
  std::vector<std::string> secretNames;
  // Pairs each line with the next. A prompt line containing "PASSWORD" followed by "DB_PW=@REPLY@"
  // (any case) gives the name "DB_PW", trimmed and upper-cased.
  for (size_t i = 0; i + 1 < tmpl.size(); ++i) {
    if (platform::ToUpper(tmpl[i]).find("PASSWORD") == std::string::npos) continue;
    const std::string& reply = tmpl[i + 1];
    size_t eq = reply.find('=');
    if (eq == std::string::npos || platform::ToUpper(reply).find("@REPLY@") == std::string::npos) continue;
    secretNames.push_back(platform::ToUpper(platform::TrimBlanks(std::string_view(reply).substr(0, eq))));
  }
  if (secretNames.empty()) return;
  std::vector<std::string> lines;
  // Relative, so this is ycq.ini in the folder Configure's guard still holds at this point.
  if (platform::ReadTextLines(kInstallInfoFile, lines) != ERROR_SUCCESS) return;
  std::vector<std::string> kept;
  for (const std::string& line : lines) {
    size_t eq = line.find('=');
    // A line without "=" gets an empty name and is always kept; names compare trimmed and
    // upper-cased, so " db_pw =x" is removed.
    std::string name = eq == std::string::npos ? std::string() : platform::ToUpper(platform::TrimBlanks(std::string_view(line).substr(0, eq)));
    bool secret = false;
    for (const std::string& s : secretNames) secret = secret || (!name.empty() && name == s);
    if (!secret) kept.push_back(line);
  }
  // The file is rewritten only when a line was dropped.
  if (kept.size() != lines.size()) platform::RewriteTextFile(kInstallInfoFile, kept);
}
