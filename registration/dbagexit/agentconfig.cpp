/*
 * Holds the settings the installation exit collects and the servers chosen for monitoring. Path
 * setters prefer installation paths already read into the globals and otherwise read the named
 * environment variable through the collector. Getters return a value in one of four forms: stored,
 * effective with fallbacks, or an @NAME@ or %NAME% placeholder. The config owns every
 * CMonitoredServer passed to AddMonitored and deletes it on removal, on rejection of a bad kind,
 * or when the config is destroyed.
 */
#include "registration/dbagexit/agentconfig.h"

#include <filesystem>

#include "diagnostics/collector/collector.h"
#include "platform/path.h"

CString g_binPath, g_dllPath, g_etcPath, g_logPath;

namespace {

CString FromEnvironment(const char* variable) {
  // A missing variable gives an empty string.
  char* v = coll_getenv(variable, kCollEnvReport, nullptr);
  CString out = v ? v : "";
  coll_free(v, __FILE__, __LINE__, "v");
  return out;
}

CString CurrentDirectory() {
  std::error_code ec;
  // The error_code overload reports failure through ec and an empty path instead of throwing. The
  // result is cut to at most 259 characters.
  std::string cwd = platform::ToWindowsPath(std::filesystem::current_path(ec));
  return CString(cwd.substr(0, 259).c_str());
}

// Guards every index into the per-kind array.
bool ValidKind(int kind) { return kind >= 0 && kind < kDbKindSlots; }

}  // namespace

void CMonitoredServer::InitFromRecord(const CDbServerRecord& r) {
  m_kind = r.GetKind();
  m_name = r.GetServerName();
  m_serviceName = r.GetServiceName();
  m_errorLog = r.GetErrorLog();
  m_home = r.GetHome();
  m_version = r.GetVersion();
  m_clusterServer = r.GetClusterServer();
  // Login and password are cleared so the properties dialog fills them with the default login.
  m_login = "";
  m_password = "";
}

CDbAgentConfig::~CDbAgentConfig() {
  for (auto& entries : m_monitored) {
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) delete *it;
    entries.clear();
  }
}

void CDbAgentConfig::SetComputerName(const char* v) { m_computerName = FromEnvironment(v); }
void CDbAgentConfig::SetCellName(const char* v) { m_cellName = FromEnvironment(v); }
void CDbAgentConfig::SetPortNumber(const char* v) { m_portNumber = FromEnvironment(v); }
// A non-empty global, read from the registry, wins over the environment variable.
void CDbAgentConfig::SetEtcPath(const char* v) { m_etcPath = g_etcPath.IsEmpty() ? FromEnvironment(v) : g_etcPath; }
void CDbAgentConfig::SetLogPath(const char* v) { m_logPath = g_logPath.IsEmpty() ? FromEnvironment(v) : g_logPath; }
void CDbAgentConfig::SetBinPath(const char* v) { m_binPath = g_binPath.IsEmpty() ? FromEnvironment(v) : g_binPath; }
void CDbAgentConfig::SetDllPath(const char* v) { m_dllPath = g_dllPath.IsEmpty() ? FromEnvironment(v) : g_dllPath; }

CString CDbAgentConfig::GetEtcPath(int form) const {
  switch (form) {
    // An empty etc path falls back to the current directory.
    case kFormEffective: return m_etcPath.IsEmpty() ? CurrentDirectory() : m_etcPath;
    case kFormIniVariable: return "@ETCPATH@";
    case kFormBatchVariable: return "%ETCPATH%";
    default: return m_etcPath;
  }
}

CString CDbAgentConfig::GetLogPath(int form) const {
  switch (form) {
    // Built from the stored etc path, not the effective one: "C:\\agent" gives "C:\\agent\\log".
    case kFormEffective: return m_logPath.IsEmpty() ? m_etcPath + "\\log" : m_logPath;
    case kFormIniVariable: return "@LOGPATH@";
    case kFormBatchVariable: return "%LOGPATH%";
    default: return m_logPath;
  }
}

CString CDbAgentConfig::GetPortNumber(int form) const {
  switch (form) {
    case kFormStored: return m_portNumber;
    // Unlike the etc and log getters, an unknown form here returns an empty string.
    case kFormEffective: return m_portNumber.IsEmpty() ? CString(kDefaultPortNumber) : m_portNumber;
    case kFormIniVariable: return "@PORTNUMBER@";
    case kFormBatchVariable: return "%PORTNUMBER%";
    default: return CString();
  }
}

CString CDbAgentConfig::GetBinPath(int form) const {
  switch (form) {
    case kFormStored: return m_binPath;
    // Falls back through the effective etc path, so an empty bin and etc path give the current
    // directory.
    case kFormEffective: return m_binPath.IsEmpty() ? GetEtcPath(kFormEffective) : m_binPath;
    case kFormIniVariable: return "@BINPATH@";
    case kFormBatchVariable: return "%BINPATH%";
    default: return CString();
  }
}

void CDbAgentConfig::AddMonitored(CMonitoredServer* entry, int kind) {
  // The config takes ownership even on failure: an entry with an invalid kind is deleted at once.
  if (!ValidKind(kind)) {
    delete entry;
    return;
  }
  m_monitored[kind].push_back(entry);
}

int CDbAgentConfig::GetMonitoredCount(int kind) const { return ValidKind(kind) ? int(m_monitored[kind].size()) : 0; }

CMonitoredServer* CDbAgentConfig::GetMonitoredAt(int index, int kind) const {
  if (index < 0 || index >= GetMonitoredCount(kind)) return nullptr;
  return m_monitored[kind][size_t(index)];
}

CMonitoredServer* CDbAgentConfig::FindMonitored(const CDbServerRecord& r, int kind) const {
  for (int i = 0; i < GetMonitoredCount(kind); ++i) {
    CMonitoredServer* m = m_monitored[kind][size_t(i)];
    // Login, password and cluster server are not compared, so only record fields decide a match.
    if (std::string_view(m->GetName()) == std::string_view(r.GetServerName()) &&
        std::string_view(m->GetServiceName()) == std::string_view(r.GetServiceName()) &&
        std::string_view(m->GetErrorLog()) == std::string_view(r.GetErrorLog()) &&
        std::string_view(m->GetHome()) == std::string_view(r.GetHome()) &&
        std::string_view(m->GetVersion()) == std::string_view(r.GetVersion()))
      return m;
  }
  return nullptr;
}

void CDbAgentConfig::RemoveMonitored(CMonitoredServer* entry, int kind) {
  if (!ValidKind(kind)) return;
  auto& v = m_monitored[kind];
  // Searches from the back and deletes only the last match. An entry not in the vector is neither
  // removed nor deleted.
  for (size_t i = v.size(); i-- > 0;) {
    if (v[i] == entry) {
      delete entry;
      v.erase(v.begin() + long(i));
      return;
    }
  }
}
