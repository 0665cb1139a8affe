// The event-log reporter of the warehouse proxy (source "Varnix Warehouse Proxy").
#pragma once

#include <new>

#include "warehouse/foundation/ywpmem.h"

class VXEventLog {
 public:
  VX_TRACKED_OPERATORS
  explicit VXEventLog(const char* sourceName);
  ~VXEventLog();
  void* handle() const { return m_handle; }
  // Registers a source with the system: its message file and the supported types.
  static int setupEnvironment(const char* sourceName, const char* directory, const char* fileName);

 private:
  void* m_handle = nullptr;
};

extern VXEventLog* TheEventLog;

int initEventLog();
int termEventLog();
// 0; 6 when the log is full; 7 for any other failure. At most 10 strings are reported.
int reportEvent(VXEventLog* reporter, unsigned messageId, int eventType, int stringCount, ...);
// Formats one string (at most 255 characters; longer texts are cut) and reports it.
int formatReportEvent(VXEventLog* reporter, unsigned messageId, int eventType, const char* format, ...)
    __attribute__((format(printf, 4, 5)));
