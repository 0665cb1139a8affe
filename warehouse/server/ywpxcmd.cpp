/*
 * Runs the export program's command: it traces the arguments, then sets up the proxy's service,
 * starts the export server, or performs one export. A single export takes its target, mail or
 * ODBC, from the parsed export type. It takes its row source, history file, POP3 or none, from the
 * parameters. Source and exporter sessions then run in a fixed order, and on failure the
 * exporter's last error is shown. Every branch a test can replace goes through g_services, whose
 * null members fall back to the server's own routines.
 */
#include "warehouse/server/ywpxcmd.h"

#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <memory>
#include <string>

#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxdsrc.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxhist.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/mail/ywpxmcmd.h"
#include "framework/app.h"
#include "warehouse/server/ywpxinis.h"
#include "warehouse/server/ywpxodex.h"
#include "warehouse/server/ywpxrpcl.h"
#include "warehouse/server/ywpxsrvc.h"

RAS1_UNIT("ywpxcmd");

namespace {

// Set by YWP_SetExportCommandServices; a null member means the default routine is used.
VXExportCommandServices g_services;

// Export types as reported by parseCommandLineParms.
constexpr int kExportMail = 1, kExportODBC = 2;
// Source kinds from the parser that start the export server instead of a single export.
constexpr int kSourcePOP3 = 5, kSourceServer = 6;
constexpr int kSyntaxError = 1;
constexpr UINT kServiceNotification = 0x00200000;
constexpr const char* kBoxCaption = "Warehouse Proxy";

void StopListenTask() {
  if (TheListenTask) TheListenTask->stopListenTask();
}

// A history file read by the command: locked and open while its rows are fetched, and
// filtered by time and row counter as the export client filters, so that a second run
// inserts only what is new and the progress file moves on.
class CommandHistorySource : public VXHistorySource {
 public:
  using VXHistorySource::VXHistorySource;
  int open(ColumnSchema** schema) override {
    int status = VXHistorySource::open(schema);
    if (!status) status = openSource();
    return status;
  }
  // Keeps fetching until a record passes the filter. filterRecord returning 0 keeps the record and
  // VXX_EndOfData ends the fetch; any other value skips it, so rows an earlier run moved are
  // passed over.
  int fetch() override {
    for (;;) {
      int status = VXHistorySource::fetch();
      if (status) return status;
      int filter = filterRecord();
      if (filter == 0 || filter == VXX_EndOfData) return filter;
    }
  }
  int close(int status) override {
    // The history file is closed before the base class closes the source.
    closeSource();
    return VXHistorySource::close(status);
  }
};

bool IsSecretArgument(const char* arg) {
  // Matches prefixes without regard to case, so "pwd=x" counts as secret just as "PWD=x" does.
  static const char* const kSecret[] = {"PASSWORD=", "PWD=", "POP3PASSWORD=", "POP3PWD="};
  for (const char* k : kSecret)
    if (!strncasecmp(arg, k, strlen(k))) return true;
  return false;
}

int ServiceSetupFailed(int status) {
  // Statuses 8 and 85 get their own texts; every other status gets the generic one.
  const char* text = status == 8     ? "Warehouse Proxy Initialization Failed.  Unable to Connect to Database."
                     : status == 85 ? "Warehouse Proxy Initialization Failed.  Varnix Data Warehouse using invalid ODBC "
                                      "driver.Must use Oracle ODBC driver version 8.0.5.0.0 or higher"
                                    : "Warehouse Proxy Initialization Failed.  Check NT Event Viewer for Details.";
  MessageBox(nullptr, text, kBoxCaption, MB_OK | kServiceNotification);
  return status;
}

// Prints the message, then the usage, and returns 1.
int SyntaxError(const char* message) {
  printf("%s", message);
  displaySyntax();
  return kSyntaxError;
}

// An object alone names no rows: the command has no source to read them from.
int ObjectWithoutRows() { return SyntaxError("\nSyntax Error - Histfile= or POP3Server= parameter missing\n"); }

int RunExport(VXExporterParameters* parms, int exportType) {
  RAS1_ENTRY("YWP_ExportCommand");
  const char* pop3Server = parms->locateParameter("POP3SERVER");
  const char* histFile = parms->locateParameter("HISTFILE");
  parms->locateParameter("INTERVAL");
  const char* metaFile = parms->locateParameter("METAFILE");
  const char* object = parms->locateParameter("OBJECT");
  parms->locateParameter("ORIGINNODE");
  const char* remotePackage = parms->locateParameter("REMOTEPACKAGE");
  const char* renameFile = parms->locateParameter("RENAME");
  parms->locateParameter("SPREADSHEETNAME");
  parms->locateParameter("ROUTE");

  // HISTFILE wins over OBJECT, and OBJECT over POP3SERVER. For example, HISTFILE=CPUTAB
  // OBJECT=CPU_Stats gives kHistory, which leaves OBJECT to name the target table.
  enum { kNone, kHistory, kObject, kPOP3 } sourceKind = histFile ? kHistory : object ? kObject : pop3Server ? kPOP3 : kNone;
  int status = 0;
  int format = VX_FORMAT_NATIVE;
  std::unique_ptr<VXDataExporter> exporter;

  if (exportType == kExportMail) {
    // Mail sends native-format data only for a remote package, and character format otherwise.
    format = remotePackage ? VX_FORMAT_NATIVE : VX_FORMAT_CHARACTER;
    const char* smtp = parms->locateParameter("SMTPSERVER");
    if (!smtp) return SyntaxError("\nSyntax Error - SMTPServer= parameter missing\n");
    int count = 0;
    // The array from stackParameters is freed when this function returns.
    std::unique_ptr<const char*[]> to(parms->stackParameters("TO", &count));
    if (!to || count < 1) return SyntaxError("\nSyntax Error - To= parameter missing\n");
    // Mail checks its server and recipients before the source, so a missing SMTPSERVER is reported
    // first.
    if (sourceKind == kObject) return ObjectWithoutRows();
    auto createMail = g_services.createMailExporter ? g_services.createMailExporter : VXCreateCommandMailExporter;
    exporter.reset(createMail(parms, smtp, to.get(), count, parms->locateParameter("FROM"),
                                                 parms->locateParameter("SUBJECT"), parms->locateParameter("MESSAGE"),
                                                 remotePackage != nullptr, &status));
    // A factory that fails while leaving status at 0 is counted as out of memory.
    if (!exporter) return status ? status : VXX_NoMemory;
  } else if (exportType == kExportODBC) {
    const char* dataSource = parms->locateParameter("DATASOURCE");
    const char* userId = parms->locateParameter("USERID");
    if (!userId) userId = parms->locateParameter("UID");
    const char* password = parms->locateParameter("PASSWORD");
    if (!password) password = parms->locateParameter("PWD");
    // Object= is required unless a history file or POP3 server is given. An ODBC command with
    // OBJECT alone passes this check and then fails at ObjectWithoutRows.
    if (!object && sourceKind != kHistory && sourceKind != kPOP3)
      return SyntaxError("\nSyntax Error - Object= parameter missing\n");
    if (sourceKind == kObject) return ObjectWithoutRows();
    // With a data source named and no password given, the environment variable named after the
    // data source plus "pwd" is read; DATASOURCE=dw reads dwpwd.
    if (dataSource && !password) {
      std::string name = std::string(dataSource) + "pwd";
      password = BSS1_GetEnv(name.c_str(), nullptr);
    }
    auto* odbc = new (std::nothrow) VXODBCExporter(parms);
    if (!odbc) return VXX_NoMemory;
    exporter.reset(odbc);
    status = odbc->initInstance();
    if (!status) status = odbc->specifyTargetParameters(dataSource, userId, password, nullptr, object);
  } else {
    displaySyntax();
    return kSyntaxError;
  }

  std::unique_ptr<VXDataSource> source;
  if (!status) {
    // Only mail reaches this case, because the ODBC branch rejects a command that has no history
    // file, object or POP3 server.
    if (sourceKind == kNone) {
      auto* s = new (std::nothrow) VXNullSource();
      if (!s) return VXX_NoMemory;
      source.reset(s);
      s->initInstance();
      s->specifyConnectionParameters();
    } else if (sourceKind == kHistory) {
      auto* s = new (std::nothrow) CommandHistorySource(parms);
      if (!s) return VXX_NoMemory;
      source.reset(s);
      s->initInstance();
      // For ODBC the object names the target table; the metafile names the rows' object.
      status = s->specifyConnectionParameters(histFile, metaFile, renameFile, nullptr, nullptr,
                                              exportType == kExportODBC ? nullptr : object);
    } else {
      auto createPOP3 = g_services.createPOP3Source ? g_services.createPOP3Source : VXCreateCommandPOP3Source;
      const char* uid = parms->locateParameter("POP3USERID");
      if (!uid) uid = parms->locateParameter("POP3UID");
      const char* pwd = parms->locateParameter("POP3PASSWORD");
      if (!pwd) pwd = parms->locateParameter("POP3PWD");
      source.reset(createPOP3(parms, pop3Server, uid, pwd, object, &status));
      // A factory that returns null with status 0 is counted as out of memory.
      if (!source && !status) status = VXX_NoMemory;
    }
  }
  if (!status) {
    // The source's session starts before the exporter's. The end calls run even after a failure,
    // and the first nonzero status is kept.
    status = source->startSession(exporter.get(), format);
    if (!status) {
      int rows = 0;
      status = exporter->startSession(source.get(), format);
      if (!status) status = exporter->exportData(&rows);
      int ended = exporter->endSession();
      if (!status) status = ended;
    }
    // Runs also when the source's own startSession failed.
    int ended = source->endSession();
    if (!status) status = ended;
  }
  (g_services.stopListenTask ? g_services.stopListenTask : StopListenTask)();
  if (status) {
    int st = 0, sev = 0, nat = 0, reason = 0, line = 0;
    const char *file = nullptr, *function = nullptr, *api = nullptr, *message = nullptr;
    // Of the values returned, only st is looked at, and showError runs only when the exporter
    // recorded a status.
    exporter->getLastError(&st, &sev, &nat, &reason, &file, &function, &line, &api, &message);
    if (st) exporter->showError();
  }
  return status;
}

}  // namespace

void YWP_SetExportCommandServices(const VXExportCommandServices& services) { g_services = services; }

// The Metafile and Rename lines in kShared are printed under each of the three forms.
void displaySyntax() {
  static const char kShared[] =
      "                       [Metafile=<metafile filename>]\n"
      "                       [Rename=<new history filename>]\n";
  printf("\n\nCommand line syntax is as follows:\n\n");
  printf("   yxexport MAIL|EMAIL SMTPServer=<mail server>\n");
  printf("                       To=<email address>\n");
  printf("                       From=<email address>\n");
  printf("                       Object=<object> | Histfile=<history filename>\n");
  printf("                       [Originnode=<originnode>]\n");
  printf("                       [Subject=\"<subject>\"]\n");
  printf("                       [Message=\"<message>\"]\n");
  printf("%s", kShared);
  printf("            (Multiple To= keywords/values parameters may be entered)\n");
  printf("\nor ...\n\n");
  printf("   yxexport EXCEL      Object=<object> | Histfile=<history filename>\n");
  printf("                       [Originnode=<originnode>]\n");
  printf("%s", kShared);
  printf("\nor ...\n\n");
  printf("   yxexport ODBC       Datasource=<ODBCDatasource>\n");
  printf("                       Object=<object>\n");
  printf("                       [Histfile=<history filename>]\n");
  printf("                       [Originnode=<originnode>]\n");
  printf("                       [USERID=<user id> | UID=<user id>]\n");
  printf("                       [PASSWORD=<password> | PWD=<password>]\n");
  printf("%s", kShared);
  printf("            (When Histfile= is entered the Object= value specifies\n");
  printf("                the output database Table name.)\n");
  printf("\n            (Metafile= and Rename= keywords only apply with Histfile=)\n");
}

extern "C" int YWP_ExportCommand(int argc, char** argv) {
  RAS1_ENTRY("YWP_ExportCommand");
  RAS1_LINE(RAS1_DETAIL, "Exporter called with %d arguments", argc);
  // The flags are tested on each turn, so no argument is traced unless DETAIL is on.
  for (int i = 0; i < argc; ++i) {
    if (!(RAS1__flags & RAS1_DETAIL)) break;
    const char* arg = argv[i] ? argv[i] : "";
    // Traces the keyword through '=' followed by stars, so "PASSWORD=Hidden-1" becomes
    // "PASSWORD=********". Every secret prefix contains '=', so eq is found.
    if (IsSecretArgument(arg)) {
      const char* eq = strchr(arg, '=');
      RAS1_ALWAYS("Arg[%d] = %.*s=********", i, static_cast<int>(eq - arg), arg);
    } else {
      RAS1_ALWAYS("Arg[%d] = %s", i, arg);
    }
  }
  // With only the program name, the command sets up the proxy's service.
  if (argc < 2) {
    int status = (g_services.setupSystemService ? g_services.setupSystemService : setupSystemService)();
    return status ? ServiceSetupFailed(status) : 0;
  }
  std::unique_ptr<VXExporterParameters> parms(new (std::nothrow) VXExporterParameters());
  if (!parms) return VXX_NoMemory;
  int exportType = 0, sourceKind = 0;
  // The parser sets exportType and sourceKind. A nonzero status, 23 or 24 in the tests, is
  // returned unchanged after the usage is printed.
  int status = parms->parseCommandLineParms(argc, argv, &exportType, &sourceKind);
  if (status) {
    printf("Command Syntax Error\n");
    displaySyntax();
    return status;
  }
  if (sourceKind == kSourceServer || sourceKind == kSourcePOP3) {
    // prepareServerMode runs only for SERVER, and only when the default export server is used.
    if (!g_services.setupExportServer && sourceKind == kSourceServer) prepareServerMode(parms->getProgramName());
    status = (g_services.setupExportServer ? g_services.setupExportServer : setupExportServer)(
        parms.get(), parms->getProgramName());
    // Blocks until a termination notice is posted, for example by the test's setupExportServer.
    if (status == 0 && TheGlobalParms) TheGlobalParms->waitForTermination();
    return status;
  }
  return RunExport(parms.get(), exportType);
}
