// The managers of YWP_EXPORT and the export thread of a request.
#include "warehouse/server/ywpxrpcm.h"

#include <arpa/inet.h>
#include <string.h>

#include <string>

#include "runtime/ynw/socket.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "runtime/yrs/res1.h"
#include "warehouse/foundation/ywpmem.h"
#include "warehouse/foundation/ywpxcol.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/mail/ywpxmals.h"
#include "warehouse/mail/ywpxqdne.h"
#include "warehouse/server/ywpxodex.h"
#include "warehouse/server/ywpxrpcs.h"

// Serves the YWP_EXPORT calls of the export server: creating a request, taking its data buffers,
// destroying it and answering a query. A create checks the caller's address, sweeps idle requests,
// enforces the open-request limit, then builds the parameters, an exporter chosen by export type
// and a VXRPCSource whose handle names the request in later calls. Each handler resolves that
// handle with UseVXRPCSourceHandle, which takes a use of the object, and pairs it with DropHandle.
// When the buffer marked last is stored, SendData takes one more use for a detached thread that
// runs the export and then ends both the creation's use and its own.
RAS1_UNIT("ywpxrpcm");

namespace {

// Null or zero-length varchars both become nullptr, so callers test one thing and a zero-length
// varchar's text is never read.
const char* TextOf(const YWP_VarChar* v) { return v && v->length > 0 ? v->text : nullptr; }
// For trace text only: null and empty strings print as "NULL".
const char* OrNull(const char* text) { return text && *text ? text : "NULL"; }

// True when the caller's host may create requests.
bool CallerAllowed(handle_t binding) {
  RAS1_ENTRY("CallerAllowed");
  socket__addr_t addr;
  uint32_t len = sizeof addr, st;
  // The peer address comes from the binding; any failing status refuses the caller rather than
  // letting it through.
  rpc__inq_binding(binding, &addr, &len, &st);
  if (st) return false;
  socket__net_addr_t net = 0;
  socket__inq_netaddr(&addr, len, &net, &st);
  if (st) return false;
  if ((ntohl(net) >> 24) == 127) return true;
  char text[INET_ADDRSTRLEN] = {};
  in_addr a{};
  a.s_addr = net;
  // The caller is compared as dotted IPv4 text, so a host name in the setting never matches.
  inet_ntop(AF_INET, &a, text, sizeof text);
  std::string allowed = VXGlobalParameters::getEnvString("YWP_ALLOWEDHOSTS", "");
  for (char& c : allowed)
    if (c == ',' || c == ';' || c == '\t') c = ' ';
  size_t pos = 0;
  while (pos < allowed.size()) {
    size_t end = allowed.find(' ', pos);
    if (end == std::string::npos) end = allowed.size();
    if (allowed.compare(pos, end - pos, text) == 0) return true;
    pos = end + 1;
  }
  RAS1_ALWAYS("Export request from %s refused: not in YWP_ALLOWEDHOSTS", text);
  return false;
}

// Requests that saw no call for the idle time are released.
void ReleaseIdleRequests(int idleSeconds) {
  RAS1_ENTRY("ReleaseIdleRequests");
  // One clock reading serves the whole sweep.
  int64_t now = static_cast<int64_t>(BSS1_GetTime(nullptr));
  // OpenRequests is a copied snapshot, so a request destroyed meanwhile simply fails the Use below
  // and is skipped.
  for (uint32_t handle : VXRPCSource::OpenRequests()) {
    VXRPCSource* s = VXRPCSource::UseVXRPCSourceHandle(handle);
    if (!s) continue;
    // isIdle is false while a request is exporting, so a running export is never released here.
    bool idle = s->isIdle(now, idleSeconds);
    if (idle) RAS1_ALWAYS("Request (%u) idle for %d seconds: released", handle, idleSeconds);
    // Our own use keeps the object alive while the creation's use is ended.
    if (idle) s->Done();
    // Pairs with the successful Use above, whether or not the request was idle.
    s->DropHandle();
  }
}

// Thread entry point; the argument carries the use SendData took for this thread, and
// runExportThread ends it.
void* ExportThreadMain(void* argument) {
  runExportThread(static_cast<VXRPCSource*>(argument));
  return nullptr;
}

// Version 100 create: the old property list goes through and the V101 list is nullptr; the result
// travels in *status and the return value is always 0.
uint32_t CreateV100(handle_t h, uint32_t clientHandle, uint16_t exportType, uint16_t format, uint32_t r1,
                    uint32_t r2, uint16_t r3, uint16_t r4, uint16_t columnCount, uint16_t rowLength,
                    YWP_VarChar* originNode, YWP_VarChar* notifySocket, YWP_VarChar* r5, YWP_VarChar* r6,
                    YWP_VarChar* tableName, YWP_VarChar* route[YWP_ROUTE_PARMS], YWP_PropertyList* list,
                    YWP_VarChar* r7, uint32_t* requestHandle, uint32_t* status) {
  createExportRequest(h, clientHandle, exportType, format, r1, r2, r3, r4, columnCount, rowLength, originNode,
                      notifySocket, r5, r6, tableName, route, list, nullptr, r7, requestHandle, status);
  return 0;
}

// Version 101 create: the same call with the lists the other way round.
uint32_t CreateV101(handle_t h, uint32_t clientHandle, uint16_t exportType, uint16_t format, uint32_t r1,
                    uint32_t r2, uint16_t r3, uint16_t r4, uint16_t columnCount, uint16_t rowLength,
                    YWP_VarChar* originNode, YWP_VarChar* notifySocket, YWP_VarChar* r5, YWP_VarChar* r6,
                    YWP_VarChar* tableName, YWP_VarChar* route[YWP_ROUTE_PARMS], YWP_PropertyList_V101* list,
                    YWP_VarChar* r7, uint32_t* requestHandle, uint32_t* status) {
  createExportRequest(h, clientHandle, exportType, format, r1, r2, r3, r4, columnCount, rowLength, originNode,
                      notifySocket, r5, r6, tableName, route, nullptr, list, r7, requestHandle, status);
  return 0;
}

uint32_t SendData(handle_t, YWP_SendBuff* b, uint32_t* status) {
  RAS1_ENTRY("YWP_SendData");
  VXRPCSource* s = VXRPCSource::UseVXRPCSourceHandle(b->requestHandle);
  if (!s) {
    RAS1_LINE(RAS1_DETAIL, "Unable to Resolve Request Handle (%u) \n", b->requestHandle);
    *status = VXX_RPCRequestHandleError;
    return 0;
  }
  RAS1_LINE(RAS1_DETAIL, "Received %u rows of export data, request (%u) - \"%s\" \"%s\"",
            static_cast<unsigned>(b->rowCount), b->requestHandle, OrNull(s->getObjectName()),
            OrNull(s->getOriginnode()));
  bool last = b->flags & YWP_SENDBUFF_LAST;
  // The client sends the index of the final byte, hence + 1; 3 rows of 40 bytes arrive with
  // lastByteIndex 119, giving 120 = 3 × 40, which storeData checks.
  int st = s->storeData(b->data, b->lastByteIndex + 1, static_cast<int16_t>(b->rowCount), last);
  if (st == 0 && last) {
    RAS1_LINE(RAS1_DETAIL, "Performing export, request (%u) - \"%s\" \"%s\"", b->requestHandle,
              OrNull(s->getObjectName()), OrNull(s->getOriginnode()));
    // The thread's own use keeps the request alive until its export has ended.
    VXRPCSource* forThread = VXRPCSource::UseVXRPCSourceHandle(b->requestHandle);
    ywh_t thread;
    // Set before the thread exists, so the idle sweep cannot release the request between thread
    // start and the export itself.
    s->setExporting(true);
    // A failed second Use is reported as RES1_DESTROYED and takes the same path as a failed thread
    // creation.
    int rc = forThread ? ywh_create(&thread, nullptr, ExportThreadMain, forThread) : RES1_DESTROYED;
    // On failure the flag is cleared and the thread's use dropped, leaving the request open for a
    // Destroy or the idle sweep; the client sees VXX_InternalError.
    if (rc) {
      RAS1_ALWAYS("Unable to start the export thread of request (%u), error %d", b->requestHandle, rc);
      s->setExporting(false);
      if (forThread) forThread->DropHandle();
      st = VXX_InternalError;
    } else {
      // Nobody joins the thread; its end shows only as its handle drop in runExportThread.
      ywh_detach(thread);
    }
  }
  *status = static_cast<uint32_t>(st);
  // The handler's own use goes last, after the thread may already hold its own.
  s->DropHandle();
  return 0;
}

uint32_t Destroy(handle_t, uint32_t handle, uint32_t* status) {
  RAS1_ENTRY("YWP_DestroyExportRequest");
  VXRPCSource* s = VXRPCSource::UseVXRPCSourceHandle(handle);
  if (s) {
    RAS1_LINE(RAS1_DETAIL, "Destroy received for request (%u)", handle);
    // Done ends the creation's use at most once, so a second Destroy, or one after the export
    // thread's Done, changes nothing.
    s->Done();
    s->DropHandle();
  } else {
    RAS1_LINE(RAS1_STATE, "Object doesn't exist for request handle (%u), \n", handle);
  }
  *status = 0;
  showMemory();
  return 0;
}

// Reports only the server version; the three info words are zeroed and the text out-parameter is
// left unset.
uint32_t Query(handle_t, uint16_t* version, uint32_t* info1, uint32_t* info2, uint32_t* info3, YWP_VarChar**,
               uint32_t* status) {
  *version = YWP_SERVER_VERSION;
  *info1 = *info2 = *info3 = 0;
  *status = 0;
  return 0;
}

// Aggregate initialization: each manager lands in the field at its position in
// YWP_EXPORT_v100_epv_t, so this order must follow that struct's.
const YWP_EXPORT_v100_epv_t kManagers = {CreateV100, SendData, Destroy, Query, CreateV101};

// On success *ref holds a use of the request that the caller hands back through ReleaseRequest;
// *columns points into the request's layout vector, so it belongs to that held use.
bool ResolveRequest(uint32_t handle, int* rowLength, const YWP_ColumnLayout** columns, int* count, void** ref) {
  VXRPCSource* s = VXRPCSource::UseVXRPCSourceHandle(handle);
  if (!s) return false;
  *rowLength = s->getRowLength();
  *columns = s->getLayout().data();
  *count = static_cast<int>(s->getLayout().size());
  *ref = s;
  return true;
}

void ReleaseRequest(void* ref) { static_cast<VXRPCSource*>(ref)->DropHandle(); }

}  // namespace

const YWP_EXPORT_v100_epv_t* YWP_EXPORT_v100_manager_epv() {
  // The resolver is installed each time the table is fetched, i.e. before the managers are
  // registered.
  YWP_SetRequestResolver({ResolveRequest, ReleaseRequest});
  return &kManagers;
}

uint32_t createExportRequest(handle_t binding, uint32_t clientHandle, uint16_t exportType, uint16_t format,
                             uint32_t, uint32_t, uint16_t, uint16_t, uint16_t, uint16_t rowLength,
                             YWP_VarChar* originNode, YWP_VarChar* notifySocket, YWP_VarChar* reserved5,
                             YWP_VarChar*, YWP_VarChar* tableName, YWP_VarChar* route[YWP_ROUTE_PARMS],
                             YWP_PropertyList* list, YWP_PropertyList_V101* listV101, YWP_VarChar*,
                             uint32_t* requestHandle, uint32_t* status) {
  RAS1_ENTRY("createExportRequest");
  *requestHandle = 0;
  // Global parameters are set up on the first create if nothing did so earlier; the QDN check and
  // the dump check below read them.
  if (!TheGlobalParms) initGlobalParms(nullptr);
  if (!CallerAllowed(binding)) {
    *status = VXX_LogonFailed;
    return 0;
  }
  VXRPCLimits limits = VXRPCGetLimits();
  // The sweep runs before the count so idle requests free their slots; with YWP_MAXREQUESTS 64 and
  // 64 open, releasing one idle request lets this create through.
  ReleaseIdleRequests(limits.idleSeconds);
  if (static_cast<int>(VXRPCSource::OpenRequests().size()) >= limits.maxRequests) {
    RAS1_ALWAYS("Export request refused: %d requests are open (YWP_MAXREQUESTS)", limits.maxRequests);
    *status = VXX_NoMemory;
    return 0;
  }
  auto* parms = new (std::nothrow) VXExporterParameters();
  if (!parms) {
    *status = VXX_NoMemory;
    return 0;
  }
  int type = exportType;
  // QDN mode overrides whatever export type the client asked for and sets the VXOPT_TELLURIX
  // option.
  if (TheGlobalParms && (TheGlobalParms->environmentFlags & VXENV_QDNMODE)) {
    parms->setOptions(VXOPT_TELLURIX);
    type = YWP_EXPORT_QDNEMAIL;
  }
  VXDataExporter* exporter = nullptr;
  const char* typeName = "Erroneous";
  int st = 0;
  switch (type) {
    case YWP_EXPORT_EMAIL:
      typeName = "Email";
      exporter = new (std::nothrow) VXEMailExporter(parms);
      break;
    case YWP_EXPORT_ODBC:
      typeName = "ODBC";
      exporter = new (std::nothrow) VXODBCExporter(parms);
      break;
    case YWP_EXPORT_QDNEMAIL:
      typeName = "QDN Email";
      exporter = new (std::nothrow) VXQDNEMailExporter(parms);
      break;
    default:
      st = VXX_InvalidExportType;
  }
  // An unknown type keeps VXX_InvalidExportType, a failed allocation becomes VXX_NoMemory; every
  // later step runs only while st is 0, so the first failure is the one reported.
  if (!st && !exporter) st = VXX_NoMemory;
  if (!st) st = exporter->initInstance();
  if (!st) {
    VXRouteParameters r{};
    for (int i = 0; i < YWP_ROUTE_PARMS; ++i) {
      // route itself may be null; null or empty entries become nullptr with length 0.
      r.text[i] = route && route[i] && route[i]->length > 0 ? route[i]->text : nullptr;
      r.length[i] = r.text[i] ? route[i]->length : 0;
    }
    st = exporter->extractRouteParameters(&r);
  }
  VXRPCSource* source = nullptr;
  const char* table = TextOf(tableName);
  if (!st) {
    // From here the source carries parms and exporter: DestroyRequest deletes all three when the
    // handle is destroyed.
    source = new (std::nothrow) VXRPCSource(parms, exporter, format, static_cast<int16_t>(rowLength), clientHandle,
                                            table, TextOf(notifySocket), TextOf(reserved5), TextOf(originNode),
                                            binding);
    if (!source) st = VXX_NoMemory;
    else if (!source->getRequestHandle()) st = VXX_InternalError;
    else st = source->initInstance();
  }
  if (!st) {
    // The length counts the terminating NUL; no table gives 0.
    int tableLength = table ? static_cast<int>(strlen(table)) + 1 : 0;
    // The V101 list wins when both lists are given.
    st = listV101 ? source->describeColumns(nullptr, 0, table, tableLength, listV101)
                  : source->describeColumns(nullptr, 0, table, tableLength, list);
    if (st)
      RAS1_ALWAYS("Error status (%u) in %s Export request %u - \"%s\" \"%s\"", static_cast<unsigned>(st), typeName,
                  source->getRequestHandle(), OrNull(table), OrNull(TextOf(originNode)));
  }
  if (st) {
    // Nothing of a failed create stays behind: the request's handle takes all three with it.
    if (source && source->getRequestHandle()) {
      source->Done();
    } else {
      // With no handle nothing would ever run DestroyRequest, so the three objects are deleted
      // here directly.
      delete source;
      delete exporter;
      delete parms;
    }
    *status = static_cast<uint32_t>(st);
    return 0;
  }
  *requestHandle = source->getRequestHandle();
  // Dumping is on for tables the global parameters name, and forces the trace lines below whatever
  // the trace level.
  bool dump = TheGlobalParms && table && TheGlobalParms->needDumpData(table);
  if ((RAS1__flags & RAS1_DETAIL) || dump)
    RAS1_ALWAYS("New %s export request (%u) created, obj=%p - \"%s\" \"%s\"", typeName, *requestHandle,
                static_cast<void*>(source), OrNull(table), OrNull(TextOf(originNode)));
  if (((RAS1__flags & RAS1_STATE) || dump) && source->getSchema()) source->getSchema()->PrintSelf(1);
  *status = 0;
  return 0;
}

void runExportThread(VXRPCSource* source) {
  RAS1_ENTRY("runExportThread");
  if (!source) {
    RAS1_ALWAYS("New thread input parm is NULL, can't perform export!");
    return;
  }
  uint32_t handle = source->getRequestHandle();
  RAS1_LINE(RAS1_DETAIL, "Starting export for obj (%p), handle (%u) on new thread.", static_cast<void*>(source),
            handle);
  // startExport holds the process-wide export lock, so exports of different requests run one after
  // another.
  source->startExport();
  // Cleared after the export so the idle sweep may consider the request again should it outlive
  // Done.
  source->setExporting(false);
  // The creation's use goes with Done (once, whoever else asked); the thread's use last.
  source->Done();
  // The handle was read beforehand because this drop may be the last use and delete source;
  // nothing of the object is touched after it.
  RES1_Drop(handle);
}
