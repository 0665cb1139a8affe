// The export client's exports, its one-time start-up and the export driver.
#include "warehouse/client/ywpcapi.h"

#include <string.h>

#include <memory>

#include "runtime/yrs/bss1.h"
#include "runtime/yrs/pfm1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/client/ywpcrpc.h"
#include "warehouse/client/ywpcrtex.h"
#include "warehouse/client/ywpcstat.h"
#include "warehouse/foundation/ywptimer.h"
#include "warehouse/foundation/ywpxcnfg.h"
#include "warehouse/foundation/ywpxfila.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/foundation/ywpxhist.h"
#include "warehouse/foundation/ywpxparm.h"
#include "warehouse/mail/ywpxmals.h"

RAS1_UNIT("ywpcapi");

namespace {

// Start flags are read only by InitClientOnce, so only the flags of the first startAgent call take
// effect.
constexpr int kStartListen = static_cast<int>(0x80000000u);
constexpr int kStartWellKnown = 0x40000000;
constexpr int kStartGLBTester = 0x20000000;
// Handed to setOptions on the exporter parameters of an HSV export, not to startAgent.
constexpr uint32_t kHSVRouteOption = 0x10000000u;
// Session type that every pass of YWP_ExportHistory hands to driveExport.
constexpr int kSessionNative = 2;

// g_startFlags is the input of the one start-up and g_initStatus its outcome. Every startAgent
// call returns that outcome, so a failed start-up fails each later export and mail.
BSS1_OnceGate g_startOnce;
int g_startFlags = 0;
int g_initStatus = 0;

// Keeps a null argument away from the %s of the trace lines.
const char* Text(const char* t) { return t ? t : ""; }

// Brings up the client's managers in a fixed order. The first failure records its status and
// returns, so the managers after it are not started.
void InitClientOnce(void*) {
  RAS1_ENTRY("initClientOnce");
  int st = initConfigurationMgr();
  if (st) {
    g_initStatus = st;
    RAS1_ALWAYS("initConfigurationMgr failed, initStatus is %d", st);
    return;
  }
  // A nonzero return and a null TheGlobalParms are both reported as VXX_NoMemory.
  if (initGlobalParms(nullptr) || !TheGlobalParms) {
    g_initStatus = VXX_NoMemory;
    RAS1_ALWAYS("initGlobalParm failed, initStatus is %d", g_initStatus);
    return;
  }
  // Listen mode comes from the first caller giving no notify socket.
  if (g_startFlags & kStartListen) TheGlobalParms->setRPCListenMode();
  if (g_startFlags & kStartWellKnown) {
    TheGlobalParms->environmentFlags |= VXENV_WELLKNOWN;
    RAS1_LINE(RAS1_FLOW, "Using wellknown host/port");
  }
  // These three starts return no status that is checked here.
  initVXHistorySource();
  initStatusMgr();
  initFileAccessMgr();
  if (initTimerMgr() != 0) {
    g_initStatus = VXX_ServerStartError;
    RAS1_ALWAYS("initTimerMgr failed, initStatus is %d", g_initStatus);
    return;
  }
  // The RPC client's status becomes the start-up status, and the GLB tester is made only when that
  // status is zero.
  g_initStatus = initRPCClient();
  if (g_initStatus == 0 && (g_startFlags & kStartGLBTester)) {
    TheGLBTester = new (std::nothrow) VXGLBTester();
    if (!TheGLBTester) {
      g_initStatus = VXX_NoMemory;
      RAS1_ALWAYS("VXCNEW failed for glbTester");
    } else {
      TheGLBTester->startTimer();
    }
  }
}

// The history source of one pass, locked and open while its rows are read.
int OnePass(int options, VXExporterParameters* parms, const char* histfile, const char* metafile,
            const char* renamefile, const char* applname, const char* tablename, const char* odbcDatasource,
            const char* odbcTablename, const char* originnode, const char* targetUserid, const char* route,
            const char* notifySocket) {
  RAS1_ENTRY("YWP_ExportHistory");
  (void)options;
  // One client and one source per pass, both freed by their unique_ptrs whatever the outcome.
  std::unique_ptr<VXODBCExporterClient> client(new (std::nothrow) VXODBCExporterClient(parms));
  if (!client) return VXX_NoMemory;
  // Each step runs only while status is still zero, so the first failing step's status is the one
  // returned.
  int status = client->initInstance();
  if (!status) status = client->specifyTargetParameters(odbcDatasource, targetUserid, 0, 0, odbcTablename);
  if (!status) status = client->specifyRouteParameters(route, notifySocket, 0, originnode);
  std::unique_ptr<VXHistorySource> source;
  if (!status) {
    source.reset(new (std::nothrow) VXHistorySource(parms));
    if (!source) status = VXX_NoMemory;
  }
  if (!status) status = source->initInstance();
  if (!status) status = source->specifyConnectionParameters(histfile, metafile, renamefile, applname, tablename,
                                                            odbcTablename);
  if (!status) status = driveExport(source.get(), client.get(), kSessionNative);
  if (!status) {
    // After a successful export, the source's limit status becomes the result.
    // VXX_ExportLimitReached makes YWP_ExportHistory run another pass.
    status = source->limitStatus();
    if (status == VXX_ExportLimitReached)
      RAS1_LINE(RAS1_FLOW, "Redriving export, %s.%s, node %s", Text(applname), Text(tablename), Text(originnode));
  }
  return status;
}

}  // namespace

// Calls made after start-up skip the gate. The flags are stored before the gate, because
// InitClientOnce reads them.
int startAgent(int startFlags, int, int) {
  if (!BSS1_ONCE_DONE(g_startOnce)) {
    g_startFlags = startFlags;
    BSS1_INITIALIZE_ONCE(g_startOnce, InitClientOnce, nullptr);
  }
  return g_initStatus;
}

int driveExport(VXDataSource* source, VXDataExporterClient* exporter, int sessionType) {
  // A session that fails to start is returned as it is, with no export and no endSession.
  int status = source->startSession(nullptr, sessionType);
  if (status) return status;
  uint32_t rows = 0;
  status = exporter->exportData(source, sessionType, &rows);
  // endSession runs even after a failed export. The export's status wins, and the end status is
  // returned only when the export succeeded.
  int ended = source->endSession();
  return status ? status : ended;
}

WHPCLT_EXPORT int YWP_ExportHistory(int options, const char* histfile, const char* metafile, const char* renamefile,
                                    const char* applname, const char* tablename, const char* odbcDatasource,
                                    const char* odbcTablename, const char* originnode, const char* warehouseParms,
                                    const char* targetUserid, const char* route, const char* notifySocket, int) {
  RAS1_ENTRY("YWP_ExportHistory");
  RAS1_LINE(RAS1_DETAIL,
            "Input parms: options=<%d>, histfile=<%s>, metafile=<%s>, renamefile=<%s>, applname=<%s>, tablename=<%s>",
            options, Text(histfile), Text(metafile), Text(renamefile), Text(applname), Text(tablename));
  RAS1_LINE(RAS1_DETAIL, "Input parms:odbcDatasource=<%s>, odbcTablename=<%s>, warehouseParms=<%s>, targetUserid=<%s>",
            Text(odbcDatasource), Text(odbcTablename), Text(warehouseParms), Text(targetUserid));
  RAS1_LINE(RAS1_DETAIL, "Input parms: warehouse proxy route=<%s>, Notify socket=<%s>, originnode=<%s>", Text(route),
            Text(notifySocket), Text(originnode));
  int result = 0;
  // A fault inside the protected block is caught below and turned into VXX_InternalError.
  PFM1_PROTECT {
    int flags = 0;
    if (!notifySocket) flags |= kStartListen;
    if (options & YWP_OPT_TELLURIX) {
      // Asks start-up to use the well-known host and port.
      flags |= kStartWellKnown;
      RAS1_LINE(RAS1_FLOW, "Tellurix mode specified");
    }
    if (options & YWP_OPT_HSV_EXPORT) {
      // At start-up this starts the GLB tester; later it puts kHSVRouteOption on this call's
      // parameters.
      flags |= kStartGLBTester;
      RAS1_LINE(RAS1_DETAIL, "HSV export specified");
    }
    result = startAgent(flags, 0, 0);
    std::unique_ptr<VXExporterParameters> parms;
    if (!result) {
      // One parameter set lives for the whole call and is shared by every pass.
      parms.reset(new (std::nothrow) VXExporterParameters());
      if (!parms) result = VXX_NoMemory;
    }
    if (!result && warehouseParms && *warehouseParms) result = parms->parseWarehouseParms(warehouseParms);
    if (!result && (options & YWP_OPT_HSV_EXPORT)) parms->setOptions(kHSVRouteOption);
    bool managed = options & YWP_OPT_STATUS_MANAGED;
    if (!result && managed && !TheStatusMgr) {
      // A managed export cannot run without the status manager, so it fails before any pass.
      RAS1_ALWAYS("TheStatusMgr pointer is NULL, unable to continue.");
      result = VXX_NoMemory;
    }
    while (!result) {
      // Each managed pass is announced to the status manager first. A nonzero reply ends the loop
      // with that status and skips exportHistoryFinish.
      if (managed) {
        result = TheStatusMgr->exportHistoryStart(tablename);
        if (result) break;
      }
      result = OnePass(options, parms.get(), histfile, metafile, renamefile, applname, tablename, odbcDatasource,
                       odbcTablename, originnode, targetUserid, route, notifySocket);
      if (managed) TheStatusMgr->exportHistoryFinish(tablename, result);
      // VXX_ExportLimitReached means rows are left, so the status is cleared and another pass
      // starts; any other result, zero included, ends the call. Passes returning limit, limit, 0
      // make three passes and return 0.
      if (result != VXX_ExportLimitReached) break;
      result = 0;
    }
  } PFM1_RECOVER(code) {
    (void)code;
    RAS1_ALWAYS("Abend detected");
    // The fault code is dropped, and callers see only VXX_InternalError.
    result = VXX_InternalError;
  } PFM1_END_PROTECT;
  return result;
}

WHPCLT_EXPORT int YWP_SendMail(int, const char* smtpServer, const char* recipient, const char* originator,
                               const char* subject, const char* message, const char* attachmentName,
                               const char* attachmentContent, int attachmentLength) {
  RAS1_ENTRY("YWP_SendMail");
  int result = 0;
  // Start-up here passes no flags, so listen, well-known and GLB-tester settings come only from an
  // earlier export. The single recipient goes as a one-element list, and the attachment is sent
  // only when its content is non-null with a positive length.
  PFM1_PROTECT {
    result = startAgent(0, 0, 0);
    std::unique_ptr<VXExporterParameters> parms;
    std::unique_ptr<VXEMailExporter> mail;
    if (!result) {
      parms.reset(new (std::nothrow) VXExporterParameters());
      // A null parms leaves mail null too, so either failed allocation reports VXX_NoMemory.
      if (parms) mail.reset(new (std::nothrow) VXEMailExporter(parms.get()));
      if (!mail) result = VXX_NoMemory;
    }
    if (!result) result = mail->initInstance();
    const char* recipients[1] = {recipient};
    bool attach = attachmentContent && attachmentLength > 0;
    if (!result)
      result = mail->specifyTarget(smtpServer, recipients, 1, originator, subject, message, false,
                                   attach ? attachmentName : nullptr, attach ? attachmentContent : nullptr,
                                   attach ? attachmentLength : 0);
    if (!result) result = mail->sendMail();
  } PFM1_RECOVER(code) {
    (void)code;
    RAS1_ALWAYS("Abend detected");
    // Any fault in start-up or sending becomes VXX_InternalError.
    result = VXX_InternalError;
  } PFM1_END_PROTECT;
  return result;
}

namespace {

// The record of a thread export: texts referenced, fixed fields copied; 1 for a text
// longer than its fixed field.
int FillParms(YWP_ExportParms* p, int options, const char* histfile, const char* metafile, const char* renamefile,
              const char* applname, const char* tablename, const char* odbcDatasource, const char* odbcTablename,
              const char* originnode, const char* warehouseParms, const char* targetUserid, const char* route,
              const char* notifySocket) {
  // Fills a YWP_ExportParms for the status manager from the caller's arguments.
  RAS1_ENTRY("FillParms");
  *p = YWP_ExportParms{};
  // The three fixed-size fields are copied; every other text is only referenced.
  struct Fixed {
    const char* text;
    char* field;
    size_t max;
    const char* name;
  } fixed[] = {{applname, p->applname, VXC_ApplNameMax, "applname"},
               {tablename, p->tablename, VXC_TableNameMax, "tablename"},
               {originnode, p->originnode, VXC_OriginNodeMax, "originnode"}};
  for (const Fixed& f : fixed) {
    // A text of exactly max characters passes, and the copy takes strlen + 1 bytes, NUL included.
    // A rejection returns VXX_InvalidParameter and leaves the earlier fields already filled.
    if (f.text && strlen(f.text) > f.max) {
      RAS1_ALWAYS("Input parm %s <%s> is longer than %zu characters.", f.name, f.text, f.max);
      return VXX_InvalidParameter;
    }
    if (f.text) memcpy(f.field, f.text, strlen(f.text) + 1);
  }
  // Thread exports are always marked status managed, whatever the caller passed.
  p->options = options | YWP_OPT_STATUS_MANAGED;
  // texts and values pair up by position, so their orders must match. parms_buff_len sums each
  // non-null text's length plus its NUL: histfile "h.dat" and route "r", with the rest null, give
  // 6 + 2 = 8.
  const char** texts[] = {&p->histfile,      &p->metafile,     &p->renamefile, &p->odbcDatasource, &p->odbcTablename,
                          &p->warehouseParms, &p->targetUserid, &p->route,      &p->notifySocket};
  const char* values[] = {histfile, metafile, renamefile, odbcDatasource, odbcTablename, warehouseParms, targetUserid,
                          route, notifySocket};
  for (size_t i = 0; i < sizeof values / sizeof values[0]; ++i) {
    *texts[i] = values[i];
    if (values[i]) p->parms_buff_len += static_cast<uint32_t>(strlen(values[i]) + 1);
  }
  return 0;
}

// The checks both thread exports make before the status manager sees the table; 0 with the
// record filled, or the status to return. zeroMessage is traced for a zero count.
int PrepareThreadExport(unsigned count, const char* zeroMessage, YWP_ExportParms* p, int options,
                        const char* histfile, const char* metafile, const char* renamefile, const char* applname,
                        const char* tablename, const char* odbcDatasource, const char* odbcTablename,
                        const char* originnode, const char* warehouseParms, const char* targetUserid,
                        const char* route, const char* notifySocket) {
  RAS1_ENTRY("PrepareThreadExport");
  // Start-up comes first, so its failure is returned before any argument is checked.
  int st = startAgent(0, 0, 0);
  if (st) return st;
  // A zero count is traced with the caller's message and rejected as VXX_InvalidParameter.
  if (count == 0) {
    RAS1_LINE(RAS1_FLOW, "%s", zeroMessage);
    return VXX_InvalidParameter;
  }
  // A null or empty table name is rejected before the record is filled.
  if (!tablename || !*tablename) {
    RAS1_ALWAYS("Required input parm tablename is invalid.");
    return VXX_InvalidParameter;
  }
  st = FillParms(p, options, histfile, metafile, renamefile, applname, tablename, odbcDatasource, odbcTablename,
                 originnode, warehouseParms, targetUserid, route, notifySocket);
  if (st) return st;
  // Checked last, so a missing status manager is reported only after every argument has passed.
  if (!TheStatusMgr) {
    RAS1_ALWAYS("TheStatusMgr pointer is NULL, unable to continue.");
    return VXX_NoMemory;
  }
  return 0;
}

}  // namespace

WHPCLT_EXPORT int YWP_ExportHistoryThread(unsigned int rolloffTrigger, int options, const char* histfile,
                                          const char* metafile, const char* renamefile, const char* applname,
                                          const char* tablename, const char* odbcDatasource,
                                          const char* odbcTablename, const char* originnode,
                                          const char* warehouseParms, const char* targetUserid, const char* route,
                                          const char* notifySocket, int, int* lastStatus) {
  YWP_ExportParms p;
  int st = PrepareThreadExport(rolloffTrigger, "Input parm rolloff_trigger is invalid.", &p, options, histfile,
                               metafile, renamefile, applname, tablename, odbcDatasource, odbcTablename, originnode,
                               warehouseParms, targetUserid, route, notifySocket);
  // The status manager gets the rolloff trigger and the filled record; lastStatus is passed
  // through to it.
  return st ? st : TheStatusMgr->exportHistoryStatus(rolloffTrigger, &p, lastStatus);
}

WHPCLT_EXPORT int YWP_ExportHistoryThreadEVT(unsigned int newRowCount, int, int options, const char* histfile,
                                             const char* metafile, const char* renamefile, const char* applname,
                                             const char* tablename, const char* odbcDatasource,
                                             const char* odbcTablename, const char* originnode,
                                             const char* warehouseParms, const char* targetUserid, const char* route,
                                             const char* notifySocket, int, int* lastStatus) {
  YWP_ExportParms p;
  int st = PrepareThreadExport(newRowCount, "Input parm new_row_cnt is 0, nothing to do.", &p, options, histfile,
                               metafile, renamefile, applname, tablename, odbcDatasource, odbcTablename, originnode,
                               warehouseParms, targetUserid, route, notifySocket);
  // The caller's second argument is ignored, and 0 is passed in its place.
  return st ? st : TheStatusMgr->exportHistoryStatusEVT(newRowCount, 0, &p, lastStatus);
}
