/*
 * Runs the daily digest. A once-only start loads the optional column list and creates the timer
 * task only when a customer id is set and the request file can be read. Each run opens the request
 * file, builds one ODBC source and one e-mail exporter for all its lines, and points the task's
 * source and exporter members at them for the loop. Every line then goes to processRequest, which
 * splits it with parseRequest and drives one export of its SELECT. termQDNEMailerTask stops the
 * task and frees the column list.
 */
#include "warehouse/mail/ywpxqdnt.h"

#include <stdio.h>
#include <string.h>

#include <memory>

#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxcole.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/mail/ywpxmals.h"
#include "warehouse/mail/ywpxqdne.h"
#include "warehouse/server/ywpxodsc.h"

RAS1_UNIT("ywpxqdnt");

QDNEMailerTask* TheQDNEMailerTask = nullptr;

namespace {

constexpr size_t kObjectNameMax = 63;
const char kRequestFile[] = "ywpqdn.cfg";
const char kColumnFile[] = "ywpqdn.col";

BSS1_OnceGate g_once;
int g_startStatus = 0;

bool Readable(const std::string& path) {
  if (path.empty()) return false;
  FILE* f = fopen(path.c_str(), "r");
  if (f) fclose(f);
  // Readable only opens and closes the file. An empty path, which VXQDNFilePath returns when no
  // folder is set, counts as unreadable.
  return f != nullptr;
}

void InitQDNEmailerOnce(void*) {
  RAS1_ENTRY("initQDNEmailerOnce");
  if (!TheGlobalParms) initGlobalParms(nullptr);
  if (!TheGlobalParms || !TheGlobalParms->getCustomerId()) return;
  int status = 0;
  std::string columns = VXQDNFilePath(kColumnFile);
  if (Readable(columns)) {
    auto* list = new (std::nothrow) ColumnEditList();
    if (!list) {
      g_startStatus = VXX_NoMemory;
      return;
    }
    status = list->buildList(columns.c_str());
    // The list is published even when buildList fails. That nonzero status then keeps the task
    // from starting and is what initQDNEMailerTask returns.
    TheQDNColumnList = list;
  }
  g_startStatus = status;
  // A missing request file is not an error: no task starts and the status stays 0.
  if (status || !Readable(VXQDNFilePath(kRequestFile))) return;
  VXMailTask* task = nullptr;
  g_startStatus = VXStartMailTask(new (std::nothrow) QDNEMailerTask(), &task);
  TheQDNEMailerTask = static_cast<QDNEMailerTask*>(task);
}

}  // namespace

// An empty variable counts as unset. The folder is joined to the name with a backslash before
// VXNativePath sees it.
std::string VXQDNFilePath(const char* name) {
  const char* dir = BSS1_GetEnv("YWP_CONFIGDIR", nullptr);
  if (!dir || !*dir) dir = BSS1_GetEnv("VXAGF_HIST_DIR", nullptr);
  if (!dir || !*dir) return "";
  return VXNativePath(std::string(dir) + "\\" + name);
}

QDNEMailerTask::QDNEMailerTask()
    : VXMailTask(static_cast<uint32_t>(TheGlobalParms ? TheGlobalParms->getQDNInterval() : 86400),
                 static_cast<int16_t>(TheGlobalParms ? TheGlobalParms->getQDNHour() : 2), "QDN Emailer") {}

// Only the text up to the first '\n' counts, less one trailing '\r'. For "  Disk   SELECT * FROM d
// WHERE x = 'SELECT'\r\n", the name runs from the first non-blank to the next blank, giving
// "Disk", and the statement runs from the first "SELECT" after it to the end. The match is
// case-sensitive, so a lower-case select, a name with nothing after it or a name over 63
// characters gives 76.
int QDNEMailerTask::parseRequest(const char* line, std::string* name, std::string* statement) {
  std::string text = line ? line : "";
  text = text.substr(0, text.find('\n'));
  if (!text.empty() && text.back() == '\r') text.pop_back();
  size_t start = text.find_first_not_of(" \t");
  if (start == std::string::npos) return VXX_QDNRequestFormat;
  size_t end = text.find_first_of(" \t", start);
  *name = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
  if (name->size() > kObjectNameMax) return VXX_QDNRequestFormat;
  // The statement begins at the first SELECT after the name, so a name holding the word
  // cannot cut it.
  size_t select = end == std::string::npos ? std::string::npos : text.find("SELECT", end);
  if (select == std::string::npos) return VXX_QDNRequestFormat;
  *statement = text.substr(select);
  return 0;
}

int QDNEMailerTask::processRequest(const char* line) {
  RAS1_ENTRY("QDNEMailerTask::processRequest");
  std::string name, statement;
  int status = parseRequest(line, &name, &statement);
  if (status) {
    RAS1_ALWAYS("Digest request refused (no object name or no SELECT): \"%.80s\"", line);
    return status;
  }
  // source and exporter are the run's shared objects, so processRequest only works while run has
  // set them.
  status = source->specifySQL(nullptr, name.c_str(), statement.c_str());
  if (status) return status;
  int rows = 0;
  status = exporter->driveExport(source, VX_FORMAT_NATIVE, &rows);
  RAS1_LINE(RAS1_DETAIL, "Digest of \"%s\": %d rows, status %d", name.c_str(), rows, status);
  return status;
}

int QDNEMailerTask::run() {
  RAS1_ENTRY("QDNEMailerTask::run");
  if (!beginRun()) return 0;
  if (!TheGlobalParms) initGlobalParms(nullptr);
  std::string path = VXQDNFilePath(kRequestFile);
  FILE* file = path.empty() ? nullptr : fopen(path.c_str(), "r");
  if (!file) {
    endRun();
    return 0;
  }
  int status = 0;
  std::unique_ptr<VXExporterParameters> parms(new (std::nothrow) VXExporterParameters());
  // Each object is made only when the one before it exists. Any null gives VXX_NoMemory, and the
  // unique_ptrs free whatever was made.
  std::unique_ptr<VXODBCSource> odbc(parms ? new (std::nothrow) VXODBCSource(parms.get()) : nullptr);
  std::unique_ptr<VXEMailExporter> mail(odbc ? new (std::nothrow) VXEMailExporter(parms.get()) : nullptr);
  if (!mail) status = VXX_NoMemory;
  if (!status) {
    parms->setOptions(VXOPT_TELLURIX);
    status = odbc->initInstance();
    // The customer id becomes the origin node that every mail of this run carries.
    if (!status) status = odbc->setOriginnode(TheGlobalParms ? TheGlobalParms->getCustomerId() : nullptr);
    if (!status) status = mail->initInstance();
    if (!status) {
      mail->setColumnEditList(TheQDNColumnList);
      status = mail->specifyTarget(nullptr, nullptr, 0, nullptr, nullptr, nullptr, false, nullptr, nullptr, 0);
    }
  }
  if (!status) status = initInstance();
  if (!status) {
    source = odbc.get();
    exporter = mail.get();
    char* line = lineBuffer;
    // status is overwritten by every line, so a failing line does not stop the rest and the run
    // returns the last line's status.
    while (fgets(line, static_cast<int>(kLineBufferSize), file)) {
      // fgets leaves no '\n' when a line fills the buffer; the part already read is still
      // processed as a request.
      if (!strchr(line, '\n') && !feof(file)) {
        // A line longer than the buffer: its rest is not a request of its own.
        int c;
        while ((c = fgetc(file)) != EOF && c != '\n') {
        }
      }
      status = processRequest(line);
    }
    odbc->endSession();
    // The members are cleared before odbc and mail are destroyed at return, so they do not outlive
    // those objects.
    source = nullptr;
    exporter = nullptr;
  }
  fclose(file);
  endRun();
  return status;
}

int initQDNEMailerTask() {
  BSS1_INITIALIZE_ONCE(g_once, InitQDNEmailerOnce, nullptr);
  return g_startStatus;
}

int termQDNEMailerTask() {
  VXMailTask* task = TheQDNEMailerTask;
  VXStopMailTask(&task);
  TheQDNEMailerTask = nullptr;
  delete TheQDNColumnList;
  TheQDNColumnList = nullptr;
  return g_startStatus;
}
