// The export status manager and the warehouse thread.
#include "warehouse/client/ywpcstat.h"

#include <stdio.h>
#include <string.h>

#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/client/ywpcapi.h"
#include "warehouse/foundation/ywptimer.h"
#include "warehouse/foundation/ywpxglob.h"

RAS1_UNIT("ywpcstat");

// Process-wide manager pointer. It stays null until CreateOnce succeeds or a test assigns it, and
// export_EVT_handler reaches the manager only through it.
VXExporterStatus* TheStatusMgr = nullptr;

namespace {

BSS1_OnceGate g_once;

// Two nulls count as equal, a null never equals a non-null, and otherwise the texts are compared
// with strcmp. For example, (nullptr, "") is false.
bool SameText(const char* a, const char* b) { return (!a && !b) || (a && b && !strcmp(a, b)); }

// The nothrow new turns an allocation failure into a null TheStatusMgr and a trace instead of an
// exception, and the timer handler checks for that null.
void CreateOnce(void*) {
  RAS1_ENTRY("initStatusMgrOnce");
  TheStatusMgr = new (std::nothrow) VXExporterStatus();
  if (!TheStatusMgr) RAS1_ALWAYS("Unable to allocate VXExporterStatus object!");
}

// The default exporter. It passes each field of the queued copy to YWP_ExportHistory, with 0 as
// the last argument.
int RunExport(const YWP_ExportParms& p) {
  return YWP_ExportHistory(p.options, p.histfile, p.metafile, p.renamefile, p.applname, p.tablename, p.odbcDatasource,
                           p.odbcTablename, p.originnode, p.warehouseParms, p.targetUserid, p.route, p.notifySocket,
                           0);
}

}  // namespace

// Returns 0 even when allocation failed, so callers learn of a failure only by finding
// TheStatusMgr null.
int initStatusMgr() {
  BSS1_INITIALIZE_ONCE(g_once, CreateOnce, nullptr);
  return 0;
}

// Timer callback. The argument is the table name that addEventTimer registered, which points into
// the status record itself.
void export_EVT_handler(void* argument) {
  RAS1_ENTRY("export_EVT_handler");
  if (!argument) {
    RAS1_ALWAYS("Input parm pointer is NULL, unable to continue.");
    return;
  }
  if (!TheStatusMgr) {
    RAS1_ALWAYS("TheStatusMgr pointer is NULL, unable to continue.");
    return;
  }
  // The result of eventTimerExpired is dropped; an in-progress export simply lets the periodic
  // timer fire again next interval.
  TheStatusMgr->eventTimerExpired(static_cast<const char*>(argument));
}

// An empty exporter falls back to RunExport. Both lists are sentinel rings that point to
// themselves when empty. The thread is created last because it uses queueMutex and wakeEvent at
// once. If creation fails, internalError makes queueExportRequest refuse every request rather than
// queue work nothing would run.
VXExporterStatus::VXExporterStatus(ExportFunction fn) : exporter(fn ? std::move(fn) : ExportFunction(RunExport)) {
  RAS1_ENTRY("VXExporterStatus::VXExporterStatus");
  records.next = records.prev = &records;
  queue.next = queue.prev = &queue;
  ywh_mutex_init(&queueMutex, nullptr);
  VEM_InitEvent(&wakeEvent);
  int rc = ywh_create(&thread, nullptr, ThreadMain, this);
  if (rc) {
    RAS1_ALWAYS("Unable to create warehouse thread, error code %u", static_cast<unsigned>(rc));
    internalError = VXX_InternalError;
  } else {
    threadStarted = true;
  }
}

// Queued requests are discarded, not run. stopFlag is set under queueMutex and wakeEvent is posted
// so a thread waiting on an empty queue wakes, sees the flag and returns. The join waits for any
// export already running, and only after it are the mutex and event destroyed.
VXExporterStatus::~VXExporterStatus() {
  VXMutexLock(&m_lock);
  for (VXStatusRecord* r = records.next; r != &records;) {
    VXStatusRecord* next = r->next;
    freeExportParms(r->exportParms);
    VXFree(r->exportParms);
    VXFree(r);
    r = next;
  }
  records.next = records.prev = &records;
  VXMutexUnlock(&m_lock);
  VXMutexLock(&queueMutex);
  for (Request* q = queue.next; q != &queue;) {
    Request* next = q->next;
    freeExportParms(q->parms);
    VXFree(q->parms);
    VXFree(q);
    q = next;
  }
  queue.next = queue.prev = &queue;
  requestCount = 0;
  stopFlag = 1;
  VXMutexUnlock(&queueMutex);
  VEM_PostEvent(&wakeEvent, 0);
  if (threadStarted) ywh_join(thread, nullptr);
  ywh_mutex_destroy(&queueMutex);
  VEM_DestroyEvent(&wakeEvent);
}

// Static trampoline for ywh_create; it returns null on both paths.
void* VXExporterStatus::ThreadMain(void* manager) {
  RAS1_ENTRY("clientExportThread");
  if (!manager) {
    RAS1_ALWAYS("Invalid input VXExporterStatus object pointer, exiting warehouse thread!");
    return nullptr;
  }
  static_cast<VXExporterStatus*>(manager)->clientExportThread();
  return nullptr;
}

void VXExporterStatus::clientExportThread() {
  RAS1_ENTRY("clientExportThread");
  for (;;) {
    VXMutexLock(&queueMutex);
    // stopFlag is checked under the lock on every turn, so a stop set by the destructor is seen
    // before any further request is taken.
    if (stopFlag) {
      VXMutexUnlock(&queueMutex);
      RAS1_LINE(RAS1_FLOW, "Exit.");
      return;
    }
    Request* q = queue.next;
    if (q == &queue) {
      // The lock is released before waiting so that Enqueue can take it, append a request and post
      // wakeEvent.
      VXMutexUnlock(&queueMutex);
      int32_t value = 0;
      VEM_WaitForEvent(&wakeEvent, &value);
      continue;
    }
    // Takes the head of the queue, so requests run in the order they were queued.
    q->prev->next = q->next;
    q->next->prev = q->prev;
    --requestCount;
    RAS1_LINE(RAS1_DETAIL, "Removed req for table %s, total reqs: %d", q->parms->tablename, requestCount);
    // The export runs without queueMutex or m_lock. New requests can be queued meanwhile, and the
    // exporter's own exportHistoryStart and exportHistoryFinish calls can take m_lock.
    VXMutexUnlock(&queueMutex);
    // The returned status is only traced. This thread never touches a status record; records
    // change only through the start and finish calls made during the export.
    int status = exporter(*q->parms);
    RAS1_LINE(RAS1_FLOW, "YWP_ExportHistory returned final status %d", status);
    freeExportParms(q->parms);
    VXFree(q->parms);
    VXFree(q);
    ywh_yield();
  }
}

int VXExporterStatus::queuedRequests() {
  VXMutexLock(&queueMutex);
  int n = requestCount;
  VXMutexUnlock(&queueMutex);
  return n;
}

// The copy is taken under m_lock, so all fields come from one moment. It also copies next, prev
// and exportParms, which stay valid only while the record lives.
bool VXExporterStatus::recordOf(const char* tableName, VXStatusRecord* out) {
  VXMutexLock(&m_lock);
  VXStatusRecord* r = findStatusRecord(tableName);
  if (r) *out = *r;
  VXMutexUnlock(&m_lock);
  return r != nullptr;
}

// The roll-off path. The first call creates a record with no stored parameters, and the latest
// trigger replaces the stored one. Every call, even one made while an export is running, adds one
// to the counter, and the export is queued once counter >= trigger. With trigger 3, calls one and
// two only count and call three queues. A successful finish resets the counter, so three more are
// needed. After a failure the counter stays at or above the trigger, so the next roll-off queues
// again.
int VXExporterStatus::exportHistoryStatus(uint32_t trigger, const YWP_ExportParms* parms, int* lastStatus) {
  RAS1_ENTRY("VXExporterStatus::exportHistoryStatus");
  VXMutexLock(&m_lock);
  int result = 0;
  VXStatusRecord* r = findStatusRecord(parms->tablename);
  if (!r) {
    r = newStatusRecord(trigger, 0, parms, &result);
    if (!r) RAS1_ALWAYS("Unable to create new status record, error %d, for %s", result, parms->tablename);
  } else if (r->rolloffTrigger != trigger) {
    RAS1_LINE(RAS1_FLOW, "Using new trigger %d, old value was %d, table %s", trigger, r->rolloffTrigger, r->tableName);
    r->rolloffTrigger = trigger;
  }
  if (r) {
    ++r->rolloffCounter;
    if (r->exportState == kStateQueued || r->exportState == kStateInProgress) {
      result = VXC_ExportInProgress;
      RAS1_LINE(RAS1_FLOW, "Export in-progress, state %d, table %s", r->exportState, r->tableName);
    } else if (r->rolloffCounter >= r->rolloffTrigger) {
      // The caller's parameters are copied for the queue, because roll-off records keep none of
      // their own.
      result = queueExportRequest(r, parms);
    }
    RAS1_LINE(RAS1_DETAIL, "At exit, table: %s", r->tableName);
    if (RAS1__flags & RAS1_DETAIL) printStatusRecord(r);
  }
  // Reports the status of the last finished export, not this call's result, or VXX_InternalError
  // when no record could be made.
  if (lastStatus) *lastStatus = r ? static_cast<int>(r->exportStatus) : static_cast<int>(VXX_InternalError);
  VXMutexUnlock(&m_lock);
  return result;
}

// The pure-event path never queues by itself. The first report creates a record holding a copy of
// the parameters plus a periodic timer. Later reports resume a suspended timer and add their rows.
// A batch interval after the timer starts, eventTimerExpired queues the stored parameters.
int VXExporterStatus::exportHistoryStatusEVT(uint32_t newRows, uint32_t trigger, const YWP_ExportParms* parms,
                                             int* lastStatus) {
  RAS1_ENTRY("VXExporterStatus::exportHistoryStatusEVT");
  VXMutexLock(&m_lock);
  int result = 0;
  VXStatusRecord* r = findStatusRecord(parms->tablename);
  if (r) {
    if (r->rolloffTrigger != trigger) {
      RAS1_LINE(RAS1_FLOW, "Using new trigger %d, old value was %d, table %s", trigger, r->rolloffTrigger,
                r->tableName);
      r->rolloffTrigger = trigger;
    }
    // This happens when the table's record was first created by exportHistoryStatus, since
    // roll-off records store no parameters.
    if (!r->exportParms) {
      RAS1_ALWAYS("Expected pointer for statusRec exportParms is NULL!");
      printStatusRecord(r);
      result = VXX_InternalError;
    } else if (!compareExportParms(r->exportParms, parms)) {
      freeExportParms(r->exportParms);
      result = copyExportParms(parms, r->exportParms);
    }
  } else {
    r = newStatusRecord(trigger, 1, parms, &result);
    if (!r)
      RAS1_ALWAYS("Unable to create new status record, error %d, for %s", result, parms->tablename);
    else
      result = addEventTimer(r);
  }
  // Rows are counted and the timer resumed only when everything before succeeded. batch_rowcnt is
  // not used to decide anything here and is cleared when the timer expires.
  if (r && result == 0) {
    if (!r->timer_running) result = resumeEventTimer(r);
    r->batch_rowcnt += newRows;
  }
  if (r) {
    RAS1_LINE(RAS1_DETAIL, "Before exit, object: %s, status %d", r->objectName, result);
    if (RAS1__flags & RAS1_DETAIL) printStatusRecord(r);
  }
  if (lastStatus) *lastStatus = r ? static_cast<int>(r->exportStatus) : static_cast<int>(VXX_InternalError);
  VXMutexUnlock(&m_lock);
  return result;
}

// Runs on the timer's thread. While an export is queued or running it returns 100 and leaves the
// timer going, so the check repeats next interval. Otherwise it suspends the timer, so no expiry
// follows until new rows or a failed finish resume it, and then it queues the stored parameters.
int VXExporterStatus::eventTimerExpired(const char* tableName) {
  RAS1_ENTRY("VXExporterStatus::eventTimerExpired");
  RAS1_LINE(RAS1_DETAIL, "Timer thread expired for %s", tableName);
  VXMutexLock(&m_lock);
  int result = 0;
  VXStatusRecord* r = findStatusRecord(tableName);
  if (!r) {
    RAS1_ALWAYS("Expected status record not found for table %s", tableName);
    result = VXX_InternalError;
  } else if (r->exportState == kStateQueued || r->exportState == kStateInProgress) {
    result = VXC_ExportInProgress;
    RAS1_LINE(RAS1_FLOW, "Export in-progress, state %d, object %s", r->exportState, r->objectName);
  } else {
    r->batch_rowcnt = 0;
    suspendEventTimer(r);
    if (!r->exportParms) {
      RAS1_ALWAYS("Expected pointer statusRec exportParms is NULL");
      printStatusRecord(r);
      result = VXX_InternalError;
    } else {
      result = queueExportRequest(r, r->exportParms);
    }
    RAS1_LINE(RAS1_DETAIL, "Before exit, object: %s", r->objectName);
  }
  VXMutexUnlock(&m_lock);
  return result;
}

// Called by the export as it begins. A queued, new, done or failed record moves to in progress. A
// second start while in progress is refused with 100, unless the last finish stored
// VXX_ExportLimitReached, which lets the redriven export start again.
int VXExporterStatus::exportHistoryStart(const char* tableName) {
  RAS1_ENTRY("VXExporterStatus::exportHistoryStart");
  if (!tableName || !*tableName) {
    RAS1_LINE(RAS1_DETAIL, "Input parm table is NULL.");
    return VXX_InvalidParameter;
  }
  VXMutexLock(&m_lock);
  int result = 0;
  VXStatusRecord* r = findStatusRecord(tableName);
  if (!r) {
    RAS1_ALWAYS("No export status record found for table %s", tableName);
    result = VXC_NoStatusRecord;
  } else if (r->exportState != kStateInProgress || r->exportStatus == VXX_ExportLimitReached) {
    r->exportState = kStateInProgress;
  } else {
    result = VXC_ExportInProgress;
    RAS1_LINE(RAS1_FLOW, "Export in-progress, table %s", tableName);
  }
  VXMutexUnlock(&m_lock);
  return result;
}

// Stores the status and moves the state. 0 marks the record done and, for roll-off records only,
// restarts the counting. VXX_ExportLimitReached keeps it in progress for the redrive. Any other
// status marks it failed, and a pure-event record's timer is resumed so the export is tried again
// one interval later.
int VXExporterStatus::exportHistoryFinish(const char* tableName, int status) {
  RAS1_ENTRY("VXExporterStatus::exportHistoryFinish");
  if (!tableName) {
    RAS1_LINE(RAS1_DETAIL, "Input parm table_name is NULL.");
    return VXX_InvalidParameter;
  }
  VXMutexLock(&m_lock);
  int result = 0;
  VXStatusRecord* r = findStatusRecord(tableName);
  if (!r) {
    RAS1_ALWAYS("Unable to update export status. No status record found for %s", tableName);
    result = VXC_NoStatusRecord;
  } else {
    r->exportStatus = static_cast<int16_t>(status);
    if (status == 0) {
      r->exportState = kStateDone;
      if (!r->pureEventType) r->rolloffCounter = 0;
    } else if (status == VXX_ExportLimitReached) {
      r->exportState = kStateInProgress;
    } else {
      r->exportState = kStateFailed;
      if (r->pureEventType && !r->timer_running) result = resumeEventTimer(r);
    }
    RAS1_LINE(RAS1_DETAIL, "Status record updated: ");
    if (RAS1__flags & RAS1_DETAIL) printStatusRecord(r);
  }
  VXMutexUnlock(&m_lock);
  return result;
}

// Called with m_lock held. The parameters are deep-copied so the queued request does not depend on
// buffers the caller or exportHistoryStatusEVT may free or refill. The state becomes queued only
// on success, so after a failure the next trigger tries again.
int VXExporterStatus::queueExportRequest(VXStatusRecord* r, const YWP_ExportParms* parms) {
  RAS1_ENTRY("VXExporterStatus::queueExportRequest");
  if (internalError) {
    RAS1_ALWAYS("Export for %s aborted due to internal error.", r->tableName);
    return VXX_InternalError;
  }
  auto* copy = static_cast<YWP_ExportParms*>(VXMalloc(sizeof(YWP_ExportParms), this, "ywpcstat", __LINE__, "parms"));
  if (!copy) {
    RAS1_ALWAYS("Unable to allocate YWP_ExportParms structure for %s", r->tableName);
    return VXX_NoMemory;
  }
  memset(copy, 0, sizeof *copy);
  int st = copyExportParms(parms, copy);
  if (st) {
    // copyExportParms fails only before its buffer exists or when allocating it failed, so freeing
    // the struct alone is enough.
    VXFree(copy);
    return st;
  }
  RAS1_LINE(RAS1_DETAIL, "Queue export request for  %s", r->tableName);
  // Enqueue owns the copy from here on and frees it itself if it fails.
  st = Enqueue(copy);
  if (st == 0) r->exportState = kStateQueued;
  return st;
}

// Appends at the tail and posts wakeEvent while still holding queueMutex, so the thread's check of
// the queue and this post are ordered by the lock.
int VXExporterStatus::Enqueue(YWP_ExportParms* parms) {
  RAS1_ENTRY("VXExporterStatus::Enqueue");
  auto* q = static_cast<Request*>(VXMalloc(sizeof(Request), this, "ywpcstat", __LINE__, "request"));
  if (!q) {
    RAS1_ALWAYS("Unable to allocate ExportRecord structure, table %s", parms->tablename);
    freeExportParms(parms);
    VXFree(parms);
    return VXX_NoMemory;
  }
  q->parms = parms;
  VXMutexLock(&queueMutex);
  q->prev = queue.prev;
  q->next = &queue;
  queue.prev->next = q;
  queue.prev = q;
  ++requestCount;
  RAS1_LINE(RAS1_DETAIL, "Add request to chain, table %s, total reqs: %d", parms->tablename, requestCount);
  VEM_PostEvent(&wakeEvent, 0);
  VXMutexUnlock(&queueMutex);
  return 0;
}

// The memset zeroes the state (kStateNew), the status, the counters, timer_running and
// exportParms. The record joins the list only if every step succeeded; otherwise everything is
// freed and null is returned with *status set.
VXStatusRecord* VXExporterStatus::newStatusRecord(uint32_t trigger, int16_t pureEventType,
                                                  const YWP_ExportParms* parms, int* status) {
  RAS1_ENTRY("VXExporterStatus::newStatusRecord");
  auto* r = static_cast<VXStatusRecord*>(VXMalloc(sizeof(VXStatusRecord), this, "ywpcstat", __LINE__, "status"));
  if (!r) {
    RAS1_ALWAYS("Unable to allocate StatusRecord structure, table %s", parms->tablename);
    *status = VXX_NoMemory;
    return nullptr;
  }
  memset(r, 0, sizeof *r);
  // snprintf keeps at most twelve characters of the table name, the size of the name array less
  // its terminator.
  snprintf(r->tableName, sizeof r->tableName, "%s", parms->tablename);
  int16_t objectLength = 0;
  convertTableToObject(r->tableName, static_cast<int>(strlen(r->tableName)), r->objectName, &objectLength);
  // Clamped to 64 so the terminator at objectName[64] lands on the last byte of the 65-byte array.
  if (objectLength > VXC_ObjectNameMax) objectLength = VXC_ObjectNameMax;
  r->objectName[objectLength] = '\0';
  if (!strcmp(r->objectName, r->tableName))
    RAS1_LINE(RAS1_FLOW, "Warning: Unable to convert table %s to object name. DB table name may be wrong.",
              r->tableName);
  r->pureEventType = pureEventType;
  r->rolloffTrigger = trigger;
  *status = 0;
  // Only pure-event records store parameters, because a timer expiry has no caller parameters to
  // export with.
  if (pureEventType) {
    r->exportParms = static_cast<YWP_ExportParms*>(VXMalloc(sizeof(YWP_ExportParms), this, "ywpcstat", __LINE__, "parms"));
    if (!r->exportParms) {
      RAS1_ALWAYS("Unable to allocate export parms structure, table %s", parms->tablename);
      *status = VXX_NoMemory;
    } else {
      memset(r->exportParms, 0, sizeof *r->exportParms);
      *status = copyExportParms(parms, r->exportParms);
    }
  }
  if (*status == 0) {
    *status = AddStatusRecord(r);
    if (*status) RAS1_ALWAYS("AddStatusRecord returned error %d for %s", *status, r->tableName);
  }
  if (*status) {
    freeExportParms(r->exportParms);
    VXFree(r->exportParms);
    VXFree(r);
    return nullptr;
  }
  return r;
}

// Tail insertion. Records are never unlinked before the destructor, so recordCount only grows and
// timer arguments pointing at tableName stay valid.
int VXExporterStatus::AddStatusRecord(VXStatusRecord* r) {
  RAS1_ENTRY("VXExporterStatus::AddStatusRecord");
  if (!r) {
    RAS1_ALWAYS("Input record pointer is NULL, ignoring add request.");
    return VXX_InvalidParameter;
  }
  r->prev = records.prev;
  r->next = &records;
  records.prev->next = r;
  records.prev = r;
  ++recordCount;
  RAS1_LINE(RAS1_DETAIL, "Added new status record: ");
  return 0;
}

// A linear scan with exact, case-sensitive matching. Every caller holds m_lock.
VXStatusRecord* VXExporterStatus::findStatusRecord(const char* tableName) {
  if (!tableName) return nullptr;
  for (VXStatusRecord* r = records.next; r != &records; r = r->next)
    if (!strcmp(r->tableName, tableName)) return r;
  return nullptr;
}

// Returns 1 when equal. For example, "EVT1" and "EVT22" differ in both histfile and buffer length.
int VXExporterStatus::compareExportParms(const YWP_ExportParms* a, const YWP_ExportParms* b) {
  return a->parms_buff_len == b->parms_buff_len && a->options == b->options && SameText(a->histfile, b->histfile) &&
         SameText(a->metafile, b->metafile) && SameText(a->route, b->route);
}

// Releases only the buffer. The text pointers are not cleared and must not be read until
// copyExportParms sets them again, and the struct itself is freed by the caller.
void VXExporterStatus::freeExportParms(YWP_ExportParms* p) {
  if (!p) return;
  VXFree(p->parmsBuffer);
  p->parmsBuffer = nullptr;
  p->parms_buff_len = 0;
}

// Packs each text, terminator included, one after another into one buffer of from->parms_buff_len
// bytes, and copies the fixed arrays whole. For example, histfile "H" and route "*LOOKUP" need 2 +
// 8 = 10 bytes: histfile sits at offset 0 and route at offset 2. A null text stays null and takes
// no space.
int VXExporterStatus::copyExportParms(const YWP_ExportParms* from, YWP_ExportParms* to) {
  RAS1_ENTRY("VXExporterStatus::copyExportParms");
  if (!from || !to) {
    RAS1_ALWAYS("Invalid input parm, unable to continue.");
    return VXX_InvalidParameter;
  }
  if (from->parms_buff_len == 0) {
    RAS1_ALWAYS("Input parms_buff_len is invalid, unable to store parms for %s", from->tablename);
    return VXX_InvalidParameter;
  }
  // to->parmsBuffer must be null or a buffer from an earlier copy, which is why new structs are
  // zeroed first.
  VXFree(to->parmsBuffer);
  to->parmsBuffer = static_cast<char*>(VXMalloc(from->parms_buff_len, nullptr, "ywpcstat", __LINE__, "parmsBuffer"));
  if (!to->parmsBuffer) {
    RAS1_ALWAYS("Unable to allocate export parms storage, table %s", from->tablename);
    return VXX_NoMemory;
  }
  memset(to->parmsBuffer, 0, from->parms_buff_len);
  to->parms_buff_len = from->parms_buff_len;
  to->options = from->options;
  char* pos = to->parmsBuffer;
  char* end = to->parmsBuffer + from->parms_buff_len;
  auto place = [&](const char* text) -> const char* {
    if (!text) return nullptr;
    size_t n = strlen(text) + 1;
    if (n > static_cast<size_t>(end - pos)) return nullptr;  // a length that lied: the text is left out
    memcpy(pos, text, n);
    const char* at = pos;
    pos += n;
    return at;
  };
  to->histfile = place(from->histfile);
  to->metafile = place(from->metafile);
  to->renamefile = place(from->renamefile);
  to->odbcDatasource = place(from->odbcDatasource);
  to->odbcTablename = place(from->odbcTablename);
  to->warehouseParms = place(from->warehouseParms);
  to->targetUserid = place(from->targetUserid);
  to->route = place(from->route);
  to->notifySocket = place(from->notifySocket);
  memcpy(to->applname, from->applname, sizeof to->applname);
  memcpy(to->tablename, from->tablename, sizeof to->tablename);
  memcpy(to->originnode, from->originnode, sizeof to->originnode);
  return 0;
}

int VXExporterStatus::addEventTimer(VXStatusRecord* r) {
  RAS1_ENTRY("VXExporterStatus::addEventTimer");
  // The interval is 1800 seconds, or 300 when the export debug flag is set in the global
  // parameters.
  uint32_t interval = VXC_BatchSeconds;
  if (TheGlobalParms && (TheGlobalParms->environmentFlags & VXENV_EXPORT_DEBUG)) {
    interval = VXC_DebugBatchSeconds;
    RAS1_LINE(RAS1_FLOW, "Overriding pure event export batch wait time to %d seconds", interval);
  }
  if (!TheTimerManager) {
    RAS1_ALWAYS("Error: TheTimerManager pointer is NULL! Unable to access timer.");
    return VXX_NoMemory;
  }
  // Periodic timer whose argument is the record's own tableName, so each expiry reaches
  // eventTimerExpired for this table.
  int rc = addTimer(export_EVT_handler, interval, -1, r->tableName, VXTIMER_PERIODIC, "Export Status Record",
                    &r->timer_handle);
  if (rc) {
    RAS1_ALWAYS("addTimer for %s returned error %d", r->tableName, rc);
    return VXX_InternalError;
  }
  r->timer_running = 1;
  RAS1_LINE(RAS1_FLOW, "Added event timer, handle %u, interval %d, for %s", r->timer_handle, interval, r->tableName);
  return 0;
}

int VXExporterStatus::suspendEventTimer(VXStatusRecord* r) {
  RAS1_ENTRY("VXExporterStatus::suspendEventTimer");
  if (!TheTimerManager) {
    RAS1_ALWAYS("Error: TheTimerManager pointer is NULL! Unable to access timer.");
    // With no timer manager this reports success and leaves timer_running unchanged;
    // resumeEventTimer does the same.
    return 0;
  }
  int rc = suspendTimer(r->timer_handle);
  if (rc) {
    RAS1_ALWAYS("suspendTimer returned error %d, handle %u", rc, r->timer_handle);
    return VXX_InternalError;
  }
  r->timer_running = 0;
  return 0;
}

int VXExporterStatus::resumeEventTimer(VXStatusRecord* r) {
  RAS1_ENTRY("VXExporterStatus::resumeEventTimer");
  if (!TheTimerManager) return 0;
  int rc = resumeTimer(r->timer_handle);
  if (rc) {
    RAS1_ALWAYS("resumeTimer returned error %d, handle %u for %s", rc, r->timer_handle, r->tableName);
    return VXX_InternalError;
  }
  r->timer_running = 1;
  RAS1_LINE(RAS1_FLOW, "Restarted timer %u for %s", r->timer_handle, r->tableName);
  return 0;
}

void VXExporterStatus::printStatusRecord(const VXStatusRecord* r) {
  RAS1_ENTRY("VXExporterStatus::printStatusRecord");
  if (!r) {
    RAS1_ALWAYS("Input StatusRecord is NULL");
    return;
  }
  // Parameter details are limited to the 512-byte buffer by snprintf, and null texts print as
  // empty.
  char parms[512] = "";
  if (const YWP_ExportParms* p = r->exportParms)
    snprintf(parms, sizeof parms,
             "options: 0x%X, filename: %s, applname: %s, tablename: %s, \noriginnode: %s, warehouseProxyAddr: %s, "
             "ipSocket: %s",
             static_cast<unsigned>(p->options), p->histfile ? p->histfile : "", p->applname, p->tablename,
             p->originnode, p->route ? p->route : "", p->notifySocket ? p->notifySocket : "");
  // Traced unconditionally; callers other than the error paths check RAS1_DETAIL before calling.
  RAS1_ALWAYS("\nStatus Record: tableName: %s, objectName: %s, \nexportState: %d, exportStatus: %d, rolloffTrigger: %u, "
              "rolloffCounter: %u, \npureEventType: %d, timer_running: %d, batch_rowcnt: %u, timer_handle: %u, "
              "exportParms: %p %s",
              r->tableName, r->objectName, r->exportState, r->exportStatus, r->rolloffTrigger, r->rolloffCounter,
              r->pureEventType, r->timer_running, r->batch_rowcnt, r->timer_handle,
              static_cast<const void*>(r->exportParms), parms);
}
