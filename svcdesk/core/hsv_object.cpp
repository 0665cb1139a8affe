/*
 * Loads the management-server component from the template "ydrhsv.ini" in a given folder and adds
 * state that the base template read does not provide. The first constructor calls LocateAndLoad,
 * which sets the template path and then calls Load. Load runs the base read first, then builds the
 * environment and site file paths from the template folder. It then reads the auditing flag, reads
 * the environment only when a service was opened, and sets the SOAP flag when "yjpsrvr.dll" is
 * present.
 */
#include "svcdesk/core/hsv_object.h"

#include <vector>

#include "platform/file.h"
#include "platform/strings.h"

CHSVObject::CHSVObject(const CString& folder) {
  // Load returns only the base template result, so the constructor throws only when the template
  // itself cannot be read. A missing environment file or DLL only leaves the flags FALSE.
  if (!LocateAndLoad(folder)) throw CComponentLoadError(m_strTemplatePath);
}

CHSVObject::CHSVObject(CServiceHandle* service) : CServiceConfigObject(service) {}

CHSVObject::~CHSVObject() = default;

BOOL CHSVObject::LocateAndLoad(const CString& folder) {
  m_strTemplatePath = folder + "\\ydrhsv.ini";
  return Load();
}

BOOL CHSVObject::Load() {
  BOOL ok = CServiceConfigObject::Load();
  m_strGlobalSiteFilePath = InFolder("glb_site.txt");
  m_strEnvFilePath = InFolder("yrsenv");
  ReadAuditingFlag();
  // The base Load resets m_bDerivedFlag1 to FALSE, and ReadEnvironment can only turn it on, so the
  // flag stays FALSE when no service was found.
  if (m_bHasService) ReadEnvironment();
  m_bSoapServer = platform::FileExists(InFolder("yjpsrvr.dll").str());
  return ok;
}

BOOL CHSVObject::ReadAuditingFlag() {
  m_bAuditing = FALSE;
  std::vector<std::string> lines;
  if (m_strEnvFilePath.IsEmpty() || platform::ReadTextLines(m_strEnvFilePath.str(), lines) != ERROR_SUCCESS)
    return FALSE;
  for (const std::string& line : lines) {
    // Lines starting with '*' are skipped, as are lines without YHB_RUN. The first line that
    // passes decides the flag: for "YHB_RUN=X" the flag is FALSE and the loop stops, even if a
    // later line would match.
    if ((!line.empty() && line[0] == '*') || line.find("YHB_RUN") == std::string::npos) continue;
    m_bAuditing = line.find("YTVFEPRB.YTVCCTII") != std::string::npos;
    break;
  }
  return m_bAuditing;
}

void CHSVObject::ReadEnvironment() {
  std::vector<std::string> lines;
  if (platform::ReadTextLines(m_strEnvFilePath.str(), lines) != ERROR_SUCCESS) return;
  for (const std::string& line : lines) {
    // The match is case-insensitive, so "hsv_fto=yes" counts. "HSV_FTO = YES" does not, because of
    // the spaces.
    if (platform::ToUpper(line).find("HSV_FTO=YES") != std::string::npos) {
      m_bDerivedFlag1 = TRUE;
      return;
    }
  }
}

CString CHSVObject::GetLevelFilePath() {
  CString path = InFolder("ydrwihsv.lvl");
  // Returns an empty path, not the built one, when no level file exists.
  return platform::FileExists(path.str()) ? path : CString();
}

CString CHSVObject::GetRegistryEnvValue(const CString& name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, GetEnvironmentKeyPath(), 0, KEY_READ, &key) != ERROR_SUCCESS) return CString();
  // The buffer is zeroed and one byte larger than the size reported to the query, so byte 520
  // always stays zero and the CString built from it is terminated.
  char buffer[521] = {};
  DWORD size = 520;
  DWORD type = 0;
  LONG rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  return rc == ERROR_SUCCESS ? CString(buffer) : CString();
}
