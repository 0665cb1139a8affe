/*
 * Writes each log message to the RAS1 trace and, while a LogCapture is alive, also appends it to a
 * shared vector under a mutex. Constructing a capture discards any earlier entries, destroying any
 * capture stops capturing for all, and Entries returns a copy.
 */
#include "runtime/ygt/agf.h"

#include <mutex>

#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygt");

namespace {
std::mutex g_mutex;
std::vector<ygt::LogEntry>* g_capture = nullptr;
}  // namespace

extern "C" int VXAGF_insert_log(const char* messageId, const char* text, const char* functionName) {
  RAS1_ENTRY("VXAGF_insert_log");
  // Returns 1 without logging when the id or the text is null.
  if (!messageId || !text) return 1;
  RAS1_ALWAYS("%s %s (%s)", messageId, text, functionName ? functionName : "");
  std::lock_guard<std::mutex> lock(g_mutex);
  if (g_capture) g_capture->push_back({messageId, text, functionName ? functionName : ""});
  return 0;
}

namespace ygt {

LogCapture::LogCapture() {
  std::lock_guard<std::mutex> lock(g_mutex);
  delete g_capture;
  g_capture = new std::vector<LogEntry>();
}

LogCapture::~LogCapture() {
  std::lock_guard<std::mutex> lock(g_mutex);
  delete g_capture;
  g_capture = nullptr;
}

std::vector<LogEntry> LogCapture::Entries() const {
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_capture ? *g_capture : std::vector<LogEntry>();
}

}  // namespace ygt
