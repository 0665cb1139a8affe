// The component object of a Java application of the product (above all the portal's
// desktop client, YXW), described by an application initialization file ("...app.ini")
// that names a batch launch file. Releases below 180 keep the Java system properties and
// switches in a separate Java runtime file; from 180 they are on the java command line of
// the launch file itself.
//
//   InstallJavaAppComponentCreator();                // once: the factory builds them
//   CJavaAppObject app("C:\\Varnix\\VPQ\\yxwapp.ini", FALSE);
//   app.Launch();                                    // runs the launch file, output in LOGS
//   if (app.ConfigureInstance()) ...                 // server, proxy, parameters, jars
//   int status = 0;
//   std::unique_ptr<CJavaAppObject> sales(app.CreateInstanceFromTemplate("Sales", status));
//
// Rewrites of the runtime and launch files are atomic (a temporary copy in the file's
// folder renamed over it): a failed write leaves the file whole.
#pragma once

#include "framework/collections.h"
#include "svcdesk/core/service_config_object.h"

constexpr const char* kDesktopClientProduct = "YXW";
// From this release on the Java settings live on the launch file's java command line.
constexpr int kLaunchFileRelease = 180;
// The build-level file that the settings report lists.
constexpr const char* kJavaLevelFileName = "yxwwicnw.lvl";

// Status codes of CreateInstanceFromTemplate.
enum : int {
  kInstanceCreated = 0,
  kInstanceNotTemplate = -1,
  kInstanceExists = -2,
  kInstanceCannotCreate = -3,
  kInstanceTemplateUnreadable = -4,
  kInstanceCancelled = -5,
};

class CJavaAppObject : public CServiceConfigObject {
 public:
  static const CRuntimeClass classCJavaAppObject;
  const CRuntimeClass* GetRuntimeClass() const override;

  // Loads at once; `skipLaunchData` leaves the switches and the class path unread.
  CJavaAppObject(const CString& appIniPath, BOOL skipLaunchData);
  ~CJavaAppObject() override;

  // --- overrides of the base row ---
  BOOL IsService() override { return FALSE; }
  void Unconfigure() override { CServiceConfigObject::Unconfigure(); }
  void WriteSettingsReport(const CString& fileName) override;
  BOOL IsJavaComponent() override { return m_bJavaLoader; }
  BOOL IsBatchApplication() override { return m_bBatch; }
  // Starts the application and does not wait; TRUE when it could be started.
  BOOL Launch() override;
  // The batch step's CLASSPATH refresh; the result is always FALSE.
  BOOL AddProductJar(const CStringArray& jarsToAdd, const CStringArray& jarsToRemove) override;
  // Not an instance template: the view may remove it as a whole.
  BOOL IsPlainApplication() override { return m_bPlainApplication; }
  // DeleteInstanceFiles, then the object is destroyed (the caller has taken it out of its list).
  BOOL RemoveInstance() override;

  // --- the class's own operations, in slot order ---
  using CServiceConfigObject::Configure;
  using CServiceConfigObject::GetProductCode;
  // Configure Product Environment: the runtime file's properties in their dialog.
  virtual BOOL Configure();
  // Runs the Java-version switcher on the switch file and waits for it.
  void ConfigureJava() override;
  // Configure Application Instance; TRUE when the dialog ended with OK.
  BOOL ConfigureInstance() override;
  virtual BOOL IsApplication() { return TRUE; }
  virtual CString GetProductCode() { return m_strProductCode; }
  virtual BOOL LoadTemplate(BOOL skipLaunchData);
  virtual BOOL ReadIdentity(CStdioFile& file);
  virtual BOOL ReadSections(CStdioFile& file);
  virtual BOOL ReadBatchCommand(CStdioFile& file);
  virtual BOOL CopyAgentInitFiles(CStdioFile& file);
  virtual void ReadRuntimeProperties(CStringArray& names, CStringArray& values);
  virtual void ReadVariableDescriptions(CStringArray& names, CStringArray& descriptions);
  virtual void WriteRuntimeProperties(const CStringArray& names, const CStringArray& values);
  virtual void ReadParameterDefinitions(CStringArray& names, CStringArray& defaults, CStringArray& descriptions);
  virtual void ReadJavaSwitches(CStringArray& switches, CStringArray& names, CStringArray& values,
                                const CString& path);
  // Takes the error-file token off `switches` (from 180) and quotes values as written.
  virtual void WriteJavaSwitches(CStringArray& switches, CStringArray& names, CStringArray& values,
                                 const CStringArray& jarsToAdd, const CStringArray& jarsToRemove);

  BOOL ReadClasspathJars();
  void TakeServerSettings(const CStringArray& names, const CStringArray& values);
  // A new instance of this instance template (owned by the caller), or nullptr with the status.
  CJavaAppObject* CreateInstanceFromTemplate(const CString& instanceName, int& status);

  // --- accessors ---
  int GetReleaseNumber() const { return m_nRelease; }
  CString GetJavaEnvironmentFile() const { return m_strDerived[0]; }
  CString GetJavaSwitchFile() const { return m_strDerived[1]; }
  CString GetJavaRuntimeFile() const { return m_strDerived[2]; }
  CString GetLaunchFile() const { return m_strDerived[3]; }
  CString GetLaunchFileName() const { return m_strLaunchFileName; }
  CString GetRuntimeFileName() const { return m_strRuntimeFileName; }
  CString GetBatchCommand() const { return m_strBatchCommand; }
  CString GetParameterFile() const { return m_strParameterFile; }
  CString GetServerHost() const { return m_strServerHost; }
  CString GetServerPort() const { return m_strServerPort; }
  const CStringArray& GetClasspathJars() const { return m_classpathJars; }
  // The file that holds the Java settings: the runtime file below 180, else the launch file.
  CString GetSwitchesFile() const { return m_nRelease < kLaunchFileRelease ? GetJavaRuntimeFile() : GetLaunchFile(); }

 private:
  CString MakeAbsolute(const CString& entry) const;
  // The [Copy Agent Init] target lies inside the install folder.
  bool IsInsideInstallFolder(const CString& target) const;

  CString m_strLaunchFileName;
  CString m_strRuntimeFileName;
  CString m_strBatchCommand;
  CString m_strParameterFile;
  CString m_strServerHost;
  CString m_strServerPort;
  bool m_bJavaLoader = false;
  bool m_bBatch = false;
  bool m_bPlainApplication = true;
  int32_t m_nRelease = -1;
  CStringArray m_classpathJars;
};

// Runs the object's unconfiguration and deletes its launch file, app .ini and Java
// companion files; FALSE when a file could not be deleted (the later ones then stay).
BOOL DeleteInstanceFiles(CJavaAppObject* object);
// Index of the jar named by a classpath entry ("x.jar" names x; ".\classes\x.jar" none), or -1.
int FindJarEntry(const CString& entry, const CStringArray& jars);
// An instance name is letters, digits and "-" only, so it never names another folder.
bool IsValidInstanceName(const CString& name);

CServiceConfigObject* CreateJavaAppObject(const CString& appIniPath);
// The factory builds Java-application objects from here on.
void InstallJavaAppComponentCreator();
