// Database server records of the four kinds and the list that owns them for one call of the
// database agents' installation exit.
//
//   CDbServerList list("");
//   auto* rec = new COracleServerRec("");
//   rec->SetServerName("ORCL");
//   list.Add(rec, kDbKindOracle);
//   list.ReadInitFiles(kDbKindOracle);
//   rec->Dump(stream);
#pragma once

#include <cstdio>
#include <vector>

#include "framework/cstring.h"

// Kind numbers are also indices into the list's slots; Add accepts any index below kDbKindSlots,
// including slots these four kinds do not use.
constexpr int kDbKindOracle = 1;
constexpr int kDbKindSybase = 2;
constexpr int kDbKindSqlServer = 3;
constexpr int kDbKindInformix = 4;
constexpr int kDbKindSlots = 16;

// Abstract base of the four record kinds: each subclass fixes the kind at construction, and the
// valid and init-file flags start at 1.
class CDbServerRecord {
 public:
  virtual ~CDbServerRecord() = default;
  // Refines the record from the server's own files; nothing for most kinds.
  virtual void ReadInitFile() {}
  // Writes the record as "key : value" lines, one field per line.
  virtual void Dump(std::FILE* stream) const = 0;

  int GetKind() const { return m_kind; }
  int IsValid() const { return m_valid; }
  int HasInitFile() const { return m_hasInitFile; }
  const CString& GetServerName() const { return m_serverName; }
  const CString& GetServiceName() const { return m_serviceName; }
  const CString& GetErrorLog() const { return m_errorLog; }
  const CString& GetHome() const { return m_home; }
  const CString& GetVersion() const { return m_version; }
  // The cluster server is not printed by any Dump shown.
  const CString& GetClusterServer() const { return m_clusterServer; }
  void SetServerName(const CString& v) { m_serverName = v; }
  void SetServiceName(const CString& v) { m_serviceName = v; }
  void SetErrorLog(const CString& v) { m_errorLog = v; }
  void SetHome(const CString& v) { m_home = v; }
  void SetVersion(const CString& v) { m_version = v; }
  void SetClusterServer(const CString& v) { m_clusterServer = v; }

 protected:
  explicit CDbServerRecord(int kind) : m_kind(kind) {}
  // Writes the server name, service name and error log lines; each kind's Dump calls it between
  // its own lines.
  void DumpCommon(std::FILE* stream) const;

  int m_kind;
  // Lowered to 0 only by the Oracle ReadInitFile in the code shown.
  int m_valid = 1;
  int m_hasInitFile = 1;
  CString m_serverName;
  CString m_serviceName;
  CString m_errorLog;
  CString m_home;
  CString m_version;
  CString m_clusterServer;
};

class COracleServerRec : public CDbServerRecord {
 public:
  // The sid is part of the error log file name that ReadInitFile builds from user_dump_dest.
  explicit COracleServerRec(const CString& sid) : CDbServerRecord(kDbKindOracle), m_sid(sid) {}
  void ReadInitFile() override;
  void Dump(std::FILE* stream) const override;
  const CString& GetSid() const { return m_sid; }
  const CString& GetInitFile() const { return m_initFile; }
  void SetSid(const CString& v) { m_sid = v; }
  void SetInitFile(const CString& v) { m_initFile = v; }

 private:
  CString m_sid;
  // When empty, ReadInitFile marks the record invalid and as having no init file.
  CString m_initFile;
};

class CSybaseServerRec : public CDbServerRecord {
 public:
  CSybaseServerRec() : CDbServerRecord(kDbKindSybase) {}
  void Dump(std::FILE* stream) const override;
  const CString& GetStartArg0() const { return m_startArg0; }
  void SetStartArg0(const CString& v) { m_startArg0 = v; }

 private:
  // Not written by Dump.
  CString m_startArg0;
};

class CSqlServerRec : public CDbServerRecord {
 public:
  CSqlServerRec() : CDbServerRecord(kDbKindSqlServer) {}
  void Dump(std::FILE* stream) const override;
  const CString& GetMasterDataFile() const { return m_masterDataFile; }
  void SetMasterDataFile(const CString& v) { m_masterDataFile = v; }

 private:
  // Not written by Dump.
  CString m_masterDataFile;
};

class CInformixServerRec : public CDbServerRecord {
 public:
  CInformixServerRec() : CDbServerRecord(kDbKindInformix) {}
  void Dump(std::FILE* stream) const override;
  const CString& GetConfigFile() const { return m_configFile; }
  void SetConfigFile(const CString& v) { m_configFile = v; }

 private:
  // Printed after the common lines, just before the validity flag.
  CString m_configFile;
};

// Holds raw owning pointers; copying is deleted so each record is released by exactly one list.
class CDbServerList {
 public:
  // The name is only stored and returned.
  explicit CDbServerList(const CString& name) : m_name(name) {}
  ~CDbServerList();
  CDbServerList(const CDbServerList&) = delete;
  CDbServerList& operator=(const CDbServerList&) = delete;

  // Takes ownership; a kind outside 0 to 15 deletes the record.
  void Add(CDbServerRecord* record, int kind);
  int GetCount(int kind) const;
  // Null for an index or kind out of range.
  CDbServerRecord* GetAt(int index, int kind) const;
  // Matches names ignoring case; null when nothing matches or the kind is out of range.
  CDbServerRecord* FindByName(int kind, const CString& name) const;
  // Calls ReadInitFile on every record of one kind, in order of addition.
  void ReadInitFiles(int kind);
  const CString& GetName() const { return m_name; }

 private:
  CString m_name;
  // One vector per kind number, indexed directly by the kind.
  std::vector<CDbServerRecord*> m_records[kDbKindSlots];
};
