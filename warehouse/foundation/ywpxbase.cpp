/*
 * Implements the exporter base. setError stores the last error, traces a numeric summary and
 * reports it to the event log when one is open; getLastError and showError read that record back.
 * The static helpers name status codes, build 16-character timestamps from BSS1_GetTime, trim and
 * uppercase names, and turn paths into native ones through platform::ResolvePath.
 */
#include "warehouse/foundation/ywpxbase.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include "platform/path.h"
#include "runtime/yrs/bss1.h"
#include "runtime/yrs/ras1.h"
#include "warehouse/foundation/ywpevtlg.h"

RAS1_UNIT("ywpxbase");

// The table is indexed by status code from 0 through 58, and the bound in translateErrorCode must
// match its last index.
static const char* const kNames[] = {
    "VXX_Success", "VXX_InvalidParameter", "VXX_InvalidOutputFormat", "VXX_NoMemory", "VXX_InternalError",
    "VXX_LogonFailed", "VXX_InvalidUserid", "VXX_InvalidPassword", "VXX_ConnectionFailed",
    "VXX_TargetTypeUndetectable", "VXX_EmailSendFailed", "VXX_InvalidRecipType", "VXX_SMTPError",
    "VXX_OLEInitializationFailed", "VXX_InvalidInitCall", "VXX_SessionStartupFailed", "VXX_HSVConnectFailed",
    "VXX_DSError", "VXX_EndOfData", "VXX_InvalidDataType", "VXX_ODBCError", "VXX_TableNotFound",
    "VXX_ParmDataLengthError", "VXX_InvalidParameterFormat", "VXX_InvalidExportType", "VXX_MetafileFormatError",
    "VXX_MetafileNotfound", "VXX_MetafileIOError", "VXX_MetafileCloseError", "VXX_HistoryIOError",
    "VXX_HistoryFileNotfound", "VXX_HistoryCloseError", "VXX_SocketIOError", "VXX_GetHostnameError",
    "VXX_SMTPConnectError", "VXX_GetHostByNameError", "VXX_GetServByNameError", "VXX_SocketError",
    "VXX_SocketServerResponseError", "VXX_ColumnsNotBound", "VXX_ColumnsAlreadyBound", "VXX_NotExporterMessage",
    "VXX_InvalidSocketBufferLength", "VXX_SocketBufferOverflow", "VXX_MessageParseError",
    "VXX_SchemaFormatError", "VXX_OLEError", "VXX_RequestRouted", "VXX_NoListenTask", "VXX_RPCError",
    "VXX_SpreadsheetNotFound", "VXX_IncompatibleSpreadsheet", "VXX_NoObjectResolution", "VXX_ServerDied",
    "VXX_PDSLoadError", "VXX_PDSNotAvailable", "VXX_RPCRequestHandleError", "VXX_PropertyNotFound",
    "VXX_NoProperties"};

VXExporterBase::VXExporterBase() {}

// m_message is the only field the object owns; the other text fields are stored pointers.
VXExporterBase::~VXExporterBase() { VXFree(m_message); }

int VXExporterBase::setError(int status, int severity, const char* sourceFile, const char* functionName, int line,
                             int nativeError, int reason, const char* message, const char* apiName) {
  RAS1_ENTRY("VXExporterBase::setError");
  m_status = status;
  m_severity = severity;
  m_nativeError = nativeError;
  m_reason = reason;
  // These pointers are stored, not copied, so sourceFile, functionName and apiName must outlive
  // their use here or the next setError.
  m_sourceFile = sourceFile;
  m_functionName = functionName;
  m_line = line;
  m_apiName = apiName;
  char summary[512];
  // For example, status 20, severity 3, native error -1, reason 0 and api SQLConnect give
  // "20/3/-1(FFFFFFFF)/0 executing SQLConnect".
  if (apiName)
    snprintf(summary, sizeof summary, "%d/%d/%d(%08X)/%d executing %s", status, severity, nativeError,
             static_cast<unsigned>(nativeError), reason, apiName);
  else
    snprintf(summary, sizeof summary, "%d/%d/%d(%08X)/%d", status, severity, nativeError,
             static_cast<unsigned>(nativeError), reason);
  RAS1_ALWAYS("Error %s", summary);
  // Event 13 carries the location and needs a source file, and the line number is passed as text.
  if (TheEventLog && sourceFile) {
    char lineText[16];
    snprintf(lineText, sizeof lineText, "%d", line);
    reportEvent(TheEventLog, 13, 1, 3, sourceFile, lineText, functionName ? functionName : "");
  }
  if (message) {
    RAS1_ALWAYS("Error \"%s\"", message);
    // The copy is made before the old message is freed. With a null message the earlier message
    // stays in place.
    char* copy = VXStrdup(message, this, "ywpxbase", __LINE__);
    VXFree(m_message);
    m_message = copy;
    // Event 12 carries the summary and the message; without a message, event 11 carries the
    // summary alone.
    if (TheEventLog) reportEvent(TheEventLog, 12, 3, 2, summary, message);
  } else if (TheEventLog) {
    reportEvent(TheEventLog, 11, 3, 1, summary);
  }
  return status;
}

void VXExporterBase::getLastError(int* status, int* severity, int* nativeError, int* reason, const char** sourceFile,
                                  const char** functionName, int* line, const char** apiName,
                                  const char** message) const {
  // Any out pointer may be null to skip that field.
  if (status) *status = m_status;
  if (severity) *severity = m_severity;
  if (nativeError) *nativeError = m_nativeError;
  if (reason) *reason = m_reason;
  if (sourceFile) *sourceFile = m_sourceFile;
  if (functionName) *functionName = m_functionName;
  if (line) *line = m_line;
  if (apiName) *apiName = m_apiName;
  if (message) *message = m_message;
}

void VXExporterBase::showError() const {
  if (m_status == 0) return;
  printf("VXExporter Error:\n");
  printf("Exporter error = %d (%s)\n", m_status, translateErrorCode(m_status));
  printf("Native error/reason = %d/%d\n", m_nativeError, m_reason);
  // The location line needs both a file and a nonzero line.
  if (m_sourceFile && m_line) printf("Error reported by %s at %d\n", m_sourceFile, m_line);
  if (m_apiName) printf("Associated API was %s\n", m_apiName);
  if (m_message) printf("Native Error Msg - \"%s\"\n", m_message);
}

int VXExporterBase::setStatus(const char* format, ...) {
  RAS1_ENTRY("VXExporterBase::setStatus");
  char text[1024];
  va_list args;
  va_start(args, format);
  // Text past 1023 characters is cut. The text goes to stdout and the trace, and the result is
  // always 0.
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fputs(text, stdout);
  RAS1_LINE(RAS1_DETAIL, "%s", text);
  return 0;
}

const char* VXExporterBase::translateErrorCode(int status) {
  if (status < 0 || status > 58) return "??";
  return kNames[status];
}

void VXExporterBase::genTimestamp(int days, int hours, int minutes, int seconds, char* timestamp) {
  time_t now = BSS1_GetTime(nullptr);
  // Days and hours are widened to time_t before multiplying, so large offsets don't overflow int.
  now += static_cast<time_t>(days) * 86400 + static_cast<time_t>(hours) * 3600 + minutes * 60 + seconds;
  struct tm tm;
  localtime_r(&now, &tm);
  char text[40];
  // tm_year counts from 1900 and is kept to three digits: 2005 gives 105, 1999 gives 099 and 2100
  // gives 200. The milliseconds are always 000, and only the first 16 characters are copied.
  snprintf(text, sizeof text, "%03d%02d%02d%02d%02d%02d%03d", tm.tm_year % 1000, tm.tm_mon + 1, tm.tm_mday,
           tm.tm_hour, tm.tm_min, tm.tm_sec, 0);
  memcpy(timestamp, text, 16);
}

int16_t VXExporterBase::trimTrailingBlanks(char* text, int length) {
  if (!text) return 0;
  if (length == 0) length = static_cast<int>(strlen(text));
  // The loop walks back over blanks and NULs, zeroing each one. For example, "ab\0  " with length
  // 5 returns 2, and all-blank text returns 0; a length of 0 means use strlen.
  int i = length - 1;
  while (i >= 0 && (text[i] == ' ' || text[i] == '\0')) {
    text[i] = '\0';
    --i;
  }
  return static_cast<int16_t>(i + 1);
}

char* VXExporterBase::VXUppercase(char* text) {
  if (!text) return nullptr;
  // The cast to unsigned char keeps negative chars valid as toupper input.
  for (char* p = text; *p; ++p) *p = static_cast<char>(toupper(static_cast<unsigned char>(*p)));
  return text;
}

bool VXIsTimestamp(const char* text) {
  // Reads exactly 16 bytes, so the caller must supply that many.
  for (int i = 0; i < 16; ++i)
    if (text[i] < '0' || text[i] > '9') return false;
  return true;
}

std::string VXNativePath(const std::string& path) {
  std::string p = path;
  // Only paths that start with '/' have backslashes turned into '/'. For example,
  // "/var/hist\ywpexp.cfg" becomes "/var/hist/ywpexp.cfg" before it is resolved.
  if (!p.empty() && p[0] == '/')
    for (char& c : p)
      if (c == '\\') c = '/';
  return platform::ResolvePath(p).string();
}
