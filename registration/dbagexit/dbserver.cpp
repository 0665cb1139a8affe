/*
 * Writes server records as "key : value" lines, refines an Oracle record from its init file, and
 * keeps the list that owns records in one vector per kind slot. Each kind's Dump writes its own
 * leading lines, then DumpCommon's three shared lines, and ends with the validity flag and a blank
 * line. ReadInitFile fills a still-empty server name from db_name and a still-empty error log from
 * user_dump_dest, and clears the valid flag when no name results. The list deletes a record it
 * cannot place, and in its destructor every record it holds.
 */
#include "registration/dbagexit/dbserver.h"

#include <string>

#include "platform/file.h"

namespace {

// Lines are examined in pieces of at most this many characters; a line of 262 characters gives
// pieces at offsets 0 and 200.
constexpr size_t kInitLineMax = 200;

// The text after the first "=" that follows `key` in `line`, trimmed; empty without "=".
CString ValueAfter(const std::string& line, size_t keyAt) {
  // The "=" is searched from the key's position, so the value is everything after it; only spaces
  // are trimmed, so "db_name   =   PROD  " gives "PROD".
  size_t eq = line.find('=', keyAt);
  if (eq == std::string::npos) return CString();
  std::string v = line.substr(eq + 1);
  size_t b = v.find_first_not_of(' ');
  size_t e = v.find_last_not_of(' ');
  // A value made only of spaces gives empty text, the same as a missing "=".
  return b == std::string::npos ? CString() : CString(v.substr(b, e - b + 1));
}

}  // namespace

void CDbServerRecord::DumpCommon(std::FILE* f) const {
  std::fprintf(f, "server_name : %s\n", m_serverName.GetString());
  std::fprintf(f, "service_name : %s\n", m_serviceName.GetString());
  std::fprintf(f, "errorlog_name : %s\n", m_errorLog.GetString());
}

void COracleServerRec::Dump(std::FILE* f) const {
  std::fprintf(f, "dollar_oracle : %s\n", m_home.GetString());
  std::fprintf(f, "ORA_version : %s\n", m_version.GetString());
  std::fprintf(f, "server_type : %s\n", "RDBMS Server");
  std::fprintf(f, "initora_filename : %s\n", m_initFile.GetString());
  DumpCommon(f);
  // The flag is printed as a number, 1 or 0.
  std::fprintf(f, "is_server_valid : %d\n\n", m_valid);
}

void CSybaseServerRec::Dump(std::FILE* f) const {
  std::fprintf(f, "dollar_sybase : %s\n", m_home.GetString());
  std::fprintf(f, "syb_version : %s\n", m_version.GetString());
  std::fprintf(f, "server_type : %s\n", "SQL Server");
  DumpCommon(f);
  std::fprintf(f, "is_server_valid : %d\n\n", m_valid);
}

void CSqlServerRec::Dump(std::FILE* f) const {
  std::fprintf(f, "dollar_mssqlserver : %s\n", m_home.GetString());
  std::fprintf(f, "server_version : %s\n", m_version.GetString());
  std::fprintf(f, "server_type : %s\n", "SQL Server");
  DumpCommon(f);
  std::fprintf(f, "is_server_valid : %d\n\n", m_valid);
}

void CInformixServerRec::Dump(std::FILE* f) const {
  std::fprintf(f, "dollar_server : %s\n", m_home.GetString());
  std::fprintf(f, "server_version : %s\n", m_version.GetString());
  std::fprintf(f, "server_type : %s\n", "Online");
  DumpCommon(f);
  std::fprintf(f, "config_file : %s\n", m_configFile.GetString());
  std::fprintf(f, "is_server_valid : %d\n\n", m_valid);
}

void COracleServerRec::ReadInitFile() {
  // Without an init file name the record is both invalid and marked as having no init file, and
  // nothing is opened.
  if (m_initFile.IsEmpty()) {
    m_valid = 0;
    m_hasInitFile = 0;
    return;
  }
  platform::File f;
  if (f.OpenRead(m_initFile.GetString(), platform::File::kText) != ERROR_SUCCESS) {
    // An unreadable file keeps the record valid only when it already has a server name.
    if (m_serverName.IsEmpty()) m_valid = 0;
    return;
  }
  std::string whole;
  for (std::string line; f.ReadLine(whole) == ERROR_SUCCESS;) {
    // Lines are taken in pieces of at most 200 characters, as they were read.
    for (size_t at = 0; at == 0 || at < whole.size(); at += kInitLineMax) {
      line = whole.substr(at, kInitLineMax);
      while (!line.empty() && line.back() == ' ') line.pop_back();
      // A piece counts as a comment only when '#' is its first character, so leading spaces keep a
      // "#" line in play, and a later piece of a long line can be skipped on its own.
      if (line.empty() || line[0] == '#') continue;
      // Only an empty name is filled, so the first db_name piece wins and later ones are ignored.
      if (m_serverName.IsEmpty()) {
        size_t k = line.find("db_name");
        if (k != std::string::npos) m_serverName = ValueAfter(line, k);
      }
      if (m_errorLog.IsEmpty()) {
        size_t k = line.find("user_dump_dest");
        if (k != std::string::npos) {
          CString dir = ValueAfter(line, k);
          m_errorLog = line.find('=', k) == std::string::npos ? CString() : dir + "\\" + m_sid + "ALRT.LOG";
        }
      }
    }
  }
  if (m_serverName.IsEmpty()) m_valid = 0;
}

CDbServerList::~CDbServerList() {
  for (auto& records : m_records) {
    // Records in each slot are deleted in reverse order of addition, and the slot is then emptied.
    for (auto it = records.rbegin(); it != records.rend(); ++it) delete *it;
    records.clear();
  }
}

void CDbServerList::Add(CDbServerRecord* record, int kind) {
  // A kind outside 0 to 15 deletes the record at once, so the caller's pointer must not be used
  // after the call.
  if (kind < 0 || kind >= kDbKindSlots) {
    delete record;
    return;
  }
  m_records[kind].push_back(record);
}

int CDbServerList::GetCount(int kind) const {
  // An out-of-range kind counts as 0, which also keeps GetAt, FindByName and ReadInitFiles from
  // indexing past the slots.
  return kind < 0 || kind >= kDbKindSlots ? 0 : int(m_records[kind].size());
}

CDbServerRecord* CDbServerList::GetAt(int index, int kind) const {
  if (index < 0 || index >= GetCount(kind)) return nullptr;
  return m_records[kind][size_t(index)];
}

CDbServerRecord* CDbServerList::FindByName(int kind, const CString& name) const {
  for (int i = 0; i < GetCount(kind); ++i) {
    // The comparison ignores case; the first match in order of addition is returned.
    if (m_records[kind][size_t(i)]->GetServerName().CompareNoCase(name) == 0) return m_records[kind][size_t(i)];
  }
  return nullptr;
}

void CDbServerList::ReadInitFiles(int kind) {
  // ReadInitFile is virtual, so kinds without their own version are left unchanged.
  for (int i = 0; i < GetCount(kind); ++i) m_records[kind][size_t(i)]->ReadInitFile();
}
