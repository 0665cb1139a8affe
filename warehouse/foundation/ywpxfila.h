// History-file locks: one exclusive lock per file name (bytewise, case-sensitive), shared by
// the threads of this process. A waiter re-checks its own record under the list mutex after
// every wake-up, and an unlock wakes every waiter, so no release is lost.
#pragma once

#include <stdint.h>

#include <list>
#include <string>

#include "runtime/ywh/ywh.h"
#include "warehouse/foundation/ywpxbase.h"

extern "C" {
// 0 done; 1 bad arguments (null, empty or over-long name, operation other than 0);
// 3 no manager; 4 no record, or an unlock without a held lock. *status is always 0.
int YWP_LockHistoryFile(int operation, const char* fileName, int* status);
int YWP_UnlockHistoryFile(int operation, const char* fileName, int* status);
}

class VXHistoryFileAccess : public virtual VXExporterBase {
 public:
  VXHistoryFileAccess();
  ~VXHistoryFileAccess() override;
  int LockFile(const char* name);
  int UnlockFile(const char* name);
  uint32_t recordCount() const { return m_count; }

 private:
  struct AccessRecord {
    int16_t single_lock_held = 0;
    char fileName[258] = {};
  };
  AccessRecord* AddAccessRecord(const char* name);
  AccessRecord* findRecord(const char* name);
  void printAccessRecord(const AccessRecord* record);

  ywh_mutex_t m_mutex;
  ywh_cond_t m_released;  // waits on m_mutex
  std::list<AccessRecord> m_records;
  uint32_t m_count = 0;
};

extern VXHistoryFileAccess* TheFileAccessMgr;
int initFileAccessMgr();
