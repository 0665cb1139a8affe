// The run's log file of the data-source set-up programs, the folders it needs, and the
// clean-up of the portal migration's marker files.
//
//   CDataSourceLog log(/*logging*/ TRUE);
//   if (!log.Open("C:\\logs\\new\\run.log", "YTV_ODBC.log", /*append*/ FALSE, /*batch*/ TRUE)) return;
//   log.WriteLine("Attempting to locate data source %s:\n" ...);
//
// Lines are written as given; a line feed becomes CR LF on disk. The first line is the start
// time: "Thursday, Dec 17, 2026  at 01:16:38" and an empty line, in local time from the
// platform clock, with English names whatever the process locale.
#pragma once

#include <string>

#include "framework/afx.h"
#include "platform/file.h"

class CDataSourceLog {
 public:
  explicit CDataSourceLog(BOOL logging) : m_bLogging(logging) {}

  // `path` from -l (empty: `defaultName` in the program's folder). An uninstall run appends,
  // any other empties the file. Outside a batch run a failure shows the file-error box.
  BOOL Open(const CString& path, const char* defaultName, BOOL append, BOOL batch);
  // TRUE when written.
  BOOL WriteLine(const CString& text);
  void Close();
  BOOL IsOpen() const { return m_file.IsOpen(); }
  BOOL IsLogging() const { return m_bLogging; }
  const CString& Path() const { return m_strPath; }
  // Reopens the file for appending (after the result list has shown a copy).
  BOOL Reopen();

  // "Thursday, Dec 17, 2026  at 01:16:38\n\n" for a time.
  static std::string StartLine(std::time_t when);

 private:
  BOOL m_bLogging;
  CString m_strPath;
  platform::File m_file;
};

// Makes the folder and every missing parent ("C:\logs\new" makes C:\logs, then C:\logs\new).
void EnsureDirectory(CString path);

// Deletes every "migrate-done*" file of the folder VPQS\SQLLIB under the parent of the
// program's folder. FALSE when one could not be deleted (logged with its path).
BOOL DeleteMigrateMarkers(const CString& programPath, CDataSourceLog* log);
