/*
 * Writes a set-up run's log through a platform file. Open chooses the path, creates missing
 * folders, opens by append or create, and stamps a start line from the platform clock; WriteLine
 * adds text only while logging is on and the file is open. Close and Reopen let the file be
 * released and picked up again at the same path. EnsureDirectory builds folder chains for Open,
 * and DeleteMigrateMarkers clears marker files beside an installation, reporting failures through
 * an optional log.
 */
#include "setup/dsframe/data_source_log.h"

#include <cstdio>
#include <ctime>

#include "framework/afxwin.h"
#include "platform/clock.h"
#include "platform/library.h"

namespace {

const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};
const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Text before the last backslash: "C:\logs\run.log" gives "C:\logs", and a path without one gives
// empty.
CString FolderOf(const CString& path) {
  int cut = path.ReverseFind('\\');
  return cut < 0 ? CString() : path.Left(cut);
}

}  // namespace

// Converts in the process time zone; % 7 and % 12 keep the table indexes in range. The two closing
// line feeds give the start line and the empty line after it.
std::string CDataSourceLog::StartLine(std::time_t when) {
  std::tm t{};
  localtime_r(&when, &t);
  char text[96];
  std::snprintf(text, sizeof text, "%s, %s %02d, %04d  at %02d:%02d:%02d\n\n", kWeekdays[t.tm_wday % 7],
                kMonths[t.tm_mon % 12], t.tm_mday, t.tm_year + 1900, t.tm_hour, t.tm_min, t.tm_sec);
  return text;
}

BOOL CDataSourceLog::Open(const CString& path, const char* defaultName, BOOL append, BOOL batch) {
  // Returns FALSE at once when logging is off, with no box even outside a batch run.
  if (!m_bLogging) return FALSE;
  if (!path.IsEmpty()) {
    m_strPath = path;
    CString folder = FolderOf(path);
    // Folders are made before the open, so a new path such as C:\logs\new\run.log can be created;
    // EnsureDirectory reports nothing, so its failure shows up as a failed open.
    if (!folder.IsEmpty()) EnsureDirectory(folder);
  } else {
    CString program(platform::ModuleFileName(nullptr));
    // Without a path the log goes beside the program, using the separator found: "/opt/bin/setup"
    // gives "/opt/bin/" plus defaultName, and a name with no separator gives ".\" plus
    // defaultName.
    int cut = std::max(program.ReverseFind('\\'), program.ReverseFind('/'));
    m_strPath = (cut < 0 ? CString(".") : program.Left(cut)) + (cut >= 0 && program[cut] == '/' ? "/" : "\\") + defaultName;
  }
  // Create empties an existing file; OpenAppend keeps its text, so each appended run adds its own
  // start line after the old one.
  DWORD rc = append ? m_file.OpenAppend(m_strPath.str(), platform::File::kText)
                    : m_file.Create(m_strPath.str(), platform::File::kText);
  if (rc == ERROR_SUCCESS) rc = m_file.Write(StartLine(platform::Time()));
  if (rc == ERROR_SUCCESS) return TRUE;
  // Closing on failure keeps IsOpen false, so later WriteLine calls return FALSE.
  m_file.Close();
  if (!batch) {
    CString text;
    text.Format("Cannot open or write the file %s.", m_strPath.GetString());
    AfxMessageBox(text, MB_ICONEXCLAMATION);
  }
  return FALSE;
}

BOOL CDataSourceLog::WriteLine(const CString& text) {
  if (!m_bLogging || !m_file.IsOpen()) return FALSE;
  return m_file.Write(text.str()) == ERROR_SUCCESS;
}

void CDataSourceLog::Close() { m_file.Close(); }

// Reuses the path from the last Open and writes no start line; a file that is already open counts
// as success.
BOOL CDataSourceLog::Reopen() {
  if (m_file.IsOpen()) return TRUE;
  return m_file.OpenAppend(m_strPath.str(), platform::File::kText) == ERROR_SUCCESS;
}

void EnsureDirectory(CString path) {
  // The path is taken by value, so cutting the trailing backslash changes only the copy.
  if (path.Right(1) == "\\") path = path.Left(path.GetLength() - 1);
  if (path.IsEmpty() || platform::FileExists(path.str())) return;
  CString parent = FolderOf(path);
  // A drive ("C:") exists; the walk stops at a path without "\".
  if (!parent.IsEmpty() && !(parent.GetLength() == 2 && parent[1] == ':')) EnsureDirectory(parent);
  platform::CreateDirectory(path.str());
}

BOOL DeleteMigrateMarkers(const CString& programPath, CDataSourceLog* log) {
  // Takes two components off the program path: "C:\App\bin\setup.exe" gives "C:\App", and the
  // SQLLIB folder is then looked for below it.
  CString folder = programPath;
  folder.Replace('/', '\\');
  for (int i = 0; i < 2; ++i) {
    int cut = folder.ReverseFind('\\');
    // A path with fewer than two backslashes has no such folder, which counts as nothing to
    // delete.
    if (cut < 0) return TRUE;
    folder = folder.Left(cut);
  }
  folder += "\\VPQS\\SQLLIB";
  if (!platform::DirectoryExists(folder.str())) return TRUE;
  BOOL result = TRUE;
  // Matching directories are skipped; after a failed delete the loop goes on, so every deletable
  // marker is removed and result records whether any failed.
  for (const platform::FileInfo& f : platform::ListFiles((folder + "\\migrate-done*").str())) {
    if (f.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) continue;
    CString file = folder + "\\" + CString(f.name);
    if (platform::DeleteFile(file.str()) == ERROR_SUCCESS) continue;
    result = FALSE;
    if (log) log->WriteLine("Unable to delete " + file + "\n");
  }
  return result;
}
