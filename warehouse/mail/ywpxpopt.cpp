/*
 * Polls a POP3 mailbox and loads each mailed export package into the warehouse through the ODBC
 * exporter. initPOP3ClientTask creates the timer task once, only in POP3 client mode, and keeps
 * its start status; termPOP3ClientTask stops it and clears the global pointer. Each run brackets
 * one POP3 session with beginRun and endRun, opens the session's messages one after another and
 * hands each opened message to exportMail. exportMail maps the mail's customer id to a data source
 * through YWP_POP3DATASOURCES and drives one export session from that message.
 */
#include "warehouse/mail/ywpxpopt.h"

#include <string.h>

#include <memory>
#include <string>

#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/mail/ywpxpop.h"
#include "warehouse/server/ywpxodex.h"

RAS1_UNIT("ywpxpopt");

POP3ClientTask* ThePOP3ClientTask = nullptr;

namespace {

constexpr uint32_t kPollOptions = VXOPT_TELLURIX | VXOPT_NEWER_ROWS;

// g_once makes the start run once per process. g_startStatus keeps its result, so every later
// initPOP3ClientTask call returns the same status; it stays 0 when the mode is off.
BSS1_OnceGate g_once;
int g_startStatus = 0;

void InitPOP3ClientTaskOnce(void*) {
  if (!TheGlobalParms) initGlobalParms(nullptr);
  if (!TheGlobalParms || !TheGlobalParms->isPOP3ClientMode()) return;
  VXMailTask* task = nullptr;
  g_startStatus = VXStartMailTask(new (std::nothrow) POP3ClientTask(), &task);
  ThePOP3ClientTask = static_cast<POP3ClientTask*>(task);
}

}  // namespace

// Splits the map at ';' and returns the value of the first item whose text before '=' equals the
// customer exactly. With "CUST42=dw;CUST7=dw7" and "CUST7", the first key "CUST42" differs, the
// second matches and "dw7" comes back. An item with an empty value, as "CUST7=", does not match,
// so a later item with the same key still can.
std::string VXCustomerDataSource(const char* customer) {
  if (!customer || !*customer) return "";
  std::string map = VXGlobalParameters::getEnvString("YWP_POP3DATASOURCES", "");
  size_t at = 0;
  while (at <= map.size()) {
    size_t end = map.find(';', at);
    std::string item = map.substr(at, end == std::string::npos ? std::string::npos : end - at);
    size_t eq = item.find('=');
    if (eq != std::string::npos && item.compare(0, eq, customer) == 0 && eq + 1 < item.size())
      return item.substr(eq + 1);
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return "";
}

POP3ClientTask::POP3ClientTask()
    : VXMailTask(static_cast<uint32_t>(TheGlobalParms ? TheGlobalParms->getPOP3Interval() : 300), -1, "POP3 Client") {}

int POP3ClientTask::exportMail(VXPOP3Source* source, VXExporterParameters* parms) {
  RAS1_ENTRY("POP3ClientTask::exportMail");
  // A mailed package names its database only through the server's own mapping.
  std::string dataSource = VXCustomerDataSource(source->getCustomerId());
  if (dataSource.empty()) {
    RAS1_ALWAYS("Customer id \"%s\" of message %d maps to no data source (YWP_POP3DATASOURCES)",
                source->getCustomerId() ? source->getCustomerId() : "", source->currentMessageNumber());
    printf("Customer id \"%s\" maps to no data source; the mail stays in the mailbox\n",
           source->getCustomerId() ? source->getCustomerId() : "");
    source->setError(VXX_DSError, 3, "ywpxpopt", "run", __LINE__, 0, 0, "Customer id maps to no data source", nullptr);
    source->close(VXX_DSError);
    return VXX_DSError;
  }
  std::unique_ptr<VXODBCExporter> exporter(new (std::nothrow) VXODBCExporter(parms));
  if (!exporter) {
    source->close(VXX_NoMemory);
    return VXX_NoMemory;
  }
  int status = exporter->initInstance();
  if (!status) status = exporter->specifyTargetParameters(dataSource.c_str(), nullptr, nullptr, nullptr, source->getObjectName());
  if (status) {
    source->close(status);
    return status;
  }
  // The qualified call runs VXDataExporter's own startSession, not any override VXODBCExporter may
  // declare.
  status = exporter->VXDataExporter::startSession(source, VX_FORMAT_NATIVE);
  int rows = 0;
  if (!status) {
    status = exporter->processExport(&rows);
  } else {
    source->close(status);
  }
  // endSession runs once the exporter is set up, even after a failed start. Its status counts only
  // when everything before it succeeded, and any failure shows the exporter's error.
  int ended = exporter->endSession();
  if (!status) status = ended;
  if (status) exporter->showError();
  return status;
}

int POP3ClientTask::run() {
  RAS1_ENTRY("POP3ClientTask::run");
  // One poll at a time: a poll still running when the timer pops again is left alone.
  if (!beginRun()) {
    RAS1_LINE(RAS1_DETAIL, "POP3 poll still running");
    return 0;
  }
  std::unique_ptr<VXExporterParameters> parms(new (std::nothrow) VXExporterParameters());
  int result = 0;
  if (!parms) {
    endRun();
    return VXX_NoMemory;
  }
  parms->setOptions(kPollOptions);
  std::unique_ptr<VXPOP3Source> source(new (std::nothrow) VXPOP3Source(parms.get()));
  if (!source) {
    endRun();
    return VXX_NoMemory;
  }
  result = source->initInstance();
  if (!result) result = source->startSession(nullptr, VX_FORMAT_NATIVE);
  if (!result) {
    int count = source->getMessageCount();
    // i is not passed to open; it only caps the opens at the count taken when the session started,
    // and VXX_EndOfData can end the walk earlier.
    for (int i = 1; i <= count; ++i) {
      ColumnSchema* schema = nullptr;
      int status = source->open(&schema);
      if (status == VXX_EndOfData) break;
      if (!status) status = exportMail(source.get(), parms.get());
      // A failing message does not stop the rest: result keeps the last failure, and the session's
      // end status is used only when no message failed.
      if (status) result = status;
    }
    int ended = source->endSession();
    if (!result) result = ended;
  }
  // The source is destroyed before endRun, so a next poll cannot begin while this poll's source
  // still exists.
  source.reset();
  endRun();
  return result;
}

int initPOP3ClientTask() {
  BSS1_INITIALIZE_ONCE(g_once, InitPOP3ClientTaskOnce, nullptr);
  return g_startStatus;
}

int termPOP3ClientTask() {
  VXMailTask* task = ThePOP3ClientTask;
  VXStopMailTask(&task);
  ThePOP3ClientTask = nullptr;
  return 0;
}
