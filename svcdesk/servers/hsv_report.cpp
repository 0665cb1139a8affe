// The Browse Settings report of the management server.
#include "framework/file.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/servers/hsv_object.h"

void CHSVObject::WriteSettingsReport(const CString& reportPath) {
  if (m_strTemplatePath.IsEmpty()) {
    WriteConfigurationReport(reportPath);
    return;
  }
  // The section writers read the server's files by their names in the template folder.
  CCurrentDirectoryGuard back;
  SetCurrentDirectoryPath(GetTemplateFolder());
  CStdioFile file;
  if (!file.Open(reportPath, CFile::modeCreate | CFile::modeWrite | CFile::typeText)) return;
  WriteReportHeader(file);
  WriteServiceSection(file);
  WriteConfigurationKeySection(file);
  WriteEnvironmentKeySection(file);
  WriteGlobalSitesSection(GetRegistryEnvValue("YNW_GLBSITES"), file);
  WriteEnvPathSection(file);
  AppendFileLines(file);
  WriteEnvironmentVariablesSection(file);
  WriteBuildLevelSection(GetLevelFilePath(), file);
  file.Close();
}
