/*
 * Entry of the installation exit. YqbSetUp splits its parameter text into log file, product,
 * version and description, opens the agent log, loads the install paths into the config and finds
 * the servers of the product's kind. It then runs the configuration dialog and, on OK, writes the
 * agent files through WriteIncludeLists. CDbServerList holds the servers that were found, and
 * CDbAgentConfig holds the log, the paths and the chosen servers that the writers share. Once the
 * log is open, every later return closes it.
 */
#include "registration/dbagexit/setup_exit.h"

#include <cstdio>
#include <string>

#include "diagnostics/collector/collector.h"
#include "framework/afxwin.h"
#include "platform/errors.h"
#include "registration/dbagexit/agent_dialogs.h"
#include "registration/dbagexit/discovery.h"
#include "registration/dbagexit/exit_util.h"
#include "registration/dbagexit/install_paths.h"
#include "registration/dbagexit/writers.h"

// Set to kModuleName only on the install path; the error texts of YqbSetUp print it.
CString g_moduleName;

namespace {

constexpr const char* kModuleName = "DBAGEXIT";
constexpr const char* kCollectorOutFile = "ixcfg.out";

struct Keyword {
  const char* word;
  int kind;
};
// Matched whole and in any case by DbKindOfProduct, so "IFX" gives the Informix kind but
// "informix7" gives none; several words lead to each kind.
constexpr Keyword kProductKeywords[] = {
    {"ora", kDbKindOracle},      {"oracle", kDbKindOracle},    {"ybh", kDbKindOracle},
    {"syb", kDbKindSybase},      {"sybase", kDbKindSybase},    {"ybm", kDbKindSybase},
    {"sql", kDbKindSqlServer},   {"ybj", kDbKindSqlServer},    {"mssql", kDbKindSqlServer},
    {"informix", kDbKindInformix}, {"ybk", kDbKindInformix},   {"ifx", kDbKindInformix},
};

// The library's resources are the current module for the call, and the caller's again after.
class ModuleScope {
 public:
  // Saves the caller's module before switching, so the destructor restores it on every return of
  // YqbSetUp, the uninstall return included.
  ModuleScope() : m_saved(vx::GetResourceModule()) { vx::SetResourceModule(kDbAgentResourceModule); }
  ~ModuleScope() { vx::SetResourceModule(m_saved.c_str()); }
  ModuleScope(const ModuleScope&) = delete;
  ModuleScope& operator=(const ModuleScope&) = delete;

 private:
  std::string m_saved;
};

// The next blank-separated word of `p`, ended in place; null when none.
char* NextWord(char*& p) {
  while (*p == ' ') ++p;
  // NextWord stops at the blank or the end without writing there, and the caller ends the word; a
  // rest of only blanks gives null.
  if (!*p) return nullptr;
  char* word = p;
  while (*p && *p != ' ') ++p;
  return word;
}

}  // namespace

// The first keyword that matches wins; a null word matches none, since coll_strcasecmp gives 1 for
// a null against text, so the result is 0.
int DbKindOfProduct(const char* word) {
  for (const Keyword& k : kProductKeywords)
    if (coll_strcasecmp(word, k.word) == 0) return k.kind;
  return 0;
}

int ShowDbAgentsDialog(int kind, CDbServerList& servers, CDbAgentConfig& config) {
  CConfigureDbAgentsDialog dlg(nullptr);
  dlg.m_kind = kind;
  dlg.m_servers = &servers;
  dlg.m_config = &config;
  INT_PTR rc = dlg.DoModal();
  if (rc == IDOK) return 0;
  if (rc == IDCANCEL) return 1;
  // A failed DoModal can leave the last error at 0, so -1 stands in for it and the failure never
  // reads as OK (0).
  int error = int(::GetLastError());
  std::printf("Unable to display dialog: RC=%d\n", error);
  return error ? error : -1;
}

extern "C" __attribute__((visibility("default"))) int YqbSetUp(int uninstall, const char* productFile,
                                                                 const char* /*machine*/, char* parameters) {
  // Declared first, so the exit's resources are current for the dialog and the caller's module
  // comes back on every return.
  ModuleScope module;
  CDbServerList servers("");
  CDbAgentConfig config;

  CollSettings settings;
  coll_load_settings(&settings);
  bool debug = coll_debug().debug_on != 0;
  if (debug) coll_open_outfile(kCollectorOutFile);

  // Uninstall returns before the parameters are read, so it opens no log and writes no file.
  if (uninstall) return kSetUpOk;

  g_moduleName = kModuleName;
  if (debug) coll_log_short('t', "ixe0005", "Passed parms from INI %s.\n", parameters ? parameters : "");

  char* p = parameters ? parameters : const_cast<char*>("");
  char* logFile = NextWord(p);
  // Each word is ended by writing '\0' over the blank that stopped NextWord. Example: "ix.log ora
  // 6.1 d" gives logFile "ix.log", product "ora" and version "6.1", and p is left on the blank
  // before "d".
  char* product = logFile ? (*p ? (*p++ = '\0', NextWord(p)) : nullptr) : nullptr;
  char* version = product ? (*p ? (*p++ = '\0', NextWord(p)) : nullptr) : nullptr;
  // The description follows the third word; it must be there, empty or not.
  if (!version || !*p) {
    coll_log_short('e', "ixe0015", "yqbsetup logfile product version description. %s.\n",
                   static_cast<const char*>(g_moduleName));
    return kSetUpFailed;
  }
  *p++ = '\0';

  // Only after this can anything be logged; a failure here returns kSetUpNoLog, with no log to
  // close.
  if (!OpenDbAgentLog(config, logFile)) {
    coll_log_short('e', "ixe0020", "Could not open logfile! %s.\n", static_cast<const char*>(g_moduleName));
    return kSetUpNoLog;
  }
  WriteDbAgentChannel(config, kChannelConsole, "\n\n");
  WriteLogTimestamp(config, "Starting Database Monitor Installation\n");

  ReadInstallPaths(nullptr);
  config.SetCellName("CELLNAME");
  config.SetEtcPath("ETCPATH");
  config.SetComputerName("COMPUTERNAME");
  config.SetLogPath("LOGPATH");
  config.SetDllPath("DLLPATH");
  config.SetBinPath("BINPATH");
  config.SetPortNumber("PORTNUMBER");

  // The exit's tests expect this to leave a yqbtset.ini in the current folder; WriteIni copies
  // that file's lines into each agent ini.
  WriteCollectorTestSettings(productFile);

  // Lowered in place, so the unsupported-product message prints the lower-case word.
  coll_str_lower(product);
  int kind = DbKindOfProduct(product);
  switch (kind) {
    case kDbKindOracle:
      DiscoverOracleHomes(servers);
      servers.ReadInitFiles(kDbKindOracle);
      break;
    case kDbKindSybase: DiscoverSybaseServers(servers); break;
    case kDbKindSqlServer: DiscoverSqlServerInstances(servers); break;
    case kDbKindInformix: DiscoverInformixServers(servers); break;
    default:
      WriteDbAgentChannel(config, kChannelConsole, "%s is not a supported product\n", product);
      CloseDbAgentLog(config);
      return kSetUpFailed;
  }

  // A cancel or a dialog that could not be shown both fail the run, and no agent file is written.
  if (ShowDbAgentsDialog(kind, servers, config) != 0) {
    CloseDbAgentLog(config);
    return kSetUpFailed;
  }

  WriteDbAgentChannel(config, kChannelConsole, "\n\n");
  int written = WriteIncludeLists(config);
  WriteLogTimestamp(config, "Finished Database Monitor Configuration\n");
  CloseDbAgentLog(config);
  // Any non-zero result of WriteIncludeLists, for either kind of failure, becomes kSetUpFailed.
  return written == 0 ? kSetUpOk : kSetUpFailed;
}
