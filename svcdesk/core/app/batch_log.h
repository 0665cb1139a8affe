// The batch log: one text file per process, appended to and never truncated.
//
//   OpenBatchLog("C:\\Varnix\\batch.log");
//   WriteLogLine("Stopping all Services\n");   // "\n" becomes the platform's line break
//   CloseBatchLog();
#pragma once

#include "framework/file.h"

extern CStdioFile& g_batchLog;
extern BOOL g_bLogOpen;

// Opens (creating when missing) and moves to the end; sets g_bLogOpen on success.
BOOL OpenBatchLog(const CString& path);
void CloseBatchLog();
// Writes the text as it stands; FALSE when the log is closed or the write failed.
BOOL WriteLogLine(CString text);
// The current local time through a strftime format, in the C locale's names.
CString FormatLogTime(const char* format);
