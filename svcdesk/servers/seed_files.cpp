/*
 * Finds, runs and reports the SQL seed files of one component folder. FindSeedFilesOfKind lists
 * the folder's .sql files that Accepts lets through for a seed kind, together with their write
 * times, and moves the first "ypl_ypl" file to the front. For each file, SeedOutputPath names a
 * log. RunSeedToolProcess then empties that log, runs the tool with its output appended there, and
 * uses ScanSeedOutput when the tool exits with 0. SeedResultText turns the result into a message,
 * and NoteSeedResult folds it into the caller's two flags.
 */
#include "svcdesk/servers/seed_files.h"

#include <climits>
#include <cstdlib>

#include "framework/app.h"
#include "platform/file.h"
#include "platform/process.h"

namespace {

// Files whose lower-cased name contains this text are portal (VPQ) data; all other files are HSV
// data.
constexpr const char* kPortalMarker = "_ypl";
constexpr const char* kNeverRun[] = {"migrate-clean.sql", "yxw_initial.sql", "yxw_updates.sql"};
constexpr const char* kSeedTemplateSql = "ydrhsv.sql";
constexpr const char* kRunsFirstLower = "ypl_ypl";
constexpr const char* kRunsFirstUpper = "YPL_YPL";
constexpr const char* kSuccessLine = "Total Errors  Encountered: 0";
constexpr const char* kDeleteMark = "DELETE FROM";
constexpr const char* kStatusMark = " status = ";
constexpr UINT kOutputLineChars = 4096;  // lines of up to 4095 characters

// Filters one name in this order: the product list (first three letters, any case), the marker
// against the kind, the excluded names, then seed against delete. Example: "ydr_base.sql" under
// SEED_HSV_DATA has no marker, and when TakesSeedFiles holds it is kept because it has no "del";
// "model.sql" would be dropped by that same "del" test.
BOOL Accepts(int seedKind, const CString& name, const CStringArray* products) {
  CString lower = name;
  lower.MakeLower();
  // A null list admits every product; an empty list rejects every name.
  if (products) {
    BOOL listed = FALSE;
    for (const CString& code : *products)
      if (name.Left(3).CompareNoCase(code) == 0) listed = TRUE;
    if (!listed) return FALSE;
  }
  if ((seedKind == SEED_HSV_DATA || seedKind == DELETE_HSV_DATA) && lower.Find(kPortalMarker) >= 0) return FALSE;
  if ((seedKind == SEED_VPQ_DATA || seedKind == DELETE_VPQ_DATA) && lower.Find(kPortalMarker) < 0) return FALSE;
  for (const char* never : kNeverRun)
    if (name.CompareNoCase(never) == 0) return FALSE;
  if (lower.Left(4) == "seed" || lower.Left(3) == "sav" || lower.Find("_yxw") >= 0) return FALSE;
  // Seed runs take every name except the template script and names containing "del" anywhere; all
  // other runs take only names containing "_del".
  if (TakesSeedFiles(seedKind)) return name.CompareNoCase(kSeedTemplateSql) != 0 && lower.Find("del") < 0;
  return lower.Find("_del") >= 0;
}

}  // namespace

// strtol skips leading blanks and stops at the first non-digit, so "42\n" gives 42 and text with
// no digits gives 0.
int DecimalValue(const char* text) {
  long value = std::strtol(text, nullptr, 10);  // out of range: clamped, never undefined
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return int(value);
}

// files and times are parallel arrays: entry i of times is the write time of entry i of files.
// Both are emptied first, so a folder with no match returns FALSE and leaves both empty. sqlDir
// must end with a separator, because names are joined to it directly.
BOOL FindSeedFilesOfKind(int seedKind, const CString& sqlDir, CStringArray& files, const CStringArray* products,
                         CFileTimeArray& times) {
  files.RemoveAll();
  times.RemoveAll();
  for (const platform::FileInfo& found : platform::ListFiles((sqlDir + "*.sql").str())) {
    if (found.attributes & platform::FILE_ATTRIBUTE_DIRECTORY) continue;
    CString name = found.name.c_str();
    if (!Accepts(seedKind, name, products)) continue;
    // Starts zeroed; whatever GetFileWriteTime leaves in it is what gets stored.
    FILETIME written{};
    GetFileWriteTime(sqlDir + name, written);
    files.Add(name);
    times.Add(written);
  }
  // Moves the first name containing ypl_ypl (all lower or all upper case) to the front by swapping
  // it with entry 0, and swaps its time with it. Other entries keep their places, so [a, c,
  // ypl_ypl] becomes [ypl_ypl, c, a]. Mixed-case spellings are not matched here.
  for (INT_PTR i = 0; i < files.GetSize(); ++i) {
    if (files[i].Find(kRunsFirstLower) < 0 && files[i].Find(kRunsFirstUpper) < 0) continue;
    if (i > 0) {
      CString name = files[0];
      FILETIME time = times[0];
      files[0] = files[i];
      times[0] = times[i];
      files[i] = name;
      times[i] = time;
    }
    break;
  }
  return files.GetSize() > 0;
}

// Files that cannot be opened are skipped; the match is case-sensitive, and the first hit ends the
// search.
BOOL SeedFilesMentionZephiron(const CString& sqlDir, const CStringArray& files) {
  for (const CString& name : files) {
    CStdioFile file;
    if (!file.Open((sqlDir + name).str().c_str(), CFile::modeRead | CFile::typeText)) continue;
    CString line;
    while (file.ReadString(line))
      if (line.Find("ZEPHIRON") >= 0) return TRUE;
  }
  return FALSE;
}

// Drops the folder up to the last backslash and everything from the first dot, so
// "C:\x\ydr.v2.sql" gives "ydr".
CString SeedFileBase(const CString& seedFile) {
  CString base = seedFile.Mid(seedFile.ReverseFind('\\') + 1);
  int dot = base.Find('.');
  return dot >= 0 ? base.Left(dot) : base;
}

// componentDir must end with a backslash. The logs folder is created when nothing named logs
// exists; if a file holds that name or creation fails, the log goes into componentDir itself.
// Example: "C:\V\HSV\", prefix "p_" and "ydr_base.sql" give "C:\V\HSV\logs\p_ydr_base.log".
CString SeedOutputPath(const CString& componentDir, const char* prefix, const CString& seedFile) {
  CString logs = componentDir + "logs";
  BOOL folder = platform::DirectoryExists(logs.str());
  if (!folder && !platform::FileExists(logs.str())) folder = platform::CreateDirectory(logs.str()) == ERROR_SUCCESS;
  CString name = CString(prefix) + SeedFileBase(seedFile) + ".log";
  return folder ? logs + "\\" + name : componentDir + name;
}

// The first line that starts with the success text returns success at once. Otherwise the last "
// status = " value counts, except on lines that also hold DELETE FROM, which only mark the output
// as a delete. No value, or 0, gives kSeedNoStatus; kSeedDeleteNothing in delete output counts as
// success.
int ScanSeedOutput(const CString& outputPath) {
  CStdioFile file;
  if (!file.Open(outputPath.str().c_str(), CFile::modeRead | CFile::typeText)) return kSeedNoStatus;
  std::string buffer(kOutputLineChars, '\0');
  BOOL deleteOutput = FALSE;
  int status = 0;
  while (file.ReadString(buffer.data(), kOutputLineChars)) {
    std::string_view line(buffer.c_str());
    if (line.substr(0, std::char_traits<char>::length(kSuccessLine)) == std::string_view(kSuccessLine))
      return kSeedSucceeded;
    if (line.find(kDeleteMark) != std::string_view::npos) {
      deleteOutput = TRUE;
    } else if (size_t at = line.find(kStatusMark); at != std::string_view::npos) {
      status = DecimalValue(std::string(line.substr(at + std::char_traits<char>::length(kStatusMark))).c_str());
    }
  }
  if (status == 0) return kSeedNoStatus;
  if (status == kSeedDeleteNothing && deleteOutput) return kSeedSucceeded;
  return status;
}

int RunSeedToolProcess(const std::vector<std::string>& argv, const CString& componentDir, const CString& outputPath) {
  {
    platform::File out;
    if (out.Create(outputPath.str()) != ERROR_SUCCESS) return kSeedOutputNotCreated;
  }
  platform::ProcessOptions options;
  options.workingDirectory = componentDir.str();
  options.stdoutFile = outputPath.str();
  options.stderrToStdout = true;
  options.appendOutput = true;  // into the file just created
  options.detached = true;
  DWORD exitCode = 0;
  {
    CWaitCursor wait;
    platform::ProcessHandle process;
    // If the process cannot start or its exit code cannot be read, exitCode stays 0 and the
    // emptied log is scanned; an empty log gives kSeedNoStatus.
    if (platform::CreateProcessArgv(argv, options, process) == ERROR_SUCCESS) {
      process.Wait(INFINITE);
      if (!process.GetExitCode(exitCode)) exitCode = 0;
    }
  }
  if (exitCode != 0) return int(exitCode);  // the tool's own code, also 1200 and above
  return ScanSeedOutput(outputPath);
}

// kSeedOutputNotCreated yields empty text. Every other code names the component, the seed path and
// the log, with wording chosen by the result and by whether this is a delete run.
CString SeedResultText(int seedKind, int result, const CString& component, const CString& seedPath,
                       const CString& outputPath) {
  if (result == kSeedOutputNotCreated) return CString();
  const BOOL del = IsDeleteRun(seedKind);
  CString text;
  if (result == kSeedSitesNotWritten) {
    text.Format("\n%s operation for component: %s\nwas not run: the global sites file could not be written:\n%s\n",
                del ? "Delete seed data" : "Seed data", component, outputPath);
  } else if (result == kSeedAlreadyExists) {
    text.Format("\nSeed data already exists for component: %s\n%s\nOutput from the seed data operation was written to "
                "log file:\n%s\n",
                component, seedPath, outputPath);
  } else if (result == kSeedInvalidSql) {
    text.Format("\n%s operation for component: %s\ncompleted with rc: %d - Invalid SQL syntax encountered.\n%s\nOutput "
                "from the seed data operation was written to log file:\n%s\n",
                del ? "Delete seed data" : "Seed data", component, result, seedPath, outputPath);
  } else {
    text.Format("\n%s operation for component: %s\ncompleted with rc: %d\n%s\nOutput from the seed data operation "
                "was written to log file:\n%s\n",
                del ? "Delete seed data" : "Seed data", component, result, seedPath, outputPath);
  }
  return text;
}

// Only sets the flags and never clears them, so the caller starts both FALSE and calls this once
// per result to learn whether any run succeeded or found data already there.
void NoteSeedResult(int result, BOOL& anySucceeded, BOOL& anyAlreadyExists) {
  if (result == kSeedSucceeded) anySucceeded = TRUE;
  if (result == kSeedAlreadyExists) anyAlreadyExists = TRUE;
}
