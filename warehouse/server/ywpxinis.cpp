// Start and stop of the export server's parts.
#include "warehouse/server/ywpxinis.h"

#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <memory>

#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "runtime/yrs/sig1.h"
#include "warehouse/foundation/ywpevtlg.h"
#include "warehouse/foundation/ywptimer.h"
#include "warehouse/foundation/ywpxcnfg.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/mail/ywpxpopt.h"
#include "warehouse/mail/ywpxqdnt.h"
#include "warehouse/server/ywpxira.h"
#include "warehouse/server/ywpxjdum.h"
#include "warehouse/server/ywpxodex.h"
#include "warehouse/server/ywpxrpcl.h"

RAS1_UNIT("ywpxinis");

namespace {

constexpr int kInterruptSignal = 16;
constexpr const char* kEventSource = "Varnix Warehouse Proxy";

// Written only by InitServerOnce and read by every initServer call; 0 means every part started.
BSS1_OnceGate g_serverOnce;
VXX_Status g_serverStatus = 0;

// Each step runs only while st is still 0, so the first failure skips the rest: a failed
// initConfigurationMgr leaves timer, agent, RPC, mailer, POP3 and Java unstarted, and its code
// stays the status.
void InitServerOnce(void* argument) {
  RAS1_ENTRY("initServerOnce");
  const char* modeText = static_cast<const char*>(argument);
  VXX_Status& st = g_serverStatus;
  if (!st && initEventLog() != 0) st = VXX_ServerStartError;
  if (!st) st = initGlobalParms(modeText);
  if (!st) st = initConfigurationMgr();
  if (!st && initTimerMgr() != 0) st = VXX_ServerStartError;
  if (!st) st = initAgent();
  if (!st) {
    st = initRPC();
    // The handler is installed only after RPC has started; it calls terminateServer, which stops
    // every part.
    if (!st) SIG1_Signal(kInterruptSignal, interruptHandler);
  }
  if (!st) st = initQDNEMailerTask();
  if (!st) st = initPOP3ClientTask();
  if (!st) VXJDBC::initJava();
  // Printed whatever the status, as empty quotes when the parameters or the value are missing.
  const char* jdbc = TheGlobalParms && TheGlobalParms->getJDBCDriver() ? TheGlobalParms->getJDBCDriver() : "";
  const char* dsn = TheGlobalParms && TheGlobalParms->getDataSource() ? TheGlobalParms->getDataSource() : "";
  printf("Using JDBC Driver:    \"%s\"\n", jdbc);
  printf("Using Datasource:     \"%s\"\n", dsn);
  fflush(stdout);
}

}  // namespace

VXX_Status initServer(const char* modeText, void*, void*, void*) {
  // The status comes from g_serverStatus, not from the gate, so a call that does not run
  // InitServerOnce still reports the first run's result.
  BSS1_INITIALIZE_ONCE(g_serverOnce, InitServerOnce, const_cast<char*>(modeText));
  return g_serverStatus;
}

// Calls every stop function, including those for parts a failed start never reached, since
// setupExportServer calls it after a failed start too.
void terminateServer() {
  RAS1_ENTRY("terminateServer");
  VXJDBC::terminateJava();
  termQDNEMailerTask();
  termPOP3ClientTask();
  termAgent();
  termTimerMgr();
  termConfigurationMgr();
  termRPC();
  termEventLog();
  termGlobalParms();
}

void interruptHandler(int) {
  terminateServer();
  // terminateServer woke the main thread, which may be on its own way out: one of the two
  // ends the process, without running the exit handlers twice.
  fflush(nullptr);
  // _exit flushes no stdio buffers, so every stream is flushed just before it.
  _exit(3);
}

void prepareServerMode(const char* modeText) {
  // Nothing changes if the parameters cannot be set up from modeText; otherwise every mode except
  // the POP3 client mode listens for RPC.
  if (initGlobalParms(modeText) || !TheGlobalParms) return;
  if (!TheGlobalParms->isPOP3ClientMode()) TheGlobalParms->setRPCListenMode();
}

VXX_Status setupExportServer(VXExporterParameters* parameters, const char* modeText) {
  RAS1_ENTRY("setupExportServer");
  VXX_Status status = initServer(modeText);
  // The QDN flag is checked before the POP3 client mode, so only the plain export mode tests the
  // database.
  if (status == 0) {
    if (TheGlobalParms && (TheGlobalParms->environmentFlags & VXENV_QDNMODE)) {
      printf("QDN EMail Mode\n");
    } else if (TheGlobalParms && TheGlobalParms->isPOP3ClientMode()) {
      printf("POP3 Client Mode\n");
    } else {
      // Its status is dropped: the caller gets initServer's status alone, and the outcome shows
      // only in the trace.
      testDatabaseConnection(parameters);
    }
    fflush(stdout);
  }
  if (status != 0) terminateServer();
  return status;
}

// The unique_ptr destroys the exporter on every return; the first failing step of init, connect
// and status-log validation gives the status.
VXX_Status testDatabaseConnection(VXExporterParameters* parameters) {
  RAS1_ENTRY("testDatabaseConnection");
  std::unique_ptr<VXODBCExporter> exporter(new (std::nothrow) VXODBCExporter(parameters));
  if (!exporter) return VXX_NoMemory;
  VXX_Status status = exporter->initInstance();
  if (status) return status;
  status = exporter->connectDatasource();
  const char* dsn = TheGlobalParms && TheGlobalParms->getDataSource() ? TheGlobalParms->getDataSource() : "";
  if (status) {
    RAS1_ALWAYS("Connection with Datasource \"%s\" %s\n", dsn, "failed");
    return status;
  }
  RAS1_ALWAYS("Connection with Datasource \"%s\" %s\n", dsn, "successful");
  return exporter->ValidateStatusLog();
}

int setupEventLog() {
  if (TheEventLog) return 0;
  TheEventLog = new (std::nothrow) VXEventLog(kEventSource);
  return TheEventLog ? 0 : VXX_NoMemory;
}

int setupEnvironment() { return 0; }
