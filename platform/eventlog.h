// The event log: one readable text file per source, <root>/eventlog/<source>.log.
//
//   void* h = platform::RegisterEventSource(nullptr, "Varnix Warehouse Proxy");
//   const char* strings[] = {"whpsrv.cpp", "120"};
//   platform::ReportEvent(h, EVENTLOG_ERROR_TYPE, 0, 13, nullptr, 2, 0, strings, nullptr);
//   platform::DeregisterEventSource(h);
//
// A record is one line, written with one append, so processes and threads may report into
// one source at once without mixing their records:
//   2026-12-16 03:20:47<TAB>Error<TAB>13<TAB>0<TAB><data hex><TAB>whpsrv.cpp<TAB>120
// (UTC time from the platform clock, type, event id, category, binary data, then the
// strings; backslash, tab and line ends inside a field are escaped as \\, \t, \r, \n).
//
// [eventlog] MaxSize=<bytes> in platform.ini limits each source's file; a report that would
// pass the limit fails with ERROR_LOG_FILE_FULL. No limit by default.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/errors.h"
#include "platform/wintypes.h"

namespace platform {

constexpr WORD EVENTLOG_SUCCESS = 0x0000;
constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
constexpr WORD EVENTLOG_AUDIT_SUCCESS = 0x0008;
constexpr WORD EVENTLOG_AUDIT_FAILURE = 0x0010;

// server: null or "" for this computer, else a computer name (ERROR_BAD_NETPATH when
// unknown). Null with GetLastError on failure.
void* RegisterEventSource(const char* server, const char* source);
BOOL ReportEvent(void* handle, WORD type, WORD category, DWORD eventId, const void* userSid, WORD numStrings,
                 DWORD dataSize, const char** strings, const void* rawData);
BOOL DeregisterEventSource(void* handle);

struct EventRecord {
  int64_t time = 0;  // seconds since 1970, UTC
  WORD type = 0;
  DWORD eventId = 0;
  WORD category = 0;
  std::string data;  // the binary data as given
  std::vector<std::string> strings;
};

// The records of a source, oldest first (for tests and diagnostics). A line cut short by a
// crash is skipped.
DWORD ReadEventLog(std::string_view source, std::vector<EventRecord>& records, std::string_view computer = {});

// Name of an event type as written in the file ("Error", ..., or its number).
std::string EventTypeName(WORD type);

}  // namespace platform
