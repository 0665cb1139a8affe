// The component object of one installed monitoring agent (or agent instance): where it
// keeps its environment, global-site and build-level files, the whole configuration run
// (ycq.ini, file copies, prompts, connection settings, registration run, environment
// files, post-launch programs, start-up parameters, history folder), the translation
// between a connection settings record and the agent's environment, and its instances.
//
//   InstallAgentComponentCreator();                 // once: the factory builds agents
//   CAgentObject agent("C:\\Varnix\\QMG\\yoeqmg.ini");
//   CConnectionSettings s;
//   agent.ReadEnvIntoSettings(s);                   // what the agent has now
//   if (!agent.Configure(s, FALSE, FALSE, FALSE)) ...   // the current folder is restored
//
// Every work file (ycq.ini, temp.ini, stemp.ini, sfixup.ini, tmpag, testfile.txt,
// glb_site.txt) lives in the template folder; the operations that write them make it the
// current folder or are called by one that did.
#pragma once

#include "svcdesk/components/connection_settings.h"
#include "svcdesk/core/prompts/config_prompt_dialog.h"  // LeadingNumber
#include "svcdesk/core/service_config_object.h"

// The product codes the agent treats apart.
constexpr const char* kProductWarehouseProxy = "YWP";
constexpr const char* kProductPortalAgent = "YKT";
constexpr const char* kProductPortalServer = "YPL";
constexpr const char* kProductUniversalAgent = "YUQ";
constexpr const char* kProductUnixLogAgent = "YUX";
constexpr const char* kProductAppServerAgent = "YJA";
constexpr const char* kProductPartitionFile = "YXE";
// The warehouse proxy asks for its database login from this version on.
constexpr int kWarehouseLoginVersion = 350;
// The application-server agent writes its XML file at this release.
constexpr int kAppServerXmlRelease = 120;
// Template title when the [Template] section names no maximum.
constexpr int kDefaultMaxInstanceName = 20;

// Messages of the configuration run.
constexpr UINT IDS_DEPENDENCIES_MISSING = 32935;
constexpr UINT IDS_CONFIGURE_ANYWAY = 32936;
constexpr UINT IDS_SERVICE_EXE_NOT_FOUND = 32937;
constexpr const char* kPortReminderText =
    "Reminder: Reconfigure the related VarnixNet Portal GUIs (Desktop and/or Browser) to use the new port number.";

// The connection values a configuration leaves in the registry Environment key.
extern const char* const kConnectionValueNames[7];

class CAgentObject : public CServiceConfigObject {
 public:
  static const CRuntimeClass classCAgentObject;
  const CRuntimeClass* GetRuntimeClass() const override;

  // Loads the template at once; a failed load leaves the object usable (and listed).
  explicit CAgentObject(const CString& templatePath);
  // An agent known only as a registered service: owns the handle, no template.
  explicit CAgentObject(CServiceHandle* service);
  ~CAgentObject() override;

  // --- overrides of the base row ---
  BOOL Load() override;
  CString GetLevelFilePath() override;
  void WriteSettingsReport(const CString& reportPath) override;
  void Unconfigure() override;
  BOOL IsJavaComponent() override { return m_bUsesJava; }
  BOOL IsStandAloneOnly() override { return m_bStandAloneOnly; }
  void ReadEnvironment() override;
  BOOL IsAgentObject() override { return TRUE; }
  // The configuration run; the three flags are the caller's and are not read.
  BOOL Configure(CConnectionSettings& settings, BOOL, BOOL, BOOL) override;
  BOOL ReadEnvIntoSettings(CConnectionSettings& settings) override;

  // --- the agent's own virtual operations ---
  virtual BOOL ReadJavaFileSections(CStdioFile& file);
  void RunJavaSwitch() override;

  // --- load and paths ---
  BOOL IsDatabaseAgentProduct();
  BOOL BuildFilePaths();
  CString GetGlobalSiteFilePath() const { return m_strGlobalSiteFilePath; }
  CString GetJavaSwitchFile() const { return m_strDerived[1]; }
  CString GetJavaRuntimeFile() const { return m_strDerived[2]; }

  // --- configuration steps ---
  BOOL WriteInstallInfo(const CConnectionSettings& settings);
  void RunCopyFileSection();
  CString GetRegistryEnvValue(const CString& name);
  const CString& GetScrambledDbUser() const { return m_strScrambledDbUser; }

  // --- environment settings ---
  BOOL WriteEnvFromSettings(const CString& workCopy, const CConnectionSettings& settings);
  BOOL WriteGlobalSiteFile(const CString& entries);

  // --- instances ---
  // The object of the new instance (the caller owns it), or null: not a template or an
  // instance, a name that cannot be a file or registry name, or the instance exists.
  CAgentObject* CreateInstanceFromTemplate(const CString& instance, const CString& profilingPort);
  // Unconfigures, deletes the instance's files and destroys the object.
  BOOL RemoveInstance() override;
  // Letters, digits and "-" (and "_" when allowed): the names that become file and
  // registry names.
  static BOOL IsUsableInstanceName(const CString& name, BOOL allowUnderscore);

  // --- auxiliary files ---
  void DeleteConnectionRegistryValues();
  static BOOL WriteJavaAgentXml(const CString& folder, const CString& agentId, const CString& port);
  void CopyEditFilesForInstance(const CString& file, const CString& instance, const CStringArray& editFiles);
  int GetTemplateTitle(CString& title);
  BOOL WriteStandaloneSettings(const CString& file, const CConnectionSettings& settings);
  BOOL MoveOverridesToLocalSettings(const CString& output);
  CString GetEnvFileValue(const CString& key);
  // The lines of the environment file whose key begins with `prefix`, split at the first
  // "=" (a later line wins); an unreadable file leaves the map as it was.
  void ReadEnvFileToMap(const CString& prefix, CMapStringToString& map);
  // Replaces the lines that begin with `prefix` by `lines` (appended when there is none);
  // the file before the change stays as "tmpenv" in the current folder. FALSE, with the file
  // unchanged, when it cannot be read, copied or rewritten.
  BOOL WriteEnvFileLines(const CString& prefix, const CStringArray& lines);
  BOOL RunPromptFiles();
  static BOOL NeedsProtocolFixup(const CString& templatePath);
  static BOOL FixupProtocolPlaceholder(const CString& templatePath);
  static CString BuildPortList(const CString& ports);
  CString GetAgentDefault(const CString& name);

 private:
  BOOL RunDatabaseLogin(const CString& folder);
  BOOL WriteDatabaseLogin();
  BOOL ReportDependencies();
  void ForgetSecretAnswers();

  BOOL m_bUsesJava;
  BOOL m_bStandAloneOnly;
  int32_t m_nPreviousAgentPort;
  CString m_strScrambledDbUser;
  CString m_strScrambledDbPassword;
};

// The factory builds CAgentObject for every agent template and agent service from here on.
void InstallAgentComponentCreator();
CServiceConfigObject* CreateAgentObject(const CString& templatePath, CServiceHandle* service);
