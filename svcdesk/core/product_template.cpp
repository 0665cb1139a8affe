// Reading the product template into the component object, and the template rewrites.
#include <vector>

#include "framework/file.h"
#include "platform/file.h"
#include "platform/service.h"
#include "platform/strings.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/service_config_object.h"
#include "svcdesk/core/svchandle/win95_service.h"

namespace {

BOOL IsHeader(CString line, const char* header) {
  line.Trim();
  return line.CompareNoCase(header) == 0;
}

BOOL OpenTemplate(CStdioFile& file, const CString& path) {
  return !path.IsEmpty() && file.Open(path, CFile::modeRead | CFile::typeText);
}

// Calls `take` with each trimmed, non-empty line of every `header` section, in file order. A
// section ends at the next header (which may open another `header` section) and, when
// `commentEnds`, at a line that starts with ';'. `take` returns false to stop the scan; the
// result is whether the file was read to its end.
template <class Take>
bool ScanSections(CStdioFile& file, const char* header, bool commentEnds, Take take) {
  file.SeekToBegin();
  CString line;
  BOOL pending = FALSE;  // `line` already holds the next line to test as a header
  while (pending || file.ReadString(line)) {
    pending = FALSE;
    if (!IsHeader(line, header)) continue;
    while (file.ReadString(line)) {
      CString t = line;
      t.Trim();
      if (t.IsEmpty()) continue;
      if (t[0] == '[') {
        pending = TRUE;
        break;
      }
      if (commentEnds && t[0] == ';') break;
      if (!take(t)) return false;
    }
  }
  return true;
}

// "@VRXTASK@" found without regard to case; only the first one is replaced.
CString ReplaceTaskMarker(CString name, const CString& task) {
  CString upper = name;
  upper.MakeUpper();
  int at = upper.Find("@VRXTASK@");
  if (at < 0) return name;
  return name.Left(at) + task + name.Mid(at + 9);
}

}  // namespace

BOOL CServiceConfigObject::Load() {
  m_bHasService = FALSE;
  m_bNoConfigure = FALSE;
  m_bIsTemplate = FALSE;
  m_bDerivedFlag1 = FALSE;
  m_bIsInstance = FALSE;
  m_bHasStartupParms = FALSE;
  m_bWritesEnvFiles = FALSE;
  m_bHasPromptsInfo = FALSE;
  m_bSSFlag = FALSE;
  m_bDerivedFlag2 = FALSE;
  m_strWebEntry.Empty();
  m_strEnvName.Empty();
  m_envFiles.RemoveAll();

  CStdioFile file;
  if (!OpenTemplate(file, m_strTemplatePath)) return FALSE;
  ReadIdentitySection(file);
  ReadServicesSection(file);
  ReadFlagSections(file);
  ReadEnvFilesSection(file);
  ReadHttpSection(file);
  file.Close();
  return TRUE;
}

BOOL CServiceConfigObject::ReadIdentitySection(CStdioFile& file) {
  static const char* const kKeys[7] = {"VrxTask=", "VrxProd=", "VrxVers=", "VrxDesc=", "YcqDesc=", "YcqVers=", "VrxEnv="};
  CString ycqDesc;
  CString* fields[7] = {&m_strTask, &m_strProductCode, &m_strVersion, &m_strDescription,
                        &ycqDesc,   &m_strReleaseLevel, &m_strEnvName};
  file.SeekToBegin();
  int hits = 0;
  CString line;
  BOOL pending = FALSE;  // `line` already holds the next line to test as a header
  while (pending || file.ReadString(line)) {
    pending = FALSE;
    if (!IsHeader(line, "[Identity]") || hits >= 7) continue;
    while (hits < 7 && file.ReadString(line)) {
      if (line.IsEmpty()) continue;
      if (line[0] == '[') {
        pending = TRUE;
        break;
      }
      for (int k = 0; k < 7; ++k) {
        int at = line.Find(kKeys[k]);
        if (at < 0) continue;
        *fields[k] = line.Mid(at + int(std::char_traits<char>::length(kKeys[k])));
        ++hits;
      }
    }
  }
  if (!ycqDesc.IsEmpty()) m_strDescription = ycqDesc;
  if (m_strReleaseLevel.IsEmpty()) m_strReleaseLevel = m_strVersion;
  return TRUE;
}

BOOL CServiceConfigObject::ReadServicesSection(CStdioFile& file) {
  std::vector<CString> wanted;  // "[name]"
  ScanSections(file, "[Services]", false, [&](const CString& t) {
    int at = t.Find("Add=");
    if (at >= 0) wanted.push_back("[" + t.Mid(at + 4) + "]");
    return true;
  });
  if (wanted.empty()) return FALSE;

  std::vector<CString> names(wanted.size());
  file.SeekToBegin();
  CString line;
  BOOL pending = FALSE;
  while (pending || file.ReadString(line)) {
    pending = FALSE;
    CString t = line;
    t.Trim();
    size_t section = wanted.size();
    for (size_t i = 0; i < wanted.size(); ++i) {
      if (t.CompareNoCase(wanted[i]) == 0) {
        section = i;
        break;
      }
    }
    if (section == wanted.size()) continue;
    while (file.ReadString(line)) {
      if (line.IsEmpty()) continue;
      if (line[0] == '[') {
        pending = TRUE;
        break;
      }
      if (line.Left(5) == "Name=") {
        names[section] = line.Mid(5);
        continue;
      }
      CString upper = line;
      upper.MakeUpper();
      if (upper.Find("STARTUPPARMS=") >= 0) {
        m_bHasStartupParms = TRUE;
        m_strStartupParms = line.Mid(line.Find('=') + 1);
      }
    }
  }

  // A second load replaces the handles of the first instead of leaking them.
  delete m_pServiceHandle;
  m_pServiceHandle = nullptr;
  ClearSubServices();
  for (size_t i = 0; i < wanted.size(); ++i) {
    CString name = ReplaceTaskMarker(names[i], m_strTask);
    CServiceHandle* handle = nullptr;
    if (IsWindows9x())
      handle = OpenWin95ServiceHandle(name);
    else
      handle = OpenNtServiceHandle("", name);
    if (i == 0) {
      m_pServiceHandle = handle;
      m_bHasService = handle != nullptr;
    } else if (handle) {
      m_subServices.Add(handle);
    }
  }
  return TRUE;
}

BOOL CServiceConfigObject::ReadFlagSections(CStdioFile& file) {
  m_bNoConfigure = FALSE;
  m_bIsTemplate = FALSE;
  m_bIsInstance = FALSE;
  m_bWritesEnvFiles = FALSE;
  m_bConfigureStartupParms = FALSE;
  m_dwStartType = SERVICE_AUTO_START;
  struct Flag {
    const char* header;
    BOOL* field;
  };
  const Flag flags[] = {{"[NoC]", &m_bNoConfigure},
                        {"[Template]", &m_bIsTemplate},
                        {"[Instance]", &m_bIsInstance},
                        {"[YCQENV]", &m_bWritesEnvFiles},
                        {"[Ycqprompt Info]", &m_bHasPromptsInfo},
                        {"[SS]", &m_bSSFlag},
                        {"[Configure StartUpParms]", &m_bConfigureStartupParms}};
  file.SeekToBegin();
  CString line;
  while (file.ReadString(line)) {
    line.Trim();
    if (line.IsEmpty() || line[0] != '[') continue;
    for (const Flag& f : flags)
      if (line.CompareNoCase(f.header) == 0) *f.field = TRUE;
    if (line.CompareNoCase("[StartManual]") == 0) m_dwStartType = SERVICE_DEMAND_START;
  }
  return TRUE;
}

BOOL CServiceConfigObject::ReadEnvFilesSection(CStdioFile& file) {
  ScanSections(file, "[ENV_Files]", true, [&](const CString& t) {
    m_envFiles.Add(t);
    return true;
  });
  return TRUE;
}

BOOL CServiceConfigObject::ReadHttpSection(CStdioFile& file) {
  // The first entry of any [HTTP] section is the web entry: the scan stops there.
  return !ScanSections(file, "[HTTP]", true, [&](const CString& t) {
    m_strWebEntry = t;
    return false;
  });
}

BOOL CServiceConfigObject::IsInactive() {
  CStdioFile file;
  if (!OpenTemplate(file, m_strTemplatePath)) return FALSE;
  CString line;
  while (file.ReadString(line))
    if (IsHeader(line, "[Inactive]")) return TRUE;
  return FALSE;
}

BOOL CServiceConfigObject::SetStartupParms(const CString& parms) {
  m_strStartupParms = parms;
  std::vector<std::string> lines;
  if (m_strTemplatePath.IsEmpty() || platform::ReadTextLines(m_strTemplatePath.str(), lines) != ERROR_SUCCESS)
    return FALSE;
  for (std::string& l : lines) {
    if (platform::ToUpper(l).find("STARTUPPARMS=") != std::string::npos) l = "StartUpParms=" + parms.str();
  }
  // Written whole through a temporary copy, so a failed write leaves the old template.
  return platform::RewriteTextFile(m_strTemplatePath.str(), lines) == ERROR_SUCCESS;
}

BOOL CServiceConfigObject::IsOrphanInstance() {
  if (IsInactive() || HasInstanceTemplate() || m_bIsTemplate) return FALSE;
  int slash = m_strTemplatePath.ReverseFind('\\');
  CString name = slash < 0 ? m_strTemplatePath : m_strTemplatePath.Mid(slash + 1);
  return name.Find('_') >= 0;
}
