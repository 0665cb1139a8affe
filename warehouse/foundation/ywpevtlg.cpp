/*
 * Keeps one process-wide event-log reporter in TheEventLog and sends events with a message id and
 * insertion strings through the platform event-log calls. initEventLog creates the reporter
 * through a once gate and recreates it after termEventLog; reportEvent and formatReportEvent both
 * end in ReportStrings, which maps failures to 6 or 7. setupEnvironment writes the registry
 * entries that a source needs.
 */
#include "warehouse/foundation/ywpevtlg.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "platform/errors.h"
#include "platform/eventlog.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywprgsty.h"

RAS1_UNIT("ywpevtlg");

VXEventLog* TheEventLog = nullptr;
static BSS1_OnceGate s_eventLogGate = BSS1_ONCE_INIT;
// Set only when allocating the reporter fails; it stops initEventLog from retrying after a
// failure.
static int s_eventLogFailed = 0;

VXEventLog::VXEventLog(const char* sourceName) {
  m_handle = platform::RegisterEventSource(nullptr, sourceName);
}

VXEventLog::~VXEventLog() {
  if (m_handle) platform::DeregisterEventSource(m_handle);
}

static void initEventLogOnce(void*) {
  if (TheEventLog) return;
  TheEventLog = new (std::nothrow) VXEventLog("Varnix Warehouse Proxy");
  // Failing to register the source does not count as a failure here: the object exists with a null
  // handle, and later reports return 7.
  s_eventLogFailed = TheEventLog == nullptr;
}

int initEventLog() {
  BSS1_INITIALIZE_ONCE(s_eventLogGate, initEventLogOnce, nullptr);
  // The gate runs initEventLogOnce once per process, so after termEventLog has cleared TheEventLog
  // this direct call is what creates a new reporter.
  if (!TheEventLog && !s_eventLogFailed) initEventLogOnce(nullptr);  // after termEventLog
  return TheEventLog ? 0 : 1;
}

int termEventLog() {
  delete TheEventLog;
  TheEventLog = nullptr;
  return 0;
}

static int ReportStrings(VXEventLog* reporter, unsigned messageId, int eventType, int count, const char** strings) {
  RAS1_ENTRY("reportEvent");
  void* handle = reporter ? reporter->handle() : nullptr;
  if (handle && platform::ReportEvent(handle, static_cast<WORD>(eventType), 0, messageId, nullptr,
                                      static_cast<WORD>(count), 0, strings, nullptr))
    return 0;
  // A null reporter or handle is reported as ERROR_INVALID_HANDLE and ends in result 7.
  DWORD error = handle ? platform::GetLastError() : ERROR_INVALID_HANDLE;
  RAS1_ALWAYS("ReportEvent failed - status = %u", static_cast<unsigned>(error));
  if (error == ERROR_LOG_FILE_FULL) {
    printf("Warning!  Event Log is Full.  Error reporting disabled\n");
    return 6;
  }
  return 7;
}

int reportEvent(VXEventLog* reporter, unsigned messageId, int eventType, int stringCount, ...) {
  const char* strings[10];
  // The count is clamped to 0..10; e.g. 12 reads only the first 10 variadic strings, and a
  // negative count reads none.
  if (stringCount > 10) stringCount = 10;
  if (stringCount < 0) stringCount = 0;
  va_list args;
  va_start(args, stringCount);
  for (int i = 0; i < stringCount; ++i) strings[i] = va_arg(args, const char*);
  va_end(args);
  return ReportStrings(reporter, messageId, eventType, stringCount, strings);
}

int formatReportEvent(VXEventLog* reporter, unsigned messageId, int eventType, const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  // vsnprintf cuts the text to 255 characters plus the terminator.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  const char* strings[1] = {text};
  return ReportStrings(reporter, messageId, eventType, 1, strings);
}

int VXEventLog::setupEnvironment(const char* sourceName, const char* directory, const char* fileName) {
  char subkey[512];
  snprintf(subkey, sizeof subkey, "SYSTEM\\CurrentControlSet\\Services\\EventLog\\Application\\%s", sourceName);
  Registry key(HKEY_LOCAL_MACHINE, subkey, 0x20000000u, nullptr);
  char file[512];
  // Directory and file name are joined with no separator, so directory must end in one; a null
  // part counts as empty.
  snprintf(file, sizeof file, "%s%s", directory ? directory : "", fileName ? fileName : "");
  // The length includes the terminating NUL.
  int rc = key.setValue("EventMessageFile", file, static_cast<int>(strlen(file)) + 1);
  // TypesSupported is written only when EventMessageFile was stored.
  if (rc == 0) rc = key.setValue("TypesSupported", static_cast<uint32_t>(3));
  return rc;
}
