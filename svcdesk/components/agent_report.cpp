// The Browse Settings report of an agent.
#include "framework/file.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/core/current_dir.h"

void CAgentObject::WriteSettingsReport(const CString& reportPath) {
  // An agent known only as a registered service has no files to report.
  if (m_strTemplatePath.IsEmpty()) {
    WriteConfigurationReport(reportPath);
    return;
  }
  // The section writers read the agent's files by their names in the template folder.
  CCurrentDirectoryGuard back;
  SetCurrentDirectoryPath(GetTemplateFolder());
  CStdioFile file;
  if (!file.Open(reportPath, CFile::modeCreate | CFile::modeWrite | CFile::typeText)) return;
  WriteReportHeader(file);
  WriteServiceSection(file);
  WriteConfigurationKeySection(file);
  WriteEnvironmentKeySection(file);
  WriteEnvPathSection(file);
  AppendFileLines(file);
  WriteEditFilesSection(file);
  WriteEnvironmentVariablesSection(file);
  WriteBuildLevelSection(GetLevelFilePath(), file);
  file.Close();
}
