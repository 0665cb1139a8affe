// A management server on another computer, for one seeding request: its connection
// settings (filled by the node dialog), the seed kind and this computer's three component
// directories. The seeding tool of this computer is pointed at it through a global-sites
// file and environment variables built from the settings.
//
//   int kind = SEED_HSV_DATA;
//   CNonResidentHsvObject hsv(&kind, hsvDir, vpqsDir, wksDir);
//   CNonResidentNodeDialog node(programDir);
//   node.SetServerObject(&hsv);
//   if (node.DoModal() == IDOK) hsv.SeedDatabase(nullptr);
#pragma once

#include "svcdesk/components/hsv_settings.h"
#include "svcdesk/core/service_config_object.h"

constexpr const char* kGlobalSitesFileName = "glb_yhb.txt";

class CNonResidentHsvObject : public CServiceConfigObject {
 public:
  CNonResidentHsvObject(const int* seedKind, const CString& hsvDir, const CString& vpqsDir, const CString& wksDir);
  ~CNonResidentHsvObject() override;

  BOOL Load() override;
  CHsvSettings* GetSettings() { return &m_settings; }
  // products: the codes to seed, or null for all; no result.
  void SeedDatabase(const CStringArray* products);

  // Writes <componentDir>glb_yhb.txt with the sites text and sets YNW_GLBSITES,
  // YNW_FAMILIES, HSV_NODEID and VX_HSVLIST; FALSE (nothing set) when the file cannot be
  // written.
  BOOL WriteGlobalSitesFile(const CString& componentDir);
  // The texts of the settings' three protocol fields.
  void BuildSiteTexts(CString& families, CString& sites) const;
  // The tool for one seed file: its result code; outputPath names the file that got the
  // tool's output.
  int RunSeedTool(const CString& seedFile, const CString& componentDir, const CString& toolDir, CString& outputPath);

  CHsvSettings m_settings;
  int m_nSeedKind;
  CString m_strHsvDir, m_strVpqsDir, m_strWksDir;
  CStringArray m_seedDirs;
};
