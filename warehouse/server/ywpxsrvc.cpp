// The export server's service entry points.
#include "warehouse/server/ywpxsrvc.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <strings.h>

#include <memory>
#include <mutex>
#include <string>

#include "platform/env.h"
#include "platform/errors.h"
#include "platform/service_host.h"
#include "platform/system.h"
#include "runtime/yrs/ras1.h"
#include "runtime/ysz/filter.h"
#include "warehouse/foundation/ywpstat.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/server/ywpxinis.h"

RAS1_UNIT("ywpxsrvc");

namespace {

// The name under which the trace store is registered.
constexpr char kStoreName[] = "ExpServ";
constexpr DWORD kAccepted = SERVICE_ACCEPT_STOP | SERVICE_ACCEPT_SHUTDOWN;
constexpr size_t kModeMax = 255;

// Set by serviceMain and returned by setupSystemService once the dispatcher returns.
int g_serviceResult = 0;
SERVICE_STATUS_HANDLE g_statusHandle = nullptr;

// The trace file of the TRACE start parameter.
struct TraceFile {
  std::unique_ptr<platform::EnvFile> file;
  std::mutex lock;
  char buffer[VXSRV_TraceRecordSize];
};
TraceFile* g_trace = nullptr;

void TraceFileWrite(void* store, const char* text, int length) {
  auto* t = static_cast<TraceFile*>(store);
  std::lock_guard<std::mutex> l(t->lock);
  memset(t->buffer, 0, sizeof t->buffer);
  // A record takes at most 2046 bytes besides its newline; a longer one is cut there.
  size_t n = length < 0 ? 0 : static_cast<size_t>(length);
  if (n > sizeof t->buffer - 2) n = sizeof t->buffer - 2;
  memcpy(t->buffer, text, n);
  // A newline is added only when the record lacks one, and the file is synced after every record.
  if (n == 0 || t->buffer[n - 1] != '\n') t->buffer[n++] = '\n';
  t->file->Append(t->buffer, n);
  t->file->Sync();
}

// Refuses empty names, anything with "/", "\" or ":", and "." or "..", so only a file in the
// current folder can be named.
bool BareName(const char* name) {
  return name && *name && !strpbrk(name, "/\\:") && strcmp(name, ".") && strcmp(name, "..");
}

void StartTrace(const char* name) {
  RAS1_ENTRY("serviceMain");
  // Tracing starts at most once. On any failure below, the object is freed and tracing stays off.
  if (g_trace) return;
  if (!BareName(name)) {
    RAS1_ALWAYS("Trace file \"%s\" refused: a file name in the service's folder is expected", name ? name : "");
    return;
  }
  auto* t = new (std::nothrow) TraceFile();
  if (!t) return;
  int error = 0;
  // Never through a link someone left in the folder.
  t->file = platform::CurrentEnv().OpenFile(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600,
                                            &error);
  if (!t->file) {
    delete t;
    return;
  }
  RAS1_ALWAYS("\"%s\" opened for tracing", name);
  int rc = RAS1_RegisterStore(kStoreName, static_cast<int>(strlen(kStoreName)), t, TraceFileWrite, -1);
  if (rc) {
    RAS1_ALWAYS("RegisterStore failed - %d", rc);
    delete t;
    return;
  }
  g_trace = t;
  // The second filter is added only when the first command succeeded.
  if (YSZ_FilterCommand("ADD FILTER UNIT=ywp CLASS=ALL") == 0) YSZ_FilterCommand("ADD FILTER UNIT=ygt CLASS=STATE");
}

BOOL Report(DWORD state, DWORD win32Exit = NO_ERROR, DWORD specificExit = 0) {
  SERVICE_STATUS st{};
  st.dwServiceType = SERVICE_WIN32_OWN_PROCESS;
  st.dwCurrentState = state;
  // A stopped service accepts no controls.
  st.dwControlsAccepted = state == SERVICE_STOPPED ? 0 : kAccepted;
  st.dwWin32ExitCode = win32Exit;
  st.dwServiceSpecificExitCode = specificExit;
  return SetServiceStatus(g_statusHandle, &st);
}

}  // namespace

int setupSystemService() {
  RAS1_ENTRY("setupSystemService");
  SERVICE_TABLE_ENTRY table[] = {{const_cast<LPSTR>(VXSRV_ServiceName), serviceMain}, {nullptr, nullptr}};
  // The dispatcher returns only after the service has stopped, so g_serviceResult holds the
  // server's status by then.
  if (StartServiceCtrlDispatcherA(table)) {
    RAS1_ALWAYS("Service Dispatcher Called");
    return g_serviceResult;
  }
  RAS1_ALWAYS("Service Dispatcher Not Called - %d", static_cast<int>(GetLastError()));
  // No service ran: that is no success.
  return VXX_ServerStartError;
}

void serviceMain(DWORD argc, LPSTR* argv) {
  RAS1_ENTRY("serviceMain");
  RAS1_ALWAYS("Exporter called with %d arguments", static_cast<int>(argc));
  for (DWORD i = 0; i < argc; ++i) RAS1_ALWAYS("Arg[%d] = %s", static_cast<int>(i), argv[i] ? argv[i] : "");
  // The mode is argv[1] with two or more arguments, argv[0] with exactly one, and empty otherwise,
  // cut to 255 characters.
  std::string mode = argc >= 2 ? argv[1] : (argc == 1 ? argv[0] : "");
  if (mode.size() > kModeMax) mode.resize(kModeMax);
  setupEventLog();
  if (argc >= 2 && argv[1] && !strcasecmp(argv[1], "TRACE")) StartTrace(argc >= 3 ? argv[2] : VXSRV_DefaultTraceFile);
  setupEnvironment();
  // Report uses g_statusHandle, so no status can be set before this registration succeeds.
  g_statusHandle = RegisterServiceCtrlHandlerA(VXSRV_ServiceName, serviceHandler);
  if (!g_statusHandle) {
    RAS1_ALWAYS("Service Handler Not Registered - %d", static_cast<int>(GetLastError()));
    return;
  }
  RAS1_ALWAYS("Service Handler Registered");
  Report(SERVICE_START_PENDING);
  std::unique_ptr<VXExporterParameters> parms(new (std::nothrow) VXExporterParameters());
  DWORD state = SERVICE_START_PENDING;
  BOOL reported;
  // Without parameters, start-pending is reported again and the server is not set up.
  if (!parms) {
    reported = Report(state);
  } else {
    prepareServerMode(mode.c_str());
    g_serviceResult = setupExportServer(parms.get(), mode.c_str());
    // A nonzero server status stops the service and is reported as its service-specific exit code.
    state = g_serviceResult ? SERVICE_STOPPED : SERVICE_RUNNING;
    reported = g_serviceResult ? Report(state, ERROR_SERVICE_SPECIFIC_ERROR, static_cast<DWORD>(g_serviceResult))
                               : Report(state);
  }
  if (reported)
    RAS1_ALWAYS("Service Status Set to %d", static_cast<int>(state));
  else
    RAS1_ALWAYS("Unable to Set Service Status - %d", static_cast<int>(GetLastError()));
}

void serviceHandler(DWORD control) {
  RAS1_ENTRY("serviceHandler");
  switch (control) {
    // Stop and shutdown report stop-pending, end the server, then report stopped, and return
    // without the running report at the bottom. Every other control reaches that running report.
    case SERVICE_CONTROL_STOP:
    case SERVICE_CONTROL_SHUTDOWN:
      RAS1_ALWAYS("Stopping Service");
      if (!Report(SERVICE_STOP_PENDING)) {
        RAS1_ALWAYS("Stop Pending SetServiceStatus error %d\n", static_cast<int>(GetLastError()));
        return;
      }
      terminateServer();
      if (Report(SERVICE_STOPPED))
        RAS1_ALWAYS("Service Stopped");
      else
        RAS1_ALWAYS("Service Stopped SetServiceStatus error %d\n", static_cast<int>(GetLastError()));
      return;
    case SERVICE_CONTROL_INTERROGATE:
      RAS1_ALWAYS("Service Interrogated!");
      break;
    case SERVICE_CONTROL_PAUSE:
    case SERVICE_CONTROL_CONTINUE:
      // Nothing of the server can pause: the service says it runs on.
      RAS1_ALWAYS("Pause and continue are not supported");
      break;
    default:
      RAS1_ALWAYS("Unrecognized opcode %ld\n", static_cast<long>(control));
      break;
  }
  if (!Report(SERVICE_RUNNING)) RAS1_ALWAYS("SetServiceStatus error %ld\n", static_cast<long>(GetLastError()));
}
