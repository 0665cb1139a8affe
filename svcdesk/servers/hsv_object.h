// The component object of the management server installed on this computer: its files,
// its flags, and the way its configuration is read, written and registered again.
//
//   InstallHsvComponentCreator();                    // once: the factory builds these
//   CHSVObject hsv("C:\\Varnix\\HSV");               // throws CComponentLoadError
//   CHsvSettings s;
//   hsv.ReadConfiguration(&s);
//   if (CHsvConfigDialog(s, &hsv).DoModal() == IDOK) hsv.WriteConfiguration(&s);
#pragma once

#include "svcdesk/components/hsv_settings.h"
#include "svcdesk/core/component_list.h"
#include "svcdesk/core/service_config_object.h"
#include "svcdesk/servers/file_utilities.h"

// The files of the server's folder.
constexpr const char* kHsvTemplateName = "ydrhsv.ini";
constexpr const char* kHsvProductFileName = "ycqhsv.ini";
constexpr const char* kHsvEnvFileName = "yrsenv";
constexpr const char* kHsvGlobalSiteFileName = "glb_site.txt";
constexpr const char* kHsvLevelFileName = "ydrwihsv.lvl";
constexpr const char* kHsvSoapLibraryName = "yjpsrvr.dll";
constexpr const char* kHsvInstallInfoName = "ycq.ini";
// The run-list modules the writer switches.
constexpr const char* kAuditingModule = "YTVFEPRB.YTVCCTII";
constexpr const char* kMirrorModule = "YFHM.YLOX";
constexpr const char* kSoapModule = "YJPHSV.WEBSQL";

class CHSVObject : public CServiceConfigObject {
 public:
  explicit CHSVObject(const CString& folder);
  // Around a registered service of another computer; loads nothing.
  explicit CHSVObject(CServiceHandle* service);
  ~CHSVObject() override;

  BOOL IsHsv() override { return TRUE; }
  BOOL Load() override;
  BOOL IsInstance() override { return FALSE; }
  BOOL HasInstanceTemplate() override { return FALSE; }
  CString GetLevelFilePath() override;
  void Unconfigure() override;
  void ReadEnvironment() override;
  // The Browse Settings report into the file at reportPath (created or emptied); without a
  // template only the header and the service section.
  void WriteSettingsReport(const CString& reportPath) override;

  virtual BOOL LocateAndLoad(const CString& folder);
  BOOL WriteConfiguration(CHsvSettings* settings) override;
  BOOL ReadConfiguration(CHsvSettings* settings) override;
  INT_PTR RunConfigurationDialog(CHsvSettings* settings) override;

  // The three configuration files from a record: the configured product file (named by
  // the caller, relative to the current directory), the environment file and the
  // global-site file. FALSE at the first file that cannot be read or written; each file is
  // replaced whole or not at all. The folder is not used.
  BOOL WriteEnvFile(const CString& folder, const CString& productFileName, CHsvSettings* settings);
  // "ycq.ini" in the current directory, the registration run's variable file.
  BOOL WriteInstallInfo(CHsvSettings* settings);

  BOOL ReadAuditingFlag();
  CString GetRegistryEnvValue(const CString& name);
  BOOL IsAuditing() const { return m_bAuditing; }
  BOOL IsSoapServer() const { return m_bSoapServer; }
  CString GetGlobalSiteFilePath() const { return m_strGlobalSiteFilePath; }

  // --- seeding of this computer's server ---
  // hsvDir, vpqsDir, wksDir without a trailing "\"; products: the codes to seed or null for
  // all; waitChoice 0 the short wait (10 s), else the long one (80 s) after starting the
  // server program in a batch -e run; seedKind a SeedKind. TRUE when the tool ran.
  BOOL SeedDatabase(const CString& hsvDir, const CString& vpqsDir, const CString& wksDir, const CStringArray* products,
                    int waitChoice, DWORD seedKind) override;
  BOOL FindSeedFiles(const CString& sqlDir, CStringArray& files, const CStringArray* products, CFileTimeArray& times);
  // The ten connection variables of the tool from the server's registry Environment key.
  void SetSeedEnvironment();
  int RunSeedTool(const CString& seedFile, const CString& componentDir, const CString& toolDir);
  void FormatSeedResult(BOOL& anySucceeded, CStdioFile* summary, int result, BOOL& anyAlreadyExists,
                        const CString& component, const CString& seedPath, const CString& outputPath);

  int m_nSeedKind = 0;
  CStringArray m_seedDirs;

 private:
  CString InFolder(const char* name) const { return GetTemplateFolder() + "\\" + name; }

  BOOL m_bAuditing = FALSE;
  BOOL m_bSoapServer = FALSE;
};

// " PORT:1918 POOL:6014-6023" from "1918 6014-6023": each entry with a blank in front.
CString FormatPortList(const CString& ports);
// The pieces of `text` between runs of delimiters, trimmed, up to the first empty one.
void SplitList(const CString& text, CStringArray& out, const CString& delimiters);

// The factory's constructor for the management server: from its template path
// ("<folder>\ydrhsv.ini") or around a registered service.
CServiceConfigObject* CreateHsvObject(const CString& templatePath, CServiceHandle* service);
// Installs a component creator that builds CHSVObject for the management server and hands
// every other kind to the creator installed before.
void InstallHsvComponentCreator();
