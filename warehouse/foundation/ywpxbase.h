// The virtual base of every warehouse-proxy object: the last-error record, its trace and
// event-log report, and the 16-character timestamps (CYYMMDDHHMMSSmmm, ordered bytewise).
#pragma once

#include <new>
#include <stdint.h>

#include "warehouse/foundation/ywplock.h"
#include "warehouse/foundation/ywpmem.h"
#include "warehouse/foundation/ywpstat.h"

class VXExporterBase {
 public:
  VX_TRACKED_OPERATORS
  VXExporterBase();
  virtual ~VXExporterBase();

  // Records the error and returns status.
  int setError(int status, int severity, const char* sourceFile, const char* functionName, int line,
               int nativeError, int reason, const char* message, const char* apiName);
  void getLastError(int* status, int* severity, int* nativeError, int* reason, const char** sourceFile,
                    const char** functionName, int* line, const char** apiName, const char** message) const;
  void showError() const;
  int setStatus(const char* format, ...) __attribute__((format(printf, 2, 3)));

  static const char* translateErrorCode(int status);
  // Local time now, shifted; 16 characters, no terminator.
  static void genTimestamp(int days, int hours, int minutes, int seconds, char* timestamp);
  static int16_t trimTrailingBlanks(char* text, int length);
  static char* VXUppercase(char* text);

  int lastStatus() const { return m_status; }
  const char* lastMessage() const { return m_message; }

 protected:
  YWP_Lock m_lock;

 private:
  int m_status = 0;
  int m_severity = 1;
  int m_nativeError = 0;
  int m_reason = 0;
  const char* m_sourceFile = nullptr;
  const char* m_functionName = nullptr;
  int m_line = 0;
  const char* m_apiName = nullptr;
  char* m_message = nullptr;
};

#include <string>

// A Windows or native path as an existing or new file's native path. A native folder joined
// with a backslash (VXAGF_HIST_DIR=/var/hist, then \\NAME) keeps working.
std::string VXNativePath(const std::string& path);

// True when the 16 characters are all decimal digits.
bool VXIsTimestamp(const char* text);
