// The base class of every configurable component that the configuration manager lists:
// what its product template says (identity, services, flags, environment files), the
// handles of its Windows services and the row of operations the view and the batch steps
// call on every component alike.
//
//   CServiceConfigObject* c = new CServiceConfigObject;
//   c->SetTemplatePath("C:\\Varnix\\QMG\\yoeqmg.ini");
//   if (c->Load() && c->IsRunning()) ...
//
// Derived classes (agent, browser client, Java application, management server) override
// the virtual operations; their own loads call CServiceConfigObject::Load first.
#pragma once

#include "framework/collections.h"
#include "framework/cstring.h"
#include "framework/wnd.h"
#include "platform/registry.h"
#include "svcdesk/core/svchandle/service_handle.h"
#include "svcdesk/core/svchandle/string_tokenizer.h"

class CStdioFile;
class CConnectionSettings;
class CHsvSettings;

class CServiceConfigObject : public CObject {
 public:
  static const CRuntimeClass classCServiceConfigObject;
  const CRuntimeClass* GetRuntimeClass() const override;

  CServiceConfigObject();
  // Around a registered service (another computer): owns the handle.
  explicit CServiceConfigObject(CServiceHandle* service);
  ~CServiceConfigObject() override;
  CServiceConfigObject(const CServiceConfigObject&) = delete;
  CServiceConfigObject& operator=(const CServiceConfigObject&) = delete;

  // --- virtual operations, in slot order ---
  virtual BOOL IsHsv() { return FALSE; }
  virtual BOOL IsService() { return TRUE; }
  virtual BOOL Load();
  virtual BOOL IsInstance() { return m_bIsInstance; }
  virtual BOOL HasInstanceTemplate();
  virtual CString GetLevelFilePath() { return CString(); }
  virtual void Unconfigure();
  virtual void WriteSettingsReport(const CString& /*fileName*/) {}
  virtual BOOL IsJavaComponent() { return FALSE; }
  virtual BOOL IsBatchApplication() { return FALSE; }
  virtual BOOL IsStandAloneOnly() { return FALSE; }
  virtual BOOL SetLogOnAccount(CString account, const CString& password);
  virtual void ReadEnvironment() {}
  virtual BOOL WriteEnvironmentFiles(const CString& prefix);
  virtual BOOL QueryOption(DWORD) { return FALSE; }

  // --- management-server configuration: CHSVObject's read, write and dialog chain ---
  // Components other than the management server have none: FALSE, or IDCANCEL as a
  // dialog that was cancelled.
  virtual BOOL ReadConfiguration(CHsvSettings*) { return FALSE; }
  virtual BOOL WriteConfiguration(CHsvSettings*) { return FALSE; }
  virtual INT_PTR RunConfigurationDialog(CHsvSettings*) { return IDCANCEL; }
  // --- end of the management-server block ---
  // --- operations of the agent, client and management-server classes, overridden there ---
  // The base answers as a component without the ability: FALSE, nothing changed.
  virtual BOOL IsAgentObject() { return FALSE; }
  virtual BOOL Configure(CConnectionSettings& /*settings*/, BOOL, BOOL, BOOL) { return FALSE; }
  virtual BOOL ReadEnvIntoSettings(CConnectionSettings& /*settings*/) { return FALSE; }
  // products: the codes to seed, or null to ask; waitMode 0, 1 or 2; seedRequest 1-3, 10-30.
  virtual BOOL SeedDatabase(const CString& /*hsvDir*/, const CString& /*vpqsDir*/, const CString& /*wksDir*/,
                            const CStringArray* /*products*/, int /*waitMode*/, DWORD /*seedRequest*/) {
    return FALSE;
  }
  virtual BOOL AddProductJar(const CStringArray& /*loadList*/, const CStringArray& /*otherList*/) { return FALSE; }
  virtual BOOL Launch() { return FALSE; }
  // A Java application that is a plain application (its instance can be removed as a whole).
  virtual BOOL IsPlainApplication() { return FALSE; }
  // A Java application's own configuration of its instance.
  virtual BOOL ConfigureInstance() { return FALSE; }
  // The browser client's launch URL ("" for components without one).
  virtual CString GetLaunchUrl() { return CString(); }
  // An agent instance or a Java application: unconfigures it, deletes its files and
  // destroys the object. The object is destroyed in every case (the caller has taken it out
  // of its list); a component without instance files has nothing else to remove.
  virtual BOOL RemoveInstance() {
    delete this;
    return FALSE;
  }
  // The Java-version switcher on the component's switch file: an agent's and an
  // application's own run.
  virtual void RunJavaSwitch() {}
  virtual void ConfigureJava() {}
  // --- end of the later classes' operations ---

  // --- forwarding to the service handles ---
  CString GetStateText();
  CString GetStartTypeText();
  int GetStartType();
  BOOL SetStartType(DWORD type);
  BOOL SetServiceType(DWORD type);
  BOOL InteractsWithDesktop();
  BOOL IsRunning();
  CString GetServiceName();
  BOOL Start(BOOL wait);
  BOOL Stop();
  BOOL GetLogOnAccount(CString& account);
  BOOL RefreshState();
  void ClearSubServices();

  // --- product template ---
  BOOL IsInactive();
  BOOL SetStartupParms(const CString& parms);
  BOOL IsOrphanInstance();
  // The main program's libraries that cannot be found and the services it depends on that
  // do not exist, one a line in `report`: 0 when all is there, -1 when something is
  // missing, 1 when the program cannot be examined ("Error: <path> <status>").
  int ReportMissingDependencies(CString& report);

  // --- settings sections, registry environment, environment files ---
  void ReadSettingsSections(CMapStringToString& overrides, CMapStringToString& locals);
  void WriteOverrideSection(const CMapStringToString& overrides);
  void ApplyOverrides();
  void DeleteEnvironmentValue(const CString& name);
  void ReadRegistryValues(HKEY root, const CString& subkey, CMapStringToString& values);
  void DeleteRegistryTree(HKEY root, const CString& subkey);
  CString GetEnvFileName(int index);
  void ReadCompareSystemVars();
  void CompareSystemVars();
  BOOL GetCompareVarMessages(const CString& name, CStringArray& out);
  // "SOFTWARE\Varnix\<product>\<version>\<task>\Environment"
  CString GetEnvironmentKeyPath() const;

  // --- trace settings of the environment file ---
  // The active filter first (or "-none-"), then the presets; FALSE when the environment
  // file cannot be read (or, for the portal server, no file was chosen).
  BOOL ReadTraceSettings(CString& logFile, CStringArray& filters, CStringArray& descriptions, CString& debug,
                         CString& defaultLogFile);
  // Rewrites the file that ReadTraceSettings read (atomically): FALSE when it could not be
  // rewritten, which leaves it as it was.
  BOOL WriteTraceSettings(BOOL deleteSettings, const CString& logFile, const CString& filter,
                          const CString& debugLetter, BOOL keepOld);
  CString GetTraceEnvFile() const { return m_strTraceEnvFile; }

  // --- settings report: section writers, each appending to the open report file ---
  // Values of names that hold a secret (IsSecretSettingName) are shown as "********".
  void WriteReportHeader(CStdioFile& file);
  void WriteServiceSection(CStdioFile& file);
  void WriteConfigurationKeySection(CStdioFile& file);
  void WriteEnvironmentKeySection(CStdioFile& file);
  void WriteEnvPathSection(CStdioFile& file);
  void AppendFileLines(CStdioFile& file);
  void WriteEditFilesSection(CStdioFile& file);
  void WriteEnvironmentVariablesSection(CStdioFile& file);
  void WriteGlobalSitesSection(const CString& globalSitePath, CStdioFile& file);
  void WriteBuildLevelSection(const CString& levelFilePath, CStdioFile& file);
  // REG_SZ, REG_EXPAND_SZ (expanded) and REG_DWORD values of root\subkey on `computer`
  // ("" this one) under `heading`; nothing at all for a key that is missing or empty.
  void WriteRegistryValues(HKEY root, const CString& subkey, const CString& heading, CStdioFile& file,
                           const CString& computer);
  // The short report of a component without a template: header and service section.
  void WriteConfigurationReport(const CString& reportFile);

  // --- accessors ---
  CString GetTemplatePath() const { return m_strTemplatePath; }
  void SetTemplatePath(const CString& path) { m_strTemplatePath = path; }
  CString GetDescription() const { return m_strDescription; }
  CString GetStartupParms() const { return m_strStartupParms; }
  CString GetReleaseLevel() const { return m_strReleaseLevel; }
  CString GetInstallDir() const { return m_strDerived[4]; }
  CString GetTraceLogName() const { return m_strDerived[5]; }
  CString GetProductCode() const { return m_strProductCode; }
  CString GetTask() const { return m_strTask; }
  CString GetVersion() const { return m_strVersion; }
  CString GetEnvName() const { return m_strEnvName; }
  CString GetEnvFilePath() const { return m_strEnvFilePath; }
  void SetEnvFilePath(const CString& path) { m_strEnvFilePath = path; }
  CString GetWebEntry() const { return m_strWebEntry; }
  CString GetEnvFileEntry(int index) const {
    return index >= 0 && index < m_envFiles.GetSize() ? m_envFiles[index] : CString();
  }
  const CStringArray& GetEnvFiles() const { return m_envFiles; }
  BOOL HasService() const { return m_bHasService; }
  CServiceHandle* GetServiceHandle() const { return m_pServiceHandle; }
  INT_PTR GetSubServiceCount() const { return m_subServices.GetSize(); }
  CServiceHandle* GetSubService(INT_PTR i) const { return m_subServices.GetAt(i); }
  DWORD GetTemplateStartType() const { return m_dwStartType; }
  BOOL IsNoConfigure() const { return m_bNoConfigure; }
  BOOL IsTemplate() const { return m_bIsTemplate; }
  BOOL HasStartupParms() const { return m_bHasStartupParms; }
  BOOL WritesEnvFiles() const { return m_bWritesEnvFiles; }
  BOOL HasPromptsInfo() const { return m_bHasPromptsInfo; }
  BOOL ConfiguresStartupParms() const { return m_bConfigureStartupParms; }
  BOOL IsSS() const { return m_bSSFlag; }
  BOOL IsHotStandby() const { return m_bDerivedFlag1; }
  BOOL IsDatabaseAgent() const { return m_bDerivedFlag2; }
  BOOL SystemVarsChanged() const { return m_bSystemVarsChanged; }
  CString GetCompareVarName(int i) const {
    return i >= 0 && i < m_compareVarNames.GetSize() ? m_compareVarNames[i] : CString();
  }
  INT_PTR GetCompareVarCount() const { return m_compareVarNames.GetSize(); }

 protected:
  // The five steps of Load, each from the beginning of the open template.
  BOOL ReadIdentitySection(CStdioFile& file);
  BOOL ReadServicesSection(CStdioFile& file);
  BOOL ReadFlagSections(CStdioFile& file);
  BOOL ReadEnvFilesSection(CStdioFile& file);
  BOOL ReadHttpSection(CStdioFile& file);
  // The template folder: templatePath up to its last backslash (empty without one).
  CString GetTemplateFolder() const;

  BOOL m_bHasService;
  CString m_strTemplatePath;
  CString m_strTask;
  CString m_strVersion;
  CString m_strProductCode;
  CString m_strDescription;
  CString m_strGlobalSiteFilePath;
  CString m_strEnvFilePath;
  CString m_strEnvName;
  CString m_strStartupParms;
  CString m_strReleaseLevel;
  BOOL m_bDerivedFlag1;  // hot-standby mark
  CServiceHandle* m_pServiceHandle;
  BOOL m_bNoConfigure;
  BOOL m_bIsTemplate;
  BOOL m_bIsInstance;
  BOOL m_bHasStartupParms;
  BOOL m_bWritesEnvFiles;
  BOOL m_bDerivedFlag2;  // database-agent mark
  BOOL m_bHasPromptsInfo;
  BOOL m_bConfigureStartupParms;
  CTypedPtrArray<CPtrArray, CServiceHandle*> m_subServices;
  CStringArray m_envFiles;
  DWORD m_dwStartType;
  BOOL m_bSSFlag;
  CString m_strDerived[6];  // [4] the component's folder, [5] its trace log name
  BOOL m_bSystemVarsChanged;
  CStringArray m_compareVarNames;
  CStringArray m_compareVarValues;
  CString m_strWebEntry;
  CString m_strTraceEnvFile;
};

// The log file of the first active "YRS_RAS1=ERROR" line of an environment file: the text
// after its last ">"; "" when there is none.
CString ReadTraceLogName(const CString& envFile);

// A setting whose value a report never shows: its name holds PASSWORD, PWD, SECRET or KEY
// (any case).
bool IsSecretSettingName(const CString& name);

BOOL IsDottedAddress(const CString& text);
BOOL IsNumericDottedText(const CString& text);
void MakeDirectoryPath(const CString& path);
// mode 1 file names, 2 names without extension, other modes full paths.
BOOL ListFolderFiles(int mode, const CString& folder, CStringArray& out, const CString& pattern);

// The marker and frame of the generated part of an environment file (without the prefix).
constexpr const char* kEnvMarkerText = "****/ ADDED BY CONFIGURATION PROGRAM: DO NOT EDIT BELOW THIS POINT! /****";
constexpr const char* kEnvFrameText = "*************************************************************************";
