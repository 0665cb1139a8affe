/*
 * Builds the management server's component object from its template folder or around a registered
 * service, and installs a factory creator that hands other kinds on. Load runs the base load,
 * places the global-site and environment file paths in the template folder, then reads flags.
 * Auditing comes from the first active run line, m_bDerivedFlag1 from an HSV_FTO=YES line (only
 * with a registered service), and SOAP from the library file's presence.
 */
#include "svcdesk/servers/hsv_object.h"

#include <vector>

#include "platform/file.h"
#include "platform/strings.h"

CHSVObject::CHSVObject(const CString& folder) {
  // A template that cannot be loaded makes construction fail with its path.
  if (!LocateAndLoad(folder)) throw CComponentLoadError(m_strTemplatePath);
}

CHSVObject::CHSVObject(CServiceHandle* service) : CServiceConfigObject(service) {}

CHSVObject::~CHSVObject() = default;

BOOL CHSVObject::LocateAndLoad(const CString& folder) {
  m_strTemplatePath = folder + "\\" + kHsvTemplateName;
  return Load();
}

BOOL CHSVObject::Load() {
  BOOL ok = CServiceConfigObject::Load();
  m_strGlobalSiteFilePath = InFolder(kHsvGlobalSiteFileName);
  m_strEnvFilePath = InFolder(kHsvEnvFileName);
  ReadAuditingFlag();
  if (m_bHasService) ReadEnvironment();
  m_bSoapServer = platform::FileExists(InFolder(kHsvSoapLibraryName).str());
  return ok;
}

// Only the first line that is not "*"-commented and contains YHB_RUN decides, matched
// case-sensitively; an empty path or an unreadable file gives FALSE.
BOOL CHSVObject::ReadAuditingFlag() {
  m_bAuditing = FALSE;
  std::vector<std::string> lines;
  if (m_strEnvFilePath.IsEmpty() || platform::ReadTextLines(m_strEnvFilePath.str(), lines) != ERROR_SUCCESS)
    return FALSE;
  for (const std::string& line : lines) {
    if ((!line.empty() && line[0] == '*') || line.find("YHB_RUN") == std::string::npos) continue;
    m_bAuditing = line.find(kAuditingModule) != std::string::npos;
    break;
  }
  return m_bAuditing;
}

// Matching is on the upper-cased line, so "hsv_fto=yes" also counts; the flag is only ever set
// here.
void CHSVObject::ReadEnvironment() {
  std::vector<std::string> lines;
  if (platform::ReadTextLines(m_strEnvFilePath.str(), lines) != ERROR_SUCCESS) return;
  for (const std::string& line : lines) {
    if (platform::ToUpper(line).find("HSV_FTO=YES") != std::string::npos) {
      m_bDerivedFlag1 = TRUE;
      return;
    }
  }
}

CString CHSVObject::GetLevelFilePath() {
  CString path = InFolder(kHsvLevelFileName);
  return platform::FileExists(path.str()) ? path : CString();
}

CString CHSVObject::GetRegistryEnvValue(const CString& name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, GetEnvironmentKeyPath(), 0, KEY_READ, &key) != ERROR_SUCCESS) return CString();
  // The 520-byte limit leaves the last byte zero, so the value stays terminated; any failure gives
  // an empty string.
  char buffer[521] = {};
  DWORD size = 520;
  DWORD type = 0;
  LONG rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? CString(buffer) : CString();
}

// --- the factory's constructor ---------------------------------------------------------------

namespace {

ComponentCreator g_previousCreator = nullptr;

CServiceConfigObject* ChainedCreator(ComponentKind kind, const CString& templatePath, CServiceHandle* service) {
  if (kind == ComponentKind::ManagementServer) return CreateHsvObject(templatePath, service);
  return g_previousCreator(kind, templatePath, service);
}

}  // namespace

CServiceConfigObject* CreateHsvObject(const CString& templatePath, CServiceHandle* service) {
  if (service) return new CHSVObject(service);
  // "C:\h\ydrhsv.ini" gives the folder "C:\h"; a path without a backslash gives an empty folder.
  int slash = templatePath.ReverseFind('\\');
  return new CHSVObject(slash < 0 ? CString() : templatePath.Left(slash));
}

void InstallHsvComponentCreator() {
  ComponentCreator previous = SetComponentCreator(&ChainedCreator);
  // A second install would otherwise record ChainedCreator as its own predecessor, and other kinds
  // would loop back into it.
  if (previous != &ChainedCreator) g_previousCreator = previous;
}
