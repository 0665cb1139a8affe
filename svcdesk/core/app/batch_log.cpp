#include "svcdesk/core/app/batch_log.h"

#include <cstdio>
#include <ctime>


// Never destroyed: the application object writes the exit line from its destructor, which
// may run after this file's statics are gone.
CStdioFile& g_batchLog = *new CStdioFile;
BOOL g_bLogOpen = FALSE;

BOOL OpenBatchLog(const CString& path) {
  if (g_bLogOpen) CloseBatchLog();
  if (!g_batchLog.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite | CFile::typeText))
    return FALSE;
  g_batchLog.SeekToEnd();
  g_bLogOpen = TRUE;
  return TRUE;
}

void CloseBatchLog() {
  if (!g_bLogOpen) return;
  g_batchLog.Close();
  g_bLogOpen = FALSE;
}

BOOL WriteLogLine(CString text) {
  if (!g_bLogOpen) return FALSE;
  return g_batchLog.WriteString(text) ? TRUE : FALSE;
}

CString FormatLogTime(const char* format) {
  // Day and month names are the English ones whatever the process locale says.
  static const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
  static const char* const kMonths[] = {"January", "February", "March",     "April",   "May",      "June",
                                        "July",    "August",   "September", "October", "November", "December"};
  // Not the platform clock: the exit line is written while statics are being destroyed.
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  CString out;
  auto number = [&out](const char* fmt, int v) {
    char buf[16];
    std::snprintf(buf, sizeof buf, fmt, v);
    out += buf;
  };
  for (const char* p = format; *p; ++p) {
    if (*p != '%' || !p[1]) {
      out += *p;
      continue;
    }
    switch (*++p) {
      case 'A': out += kDays[tm.tm_wday]; break;
      case 'B': out += kMonths[tm.tm_mon]; break;
      case 'd': number("%02d", tm.tm_mday); break;
      case 'Y': number("%d", tm.tm_year + 1900); break;
      case 'H': number("%02d", tm.tm_hour); break;
      case 'M': number("%02d", tm.tm_min); break;
      default: out += '%'; out += *p; break;
    }
  }
  return out;
}
