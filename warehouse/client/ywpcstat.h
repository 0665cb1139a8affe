// The export status manager: one status record per history table decides when the thread
// exports' tables are due (a roll-off table after its trigger count of roll-offs, a
// pure-event table one batch interval after its first new rows) and queues the export for
// the warehouse thread, which runs them one after another.
//
//   YWP_ExportParms p{};  ... fill from the caller's arguments ...
//   TheStatusMgr->exportHistoryStatus(3, &p, &last);   // the third roll-off queues it
#pragma once

#include <stdint.h>

#include <functional>

#include "warehouse/foundation/ywplock.h"
#include "warehouse/foundation/ywpxattr.h"

constexpr int VXC_NoStatusRecord = 90;
constexpr int VXC_ExportInProgress = 100;
constexpr uint32_t VXC_BatchSeconds = 1800;
constexpr uint32_t VXC_DebugBatchSeconds = 300;
constexpr int VXC_ApplNameMax = 10, VXC_TableNameMax = 12, VXC_OriginNodeMax = 35, VXC_ObjectNameMax = 64;

struct YWP_ExportParms {
  char* parmsBuffer;
  uint32_t parms_buff_len;
  int32_t options;
  const char* histfile;
  const char* metafile;
  const char* renamefile;
  char applname[VXC_ApplNameMax + 1];
  char tablename[VXC_TableNameMax + 1];
  const char* odbcDatasource;
  const char* odbcTablename;
  char originnode[VXC_OriginNodeMax + 1];
  const char* warehouseParms;
  const char* targetUserid;
  const char* route;
  const char* notifySocket;
};

enum VXExportState : int16_t { kStateNew = 0, kStateQueued = 1, kStateInProgress = 2, kStateDone = 3, kStateFailed = 4 };

struct VXStatusRecord {
  VXStatusRecord* next;
  VXStatusRecord* prev;
  int16_t exportState;
  int16_t exportStatus;
  int16_t pureEventType;
  int16_t timer_running;
  uint32_t rolloffTrigger;
  uint32_t rolloffCounter;
  uint32_t batch_rowcnt;
  uint32_t timer_handle;
  char tableName[VXC_TableNameMax + 1];
  char objectName[VXC_ObjectNameMax + 1];
  YWP_ExportParms* exportParms;
};

class VXExporterStatus : public VXExporterAttribute {
 public:
  // What the warehouse thread runs for each request (YWP_ExportHistory; tests put their own).
  using ExportFunction = std::function<int(const YWP_ExportParms&)>;
  explicit VXExporterStatus(ExportFunction exporter = nullptr);
  ~VXExporterStatus() override;

  int exportHistoryStatus(uint32_t trigger, const YWP_ExportParms* parms, int* lastStatus);
  int exportHistoryStatusEVT(uint32_t newRows, uint32_t trigger, const YWP_ExportParms* parms, int* lastStatus);
  int eventTimerExpired(const char* tableName);
  int exportHistoryStart(const char* tableName);
  int exportHistoryFinish(const char* tableName, int status);

  // A snapshot of a table's record (tests and traces); false when there is none.
  bool recordOf(const char* tableName, VXStatusRecord* out);
  int queuedRequests();

  static int compareExportParms(const YWP_ExportParms* a, const YWP_ExportParms* b);
  static int copyExportParms(const YWP_ExportParms* from, YWP_ExportParms* to);
  static void freeExportParms(YWP_ExportParms* p);

 private:
  struct Request {
    Request* next;
    Request* prev;
    YWP_ExportParms* parms;
  };
  int queueExportRequest(VXStatusRecord* record, const YWP_ExportParms* parms);
  int Enqueue(YWP_ExportParms* parms);
  VXStatusRecord* newStatusRecord(uint32_t trigger, int16_t pureEventType, const YWP_ExportParms* parms, int* status);
  int AddStatusRecord(VXStatusRecord* record);
  VXStatusRecord* findStatusRecord(const char* tableName);
  int addEventTimer(VXStatusRecord* record);
  int suspendEventTimer(VXStatusRecord* record);
  int resumeEventTimer(VXStatusRecord* record);
  void printStatusRecord(const VXStatusRecord* record);
  static void* ThreadMain(void* manager);
  void clientExportThread();

  VXStatusRecord records{};
  int recordCount = 0;
  Request queue{};
  int requestCount = 0;
  ywh_mutex_t queueMutex;
  VEM_Event wakeEvent;
  ywh_t thread{};
  bool threadStarted = false;
  int16_t stopFlag = 0;
  int32_t internalError = 0;
  ExportFunction exporter;
};

extern VXExporterStatus* TheStatusMgr;
int initStatusMgr();
void export_EVT_handler(void* tableName);
