// What the installation exit hands from the installing user to the file writers: machine
// and installation settings in four forms, the open output files, and per kind the servers
// chosen for monitoring.
//
//   CDbAgentConfig config;
//   config.SetEtcPath("ETCPATH");
//   CString etc = config.GetEtcPath(kFormEffective);      // or "@ETCPATH@", "%ETCPATH%"
//   auto* m = new CMonitoredServer;
//   m->InitFromRecord(record);
//   config.AddMonitored(m, record.GetKind());
#pragma once

#include <vector>

#include "framework/cstring.h"
#include "registration/dbagexit/dbserver.h"

namespace platform {
class File;
}

// Forms of the configuration's getters.
constexpr int kFormStored = 0;
constexpr int kFormEffective = 1;
constexpr int kFormIniVariable = 2;    // @NAME@, expanded by the registration run
constexpr int kFormBatchVariable = 3;  // %NAME%, expanded by the command interpreter

constexpr int kMonitoredNewKind = 5;
constexpr const char* kDefaultPortNumber = "1999";

// The installation paths read from the registry; empty until read.
extern CString g_binPath, g_dllPath, g_etcPath, g_logPath;

class CMonitoredServer {
 public:
  virtual ~CMonitoredServer() = default;
  void InitFromRecord(const CDbServerRecord& record);

  int GetKind() const { return m_kind; }
  const CString& GetName() const { return m_name; }
  const CString& GetServiceName() const { return m_serviceName; }
  const CString& GetErrorLog() const { return m_errorLog; }
  const CString& GetHome() const { return m_home; }
  const CString& GetVersion() const { return m_version; }
  const CString& GetLogin() const { return m_login; }
  const CString& GetPassword() const { return m_password; }
  const CString& GetClusterServer() const { return m_clusterServer; }
  void SetName(const CString& v) { m_name = v; }
  void SetServiceName(const CString& v) { m_serviceName = v; }
  void SetErrorLog(const CString& v) { m_errorLog = v; }
  void SetHome(const CString& v) { m_home = v; }
  void SetVersion(const CString& v) { m_version = v; }
  void SetLogin(const CString& v) { m_login = v; }
  void SetPassword(const CString& v) { m_password = v; }
  void SetClusterServer(const CString& v) { m_clusterServer = v; }

 private:
  int m_kind = kMonitoredNewKind;
  CString m_name, m_serviceName, m_errorLog, m_home, m_version, m_login, m_password, m_clusterServer;
};

class CDbAgentConfig {
 public:
  CDbAgentConfig() = default;
  virtual ~CDbAgentConfig();
  CDbAgentConfig(const CDbAgentConfig&) = delete;
  CDbAgentConfig& operator=(const CDbAgentConfig&) = delete;

  // Each takes the name of an environment variable, read in the collector's reporting mode.
  void SetComputerName(const char* variable);
  void SetCellName(const char* variable);
  void SetPortNumber(const char* variable);
  // The installation path, when one was read, else the variable.
  void SetEtcPath(const char* variable);
  void SetLogPath(const char* variable);
  void SetBinPath(const char* variable);
  void SetDllPath(const char* variable);

  const CString& GetComputerName() const { return m_computerName; }
  CString GetEtcPath(int form) const;
  CString GetLogPath(int form) const;
  CString GetPortNumber(int form) const;
  CString GetBinPath(int form) const;
  const CString& GetDllPath() const { return m_dllPath; }

  void AddMonitored(CMonitoredServer* entry, int kind);
  int GetMonitoredCount(int kind) const;
  CMonitoredServer* GetMonitoredAt(int index, int kind) const;
  CMonitoredServer* FindMonitored(const CDbServerRecord& record, int kind) const;
  void RemoveMonitored(CMonitoredServer* entry, int kind);

  CString m_logFileName;
  platform::File* m_log = nullptr;
  platform::File* m_iniFile = nullptr;
  platform::File* m_batFile = nullptr;
  platform::File* m_includeFile = nullptr;
  int m_commonCollector = 0;

 private:
  CString m_computerName, m_cellName, m_portNumber, m_etcPath, m_logPath, m_binPath, m_dllPath;
  std::vector<CMonitoredServer*> m_monitored[kDbKindSlots];
};
