/*
 * Writes, for each kind of database that has monitored servers, an include list, a start batch and
 * an agent ini for each server, and routes all text to the console, the log or an open file.
 * WriteIncludeLists drives it: it opens the kind's include list into c.m_includeFile, then
 * WriteBatch and WriteIni go over the kind's servers. WriteIni adds an "Add=" line for each ini to
 * that list. Each output file is opened through Replace into a slot of the config, written through
 * WriteDbAgentChannel or Put, then deleted and set back to null, so at most one ini and one batch
 * are open at a time. A slot left null makes writes to its channel be dropped without error.
 */
#include "registration/dbagexit/writers.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "diagnostics/collector/collector.h"
#include "platform/environment.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "platform/strings.h"

namespace {

// One row per kind: the name formats take the effective ETC path and then the server name, and the
// remaining fields fill ini sections and labels.
struct KindFiles {
  int kind;
  const char* code;
  const char* include;
  const char* iniFormat;
  const char* batFormat;
  const char* stem;
  const char* title;
  const char* product;  // in labels: Oracle, Sybase, MSSQL, Informix
  const char* vrxDesc;
  const char* ycqDesc;
};

const KindFiles kKinds[] = {
    {kDbKindOracle, "YBH", "ybhinc.ini", "%s\\YBHQMG_%s.ini", "%s\\Oracle_%s.bat", "TVGOracle",
     ";Varnix Vantage Deck TVG for Oracle  Product Initialization File\n", "Oracle", "Varnix Oracle Monitoring Agent",
     "Oracle Monitoring Agent"},
    {kDbKindSybase, "YBM", "ybminc.ini", "%s\\YBMQMG_%s.ini", "%s\\Sybase_%s.bat", "TVGSybase",
     ";Varnix Vantage Deck TVG for Sybase Product Initialization File\n", "Sybase", "Varnix Sybase Monitoring Agent",
     "Sybase Monitoring Agent"},
    {kDbKindSqlServer, "YBJ", "ybjinc.ini", "%s\\YBJQMG_%s.ini", "%s\\MSMSQL_%s.bat", "TVGMSSQL",
     ";Varnix Vantage Deck TVG for Microsoft SQL Server Product Initialization File\n", "MSSQL",
     "Varnix MSSQL Server Monitoring Agent", "MSSQL Server Monitoring Agent"},
    {kDbKindInformix, "YBK", "ybkinc.ini", "%s\\YBKQMG_%s.ini", "%s\\Informix_%s.bat", "TVGInformix",
     ";Varnix Vantage Deck TVG for Informix  Product Initialization File\n", "Informix",
     "Varnix Informix Monitoring Agent", "Informix Monitoring Agent"},
};

// The row for a kind sits at index kind - 1, so the table's order must follow the kind numbers,
// and a kind outside them has no row.
const KindFiles& Files(int kind) { return kKinds[kind - 1]; }

std::string Format(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // Measured on a copy, because a va_list can be walked only once and the second call needs it
  // too. A result of 0 or a format error gives an empty string.
  int n = std::vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  if (n <= 0) return std::string();
  // One more byte holds vsnprintf's ending '\0', and it is cut off after the write. Example:
  // "Add=%s\n" with "a.ini" measures 10, is written into 11 bytes and is resized to 10.
  std::string out(size_t(n) + 1, '\0');
  std::vsnprintf(out.data(), out.size(), format, args);
  out.resize(size_t(n));
  return out;
}

// The format attribute makes the compiler check the arguments against the format, as it does for
// printf.
std::string Sprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Sprintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string s = Format(format, args);
  va_end(args);
  return s;
}

// A file that failed to open, or was already closed, leaves a null slot; the text is then lost
// without error.
void Put(platform::File* f, const std::string& text) {
  if (f) f->Write(text);
}

// Files that hold a password are for their owner only.
void OwnerOnly(platform::File& f) {
  std::error_code ec;
  // Errors are held in ec and ignored, so a file system without these rights still gets the file;
  // OpenInto calls this before any password is written.
  std::filesystem::permissions(f.NativePath(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                               ec);
}

// The collector code of a server: the Oracle release picks YBN, YBP or YBH.
std::string CollectorCode(const CMonitoredServer& m) {
  // Examples: "8.1.7" gives YBN and "9.2" gives YBP; "8.0" or "10.2" gives YBH. The other kinds
  // take the code in their row.
  if (m.GetKind() != kDbKindOracle) return Files(m.GetKind()).code;
  std::string v = m.GetVersion().GetString();
  if (v.rfind("8.1", 0) == 0) return "YBN";
  if (!v.empty() && v[0] == '9') return "YBP";
  return "YBH";
}

std::string CollectorProgram(const CDbAgentConfig& c, const CMonitoredServer& m) {
  // m_commonCollector set to 1 gives the shared program YQBCOLL; any other value gives the code's
  // own program, such as YBNCOLL.
  return c.m_commonCollector == 1 ? "YQBCOLL" : CollectorCode(m) + "COLL";
}

// SYBASE_OCS: the home alone before release 12, else its OCS-12_<minor> folder.
std::string SybaseOcs(const CMonitoredServer& m) {
  std::string v = m.GetVersion().GetString();
  std::string home = m.GetHome().GetString();
  // atoi reads only the leading digits, so "11.9" gives the home alone, and a version with no
  // leading number counts as 0.
  if (std::atoi(v.c_str()) < 12) return home;
  size_t dot = v.find('.');
  // Only the digit after the first dot is kept: "12.5.1" gives home\OCS-12_5, and "12" with no dot
  // gives home\OCS-12_.
  std::string minor = dot != std::string::npos && dot + 1 < v.size() ? v.substr(dot + 1, 1) : std::string();
  return home + "\\OCS-12_" + minor;
}

const char* NamedInstance(const CMonitoredServer& m) {
  std::string computer = platform::GetEnvironmentValue("COMPUTERNAME").value_or("");
  // "0" when the server's name equals COMPUTERNAME in any case, else "1"; an unset COMPUTERNAME
  // compares as empty text.
  return platform::EqualsNoCase(m.GetName().GetString(), computer) ? "0" : "1";
}

bool CanRead(const std::string& path) {
  platform::File f;
  return f.OpenRead(path) == ERROR_SUCCESS;
}

enum class Replaced { kOpen, kSkip, kStop };

// Deletes an earlier file (once: one that stays is reported and skipped), then opens it anew,
// making its folders when needed.
Replaced Replace(CDbAgentConfig& c, const std::string& path, int (*open)(CDbAgentConfig&, const char*)) {
  // An earlier file is deleted before being opened anew. If it exists but cannot be deleted, the
  // server is skipped and the others are still written.
  if (CanRead(path) && platform::DeleteFile(path) != ERROR_SUCCESS) {
    WriteDbAgentChannel(c, kChannelConsole, "Can't delete '%s', skipped\n", path.c_str());
    return Replaced::kSkip;
  }
  if (open(c, path.c_str())) return Replaced::kOpen;
  // The first open fails when the folders are missing, so they are made and the open is tried once
  // more. kStop makes the caller give up the rest of the kind.
  return CreateFoldersForFile(c, path.c_str()) && open(c, path.c_str()) ? Replaced::kOpen : Replaced::kStop;
}

// The Informix program regcopy of the server's home, started without a shell and waited for.
void RunRegcopy(const CMonitoredServer& m) {
  std::string program = std::string(m.GetHome().GetString()) + "\\bin\\regcopy.exe";
  platform::ProcessHandle p;
  // A failure to start is ignored; when the program starts, the wait has no limit, so a program
  // that does not end holds up the whole exit.
  if (platform::CreateProcessArgv({program}, platform::ProcessOptions(), p) == ERROR_SUCCESS) p.Wait(INFINITE);
}

void CopyTestSettings(CDbAgentConfig& c) {
  std::vector<std::string> lines;
  // Read from the current folder; with no such file, nothing is added.
  if (platform::ReadTextLines("yqbtset.ini", lines) != ERROR_SUCCESS) return;
  for (const std::string& l : lines) Put(c.m_iniFile, l + "\n");
}

void WriteIni(CDbAgentConfig& c, int kind, int count) {
  const KindFiles& k = Files(kind);
  for (int i = 0; i < count; ++i) {
    // A null entry is skipped, but i still counts it, so the section numbers follow positions in
    // the list and can leave gaps.
    CMonitoredServer* m = c.GetMonitoredAt(i, kind);
    if (!m) continue;
    std::string name = m->GetName().GetString();
    std::string path = Sprintf(k.iniFormat, c.GetEtcPath(kFormEffective).GetString(), name.c_str());
    Replaced r = Replace(c, path, OpenAgentIniFile);
    if (r == Replaced::kStop) return;
    if (r == Replaced::kSkip) continue;
    // The include list, open during the whole kind, names each ini that was opened.
    WriteDbAgentChannel(c, kChannelInclude, "Add=%s\n", path.c_str());
    std::string code = CollectorCode(*m);
    auto w = [&](const std::string& s) { Put(c.m_iniFile, s); };
    w(";\n");
    w(k.title);
    w(";Generated by the database agent configuration of this installation.\n");
    w(";\n;This file is generated from yqbntsup program.\n;\n\n");
    w("[Identity]\n");
    w(Sprintf("VrxProd=%s\nVrxVers=301\nVrxDesc=%s\nVrxTask=%s\nYcqDesc=%s\nYcqVers=V301\n\n", k.code, k.vrxDesc,
              name.c_str(), k.ycqDesc));
    if (kind == kDbKindSybase) w(Sprintf("VARNIX_HOME=%s\n", c.GetEtcPath(kFormIniVariable).GetString()));
    w(Sprintf("INSTANCENAME=%s\n", name.c_str()));
    if (kind != kDbKindSybase) w(Sprintf("VARNIX_HOME=%s\n", c.GetEtcPath(kFormIniVariable).GetString()));
    w("\n[Local Settings]\n");
    w(Sprintf("COLL_CTL_HOME=%s\nYNW_PORTS=(2 135 %s)\nYNW_FAMILIES=@Protocol@\nCOLL_LOGON=%s\nCOLL_PASSWORD=%s\n"
              "COLL_ERRORLOG=%s\n",
              c.GetEtcPath(kFormIniVariable).GetString(), c.GetPortNumber(kFormIniVariable).GetString(),
              m->GetLogin().GetString(), m->GetPassword().GetString(), m->GetErrorLog().GetString()));
    if (kind == kDbKindSybase) {
      w(Sprintf("COLL_VERSION=YBM\nCOLL_DBVERSION=%s\nSYBASE_OCS=%s\n", m->GetVersion().GetString(),
                SybaseOcs(*m).c_str()));
    } else if (kind == kDbKindSqlServer) {
      w(Sprintf("COLL_CLUSTERSERVER=%s\nCOLL_VERSION=YBJ\n", m->GetClusterServer().GetString()));
    } else {
      w(Sprintf("COLL_VERSION=%s\n", code.c_str()));
    }
    w("COLL_SERVERID=@INSTANCENAME@\nCOLL_HOSTNAME=@COMPUTERNAME@\n");
    w(kind == kDbKindInformix ? "COLL_PREFIX=\\TEMP\n" : "COLL_PREFIX=TEMP\n");
    w("COLL_USESHM=1\n");
    // Goes to c.m_iniFile through kChannelIni, so it lands between COLL_USESHM and COLL_HOME in
    // this file.
    WriteIniCollectorBinPath(c);
    w(Sprintf("COLL_HOME=%s\n", c.GetLogPath(kFormIniVariable).GetString()));
    const char* home = m->GetHome().GetString();
    switch (kind) {
      case kDbKindOracle:
        w(Sprintf("ORACLE_HOME=%s\nORACLE_SID=%s\nCOLL_DBHOME=%s\nVXAGF_PRODUCT=AFF_ALL_ORACLE\nCONFIG_VERSION=2.0.0\n",
                  home, name.c_str(), home));
        break;
      case kDbKindSybase:
        w("VXAGF_PRODUCT=AFF_ALL_SYBASE\nCONFIG_VERSION=2.0.0\n");
        break;
      case kDbKindSqlServer:
        w(Sprintf("MSSQL_HOME=%s\nCONFIG_VERSION=2.0.0\nYBJ_NAMED_INSTANCE=%s\n", home, NamedInstance(*m)));
        break;
      default:
        w(Sprintf("INFORMIXDIR=%s\nINFORMIXSERVER=%s\nONCONFIG=onconfig\nINFORMIXSQLHOSTS=\\\\%s\n"
                  "VXAGF_PRODUCT=AFF_ALL_INFORMIX\nCONFIG_VERSION=2.0.0\n",
                  home, name.c_str(), c.GetComputerName().GetString()));
    }
    w("\n[Services]\n");
    // Both service names take the index i of the server, as in "Add=TVGOracleAgent0".
    w(Sprintf("Add=%sAgent%d\nAdd=%sCollector%d\n\n", k.stem, i, k.stem, i));
    CString binPath = c.GetBinPath(kFormIniVariable);
    const char* bin = binPath.GetString();
    w(Sprintf("[%sAgent%d]\nName=%sAGENT%d\nLabel=Varnix Trivanta Agent for %s Instance %s\n"
              "Service=%sAGENT.EXE -Hkey \"@VrxProd@\\@VrxVers@\\@VrxTask@\"\nPath=%s\nStart=Auto\nAction=NOStart\n\n",
              k.stem, i, k.code, i, k.product, name.c_str(), k.code, bin));
    w(Sprintf("[%sCollector%d]\nName=%sCOLL%d\nLabel=Varnix Collector for %s Instance %s\n"
              "Service=%s.EXE -Hkey \"@VrxProd@\\@VrxVers@\\@VrxTask@\"\nPath=%s\nStart=Auto\nAction=NOStart\n",
              k.stem, i, k.code, i, k.product, name.c_str(), CollectorProgram(c, *m).c_str(), bin));
    // The lines of yqbtset.ini go at the end of the ini, after the service sections.
    CopyTestSettings(c);
    // Closed before the next server, so that server's Replace opens into an empty slot.
    delete c.m_iniFile;
    c.m_iniFile = nullptr;
    WriteDbAgentChannel(c, kChannelConsole, "Finished generating %s file\n", path.c_str());
    // Runs only after the ini is closed and written out.
    if (kind == kDbKindInformix) RunRegcopy(*m);
  }
}

void WriteBatch(CDbAgentConfig& c, int kind, int count) {
  const KindFiles& k = Files(kind);
  for (int i = 0; i < count; ++i) {
    CMonitoredServer* m = c.GetMonitoredAt(i, kind);
    if (!m) continue;
    std::string name = m->GetName().GetString();
    std::string path = Sprintf(k.batFormat, c.GetEtcPath(kFormEffective).GetString(), name.c_str());
    Replaced r = Replace(c, path, OpenStartBatchFile);
    if (r == Replaced::kStop) return;
    if (r == Replaced::kSkip) continue;
    std::string code = CollectorCode(*m);
    const char* home = m->GetHome().GetString();
    auto w = [&](const std::string& s) { Put(c.m_batFile, s); };
    // Sybase batches start straight with REM; the others begin with a blank line.
    if (kind != kDbKindSybase) w("\n");
    w(Sprintf("REM BATCH FOR STARTING UP %s AGENT\nREM MODIFY THESE ENVIRONMENT VARIABLES\n\n", k.code));
    w(Sprintf("SET VARNIX_HOME=%s\nSET YNW_PORTS=(2 135 %s)\n", c.GetEtcPath(kFormEffective).GetString(),
              c.GetPortNumber(kFormEffective).GetString()));
    std::string credentials = Sprintf("SET INST=%s\nSET COLL_LOGON=%s\nSET COLL_PASSWORD=%s\n", name.c_str(),
                                      m->GetLogin().GetString(), m->GetPassword().GetString());
    std::string errorLog = Sprintf("SET COLL_ERRORLOG=%s\n", m->GetErrorLog().GetString());
    switch (kind) {
      case kDbKindOracle:
        w(Sprintf("SET ORACLE_HOME=%s\nSET ORACLE_SID=%s\nSET COLL_DBHOME=%s\n", home, name.c_str(), home));
        w(errorLog + credentials);
        break;
      case kDbKindSybase:
        w(credentials);
        break;
      case kDbKindSqlServer:
        w(Sprintf("SET MSSQL_HOME=%s\n", home) + errorLog + credentials +
          Sprintf("SET COLL_CLUSTERSERVER=%s\n", m->GetClusterServer().GetString()));
        break;
      default:
        w(Sprintf("SET INFORMIXDIR=%s\nSET INFORMIXSERVER=%s\nSET ONCONFIG=onconfig\nSET INFORMIXSQLHOSTS=\\\\%s\n",
                  home, name.c_str(), c.GetComputerName().GetString()) +
          errorLog + credentials);
    }
    // Goes into c.m_batFile through kChannelBatch, so it is the last line before the marker.
    WriteBatchCollectorBinPath(c);
    w("\nREM DON'T MODIFY THE FOLLOWING\n\n");
    if (kind == kDbKindSybase) w(errorLog);
    // Not passed through Sprintf, so %INST% and %VARNIX_HOME% stay as written for the batch to
    // expand.
    w("SET COLL_SERVERID=%INST%\nSET COLL_HOSTNAME=%COMPUTERNAME%\nSET COLL_PREFIX=TEMP\nSET COLL_USESHM=1\n"
      "SET COLL_CTL_HOME=%VARNIX_HOME%\n");
    std::string logHome = Sprintf("SET COLL_HOME=%s\n", c.GetLogPath(kFormEffective).GetString());
    switch (kind) {
      case kDbKindOracle:
        // In Sprintf, "%%PATH%%" becomes "%PATH%", so the batch puts the home's bin in front of
        // the PATH it inherits.
        w(logHome + Sprintf("SET COLL_VERSION=%s\nSET VXAGF_PRODUCT=AFF_ALL_ORACLE\nSET PATH=%s\\bin;%%PATH%%\n",
                            code.c_str(), home));
        break;
      case kDbKindSybase:
        w(Sprintf("SET COLL_VERSION=YBM\nSET COLL_DBVERSION=%s\nSET SYBASE_OCS=%s\n", m->GetVersion().GetString(),
                  SybaseOcs(*m).c_str()) +
          logHome + "SET VXAGF_PRODUCT=AFF_ALL_SYBASE\n");
        break;
      case kDbKindSqlServer:
        w(logHome + "SET COLL_VERSION=YBJ\n" + Sprintf("SET YBJ_NAMED_INSTANCE=%s\n", NamedInstance(*m)));
        break;
      default:
        w(logHome + "SET COLL_VERSION=YBK\n");
    }
    w("\nREM START COLLECTOR and AGENT\n");
    w(Sprintf("START /MIN %s -console \n", CollectorProgram(c, *m).c_str()));
    w(Sprintf("START /MIN %sAGENT -console -hkey \"%s\\301\\%s\"\n", k.code, k.code, name.c_str()));
    delete c.m_batFile;
    c.m_batFile = nullptr;
    WriteDbAgentChannel(c, kChannelConsole, "Finished generating %s file\n", path.c_str());
    if (kind == kDbKindInformix) RunRegcopy(*m);
  }
}

int OpenInto(CDbAgentConfig& c, platform::File*& slot, const char* path) {
  // Any file still held by the slot is closed first; on failure the slot stays null, so writes to
  // its channel are dropped.
  delete slot;
  slot = nullptr;
  auto f = std::make_unique<platform::File>();
  if (f->Create(path, platform::File::kText) != ERROR_SUCCESS) {
    WriteDbAgentChannel(c, kChannelConsole, "\nCan't open file '%s'\n", path);
    return 0;
  }
  // Restricted before the slot takes the file, so no password is written to it while others can
  // still read it.
  OwnerOnly(*f);
  slot = f.release();
  return 1;
}

}  // namespace

int OpenAgentIniFile(CDbAgentConfig& c, const char* path) { return OpenInto(c, c.m_iniFile, path); }
int OpenStartBatchFile(CDbAgentConfig& c, const char* path) { return OpenInto(c, c.m_batFile, path); }

// Makes each folder on the path in turn. Example: for "C:\V\etc\a.ini", "C:\" is skipped as a
// drive root, since it is 3 long and has ':', and then "C:\V\" and "C:\V\etc\" are made.
int CreateFoldersForFile(CDbAgentConfig& c, const char* path) {
  std::string p = path ? path : "";
  size_t last = p.find_last_of('\\');
  // A bare file name needs no folder and counts as success.
  if (last == std::string::npos) return 1;
  char* work = coll_strdup(p.substr(0, last).c_str());
  std::string sofar;
  int ok = 1;
  for (const char* s = work; ok && *s;) {
    const char* e = std::strchr(s, '\\');
    sofar.append(s, e ? size_t(e - s) : std::strlen(s));
    sofar += '\\';
    // A relative path has no ':', so its first piece, such as "a\", is made too.
    if (sofar.size() > 3 || sofar.find(':') == std::string::npos) {
      DWORD err = platform::CreateDirectory(sofar);
      // A folder that already exists counts as made; the first real failure stops the loop and
      // gives 0.
      if (err != ERROR_SUCCESS && err != ERROR_ALREADY_EXISTS) {
        WriteDbAgentChannel(c, kChannelConsole, "\nERROR: can't create '%s'\n", sofar.c_str());
        ok = 0;
      }
    }
    s = e ? e + 1 : s + std::strlen(s);
  }
  coll_free(work, __FILE__, __LINE__, "work");
  return ok;
}

void WriteIniCollectorBinPath(CDbAgentConfig& c) {
  WriteDbAgentChannel(c, kChannelIni, "COLL_BINPATH=%s\n", c.GetBinPath(kFormIniVariable).GetString());
}

void WriteBatchCollectorBinPath(CDbAgentConfig& c) {
  WriteDbAgentChannel(c, kChannelBatch, "SET COLL_BINPATH=%s\n", c.GetBinPath(kFormEffective).GetString());
}

int OpenDbAgentLog(CDbAgentConfig& c, const char* path) {
  c.m_logFileName = path ? path : "";
  delete c.m_log;
  c.m_log = nullptr;
  auto f = std::make_unique<platform::File>();
  // Opened for appending, so earlier runs stay in the log. The name is kept even when the open
  // fails, and a null path gives 0.
  if (!path || f->OpenAppend(path, platform::File::kText) != ERROR_SUCCESS) return 0;
  c.m_log = f.release();
  return 1;
}

void CloseDbAgentLog(CDbAgentConfig& c) {
  delete c.m_log;
  c.m_log = nullptr;
  c.m_logFileName = "";
}

void WriteLogTimestamp(CDbAgentConfig& c, const char* text) {
  if (!c.m_log) return;
  std::time_t now = coll_now();
  std::tm tm{};
  localtime_r(&now, &tm);
  char stamp[32];
  // The asctime text ends with a newline, so the given text starts on the next line; 32 bytes hold
  // its 26.
  asctime_r(&tm, stamp);
  c.m_log->Write(std::string("\n") + stamp + (text ? text : ""));
}

void WriteDbAgentChannel(CDbAgentConfig& c, int channel, const char* format, ...) {
  va_list args;
  va_start(args, format);
  // Lines are written whole, however long.
  std::string text = Format(format, args);
  va_end(args);
  switch (channel) {
    // Console text goes to both stdout and the log; a closed log only loses its copy.
    case kChannelConsole:
      std::fwrite(text.data(), 1, text.size(), stdout);
      Put(c.m_log, text);
      break;
    case kChannelIni: Put(c.m_iniFile, text); break;
    case kChannelInclude: Put(c.m_includeFile, text); break;
    case kChannelBatch: Put(c.m_batFile, text); break;
    // An unknown channel writes only to the log.
    default: Put(c.m_log, text);
  }
}

// Each wrapper fixes the kind for WriteIni or WriteBatch; n is the number of list positions to
// visit.
void WriteOracleAgentIni(CDbAgentConfig& c, int n) { WriteIni(c, kDbKindOracle, n); }
void WriteSybaseAgentIni(CDbAgentConfig& c, int n) { WriteIni(c, kDbKindSybase, n); }
void WriteSqlServerAgentIni(CDbAgentConfig& c, int n) { WriteIni(c, kDbKindSqlServer, n); }
void WriteInformixAgentIni(CDbAgentConfig& c, int n) { WriteIni(c, kDbKindInformix, n); }
void WriteOracleStartBatch(CDbAgentConfig& c, int n) { WriteBatch(c, kDbKindOracle, n); }
void WriteSybaseStartBatch(CDbAgentConfig& c, int n) { WriteBatch(c, kDbKindSybase, n); }
void WriteSqlServerStartBatch(CDbAgentConfig& c, int n) { WriteBatch(c, kDbKindSqlServer, n); }
void WriteInformixStartBatch(CDbAgentConfig& c, int n) { WriteBatch(c, kDbKindInformix, n); }

int WriteIncludeLists(CDbAgentConfig& c) {
  std::string bin = c.GetBinPath(kFormEffective).GetString();
  // With yqbcoll.exe in the effective bin folder, m_commonCollector becomes 0, and
  // CollectorProgram then names each code's own program.
  if (platform::FileExists(bin + "\\yqbcoll.exe")) c.m_commonCollector = 0;
  for (int kind = kDbKindOracle; kind <= kDbKindInformix; ++kind) {
    int count = c.GetMonitoredCount(kind);
    // A kind with no monitored servers gets no include list and no files.
    if (count == 0) continue;
    std::string path = std::string(c.GetEtcPath(kFormEffective).GetString()) + "\\" + Files(kind).include;
    // The include list is written anew each run; if the delete fails, !CanRead below stays false
    // and the open counts as failed.
    if (CanRead(path)) platform::DeleteFile(path);
    auto f = std::make_unique<platform::File>();
    // A missing ETC folder is made before the first file goes into it.
    bool open = !CanRead(path) && (f->OpenAppend(path, platform::File::kText) == ERROR_SUCCESS ||
                                   (CreateFoldersForFile(c, path.c_str()) &&
                                    f->OpenAppend(path, platform::File::kText) == ERROR_SUCCESS));
    if (!open) {
      // The exit runs inside the registration run: it reports, never ends the process.
      WriteDbAgentChannel(c, kChannelConsole, "Can't open '%s' for write\n", path.c_str());
      // Kinds finished before this one keep their files. The result tells whether the Oracle list
      // or a later kind's list failed.
      return kind == kDbKindOracle ? kIncludeListExitOracle : kIncludeListExitOther;
    }
    c.m_includeFile = f.release();
    WriteDbAgentChannel(c, kChannelInclude, "\n");
    WriteDbAgentChannel(c, kChannelInclude, "[Include]\n");
    // The batch for each server is written before its ini, and only WriteIni adds lines to the
    // include list.
    WriteBatch(c, kind, count);
    WriteIni(c, kind, count);
    delete c.m_includeFile;
    c.m_includeFile = nullptr;
  }
  // 0 also when no kind has any monitored server.
  return 0;
}
