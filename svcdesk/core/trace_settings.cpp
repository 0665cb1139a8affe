// The trace lines of a component's environment file: the active YRS_RAS1 filter with its
// log file, the commented presets, and the YNW_DEBUG level.
#include <cstring>
#include <string>
#include <vector>

#include "platform/file.h"
#include "platform/volume.h"
#include "svcdesk/core/env_file_choice_dialog.h"
#include "svcdesk/core/service_config_object.h"

namespace {

constexpr UINT IDS_SELECT_A_FILE = 33139;
constexpr const char* kTraceKey = "YRS_RAS1=";
constexpr const char* kDebugKey = "YNW_DEBUG=";
// The length of kDebugKey; ReadTraceSettings takes the debug level from this column on.
constexpr int kDebugKeyLength = 10;
constexpr const char* kNoFilter = "-none-";
// The longest folder ShortFolder returns; a longer result is cut to this many characters.
constexpr int kShortPathMax = 260;

const vx::ResourceRegistrar kStrings("svcdesk", {{IDS_SELECT_A_FILE, "Select a file"}});

// The part before the last backslash: "C:\Varnix\QMG\yoeenv" gives "C:\Varnix\QMG", and a path
// without one gives an empty string.
CString FolderOf(const CString& path) {
  int at = path.ReverseFind('\\');
  return at < 0 ? CString() : path.Left(at);
}

// Uses the short form of a folder when platform::ShortPathName gives one, else the folder as
// given.
CString ShortFolder(const CString& folder) {
  std::string shortName = platform::ShortPathName(folder.str());
  CString out = shortName.empty() ? folder : CString(shortName);
  return out.GetLength() > kShortPathMax ? out.Left(kShortPathMax) : out;
}

// The filter of a trace line from `from`: up to the first "^", else the first ">".
CString FilterFrom(const CString& text) {
  // "ERROR (UNIT:x ST)  " has neither mark and is kept whole, then trimmed; "ALL>x" gives "ALL".
  int end = text.Find('^');
  if (end < 0) end = text.Find('>');
  CString filter = end < 0 ? text : text.Left(end);
  filter.TrimRight();
  return filter;
}

}  // namespace

BOOL CServiceConfigObject::ReadTraceSettings(CString& logFile, CStringArray& filters, CStringArray& descriptions,
                                             CString& debug, CString& defaultLogFile) {
  // The log folder is logs/ beside the environment file, else logs/ in its parent: for
  // "C:\Varnix\QMG\yoeenv" without QMG\logs this is "C:\Varnix\logs".
  CString folder = FolderOf(m_strEnvFilePath);
  CString logFolder = folder + "\\logs";
  if (!platform::DirectoryExists(logFolder.str())) logFolder = FolderOf(folder) + "\\logs";
  logFolder = ShortFolder(logFolder);
  // The file read here and rewritten later by WriteTraceSettings, so this method must run before
  // any write.
  m_strTraceEnvFile = m_strEnvFilePath;

  CString defaultLog;
  CString product = m_strProductCode;
  product.MakeUpper();
  if (product == "YXW" || product == "YXN") {
    // A name with a colon is taken as a full path, otherwise it is placed in the log folder; an
    // empty name fails.
    const CString& name = m_strDerived[5];
    if (name.IsEmpty()) return FALSE;
    defaultLog = name.Find(':') >= 0 ? name : logFolder + "\\" + name;
  } else if (product == "YPL") {
    // The user picks a file from m_envFiles; an empty list or a cancelled choice fails, and the
    // chosen file's first active ERROR line gives the default log.
    if (m_envFiles.GetSize() == 0) return FALSE;
    CString caption;
    caption.LoadString(IDS_SELECT_A_FILE);
    CEnvFileChoiceDialog choice(m_envFiles, caption);
    if (choice.DoModal() != IDOK) return FALSE;
    m_strTraceEnvFile = folder + "\\" + choice.m_strFileName;
    defaultLog = ReadTraceLogName(m_strTraceEnvFile);
  } else {
    CString service = m_pServiceHandle ? m_pServiceHandle->GetServiceName() : CString();
    // Without a service name, the three characters starting six from the end of the path are used:
    // "...\yoeenv" gives "yoe", so the default becomes "<logs>\yoeRAS1.log".
    if (service.IsEmpty() && m_strEnvFilePath.GetLength() >= 6)
      service = m_strEnvFilePath.Mid(m_strEnvFilePath.GetLength() - 6, 3);
    defaultLog = logFolder + "\\" + service + "RAS1" + ".log";
  }

  std::vector<std::string> lines;
  if (platform::ReadTextLines(m_strTraceEnvFile.str(), lines) != ERROR_SUCCESS) return FALSE;
  bool active = false;
  for (const std::string& raw : lines) {
    CString line(raw), upper(raw);
    upper.MakeUpper();
    // The key is searched in an upper-cased copy, so "yrs_ras1=" matches too, anywhere on the
    // line.
    int key = upper.Find(kTraceKey);
    if (key >= 0) {
      // For an active line, the log is what follows its first '>' and the filter what follows its
      // first '='; it goes to row 0 with no description, so the last active line read ends up
      // first.
      if (line.IsEmpty() || line[0] != '*') {
        active = true;
        int gt = line.Find('>');
        logFile = gt < 0 ? CString() : line.Mid(gt + 1);
        logFile.Trim();
        filters.InsertAt(0, FilterFrom(line.Mid(line.Find('=') + 1)));
        descriptions.InsertAt(0, CString());
      } else {
        // The preset "*Detail trace YRS_RAS1=ERROR (UNIT:yoe ALL)" gives the description "Detail
        // trace" and the filter "ERROR (UNIT:yoe ALL)", appended after the rows read so far.
        CString description = line.Mid(1, key - 1);
        description.Trim();
        filters.Add(FilterFrom(line.Mid(key + int(strlen(kTraceKey)))));
        descriptions.Add(description);
      }
    } else if (upper.Find(kDebugKey) >= 0) {
      debug = line.Mid(kDebugKeyLength);
      debug.TrimRight();
    }
  }
  if (!active) {
    // Without an active line, the log is the default one, or empty when a debug line was read, and
    // "-none-" goes in at row 0.
    logFile = debug.IsEmpty() ? defaultLog : CString();
    filters.InsertAt(0, kNoFilter);
    descriptions.InsertAt(0, CString());
  }
  defaultLogFile = defaultLog;
  return TRUE;
}

BOOL CServiceConfigObject::WriteTraceSettings(BOOL deleteSettings, const CString& logFile, const CString& filterIn,
                                              const CString& debugLetter, BOOL keepOld) {
  std::vector<std::string> lines, kept;
  if (platform::FileExists(m_strTraceEnvFile.str()) &&
      platform::ReadTextLines(m_strTraceEnvFile.str(), lines) != ERROR_SUCCESS)
    return FALSE;
  for (const std::string& line : lines) {
    // Only lines that begin with the exact upper-case keys are replaced, and keepOld turns an old
    // active line into a '*' preset in its place; other lines keep their order, and new lines go
    // at the end.
    if (line.rfind(kTraceKey, 0) == 0) {
      if (keepOld) kept.push_back("*" + line);
      continue;
    }
    if (line.rfind(kDebugKey, 0) == 0) continue;
    kept.push_back(line);
  }
  if (!deleteSettings) {
    CString filter = filterIn;
    filter.Trim();
    // An empty or blank filter writes no trace line; an empty log writes the filter alone.
    if (!filter.IsEmpty()) {
      if (logFile.IsEmpty()) {
        kept.push_back((kTraceKey + filter).str());
      } else {
        int at = logFile.ReverseFind('\\');
        // Only the folder is shortened: "C:\Program Files\logs\x.log" becomes the short form of
        // "C:\Program Files\logs" plus "\x.log".
        CString log = at < 0 ? logFile : ShortFolder(logFile.Left(at)) + logFile.Mid(at);
        kept.push_back((kTraceKey + filter + " ^>" + log).str());
      }
    }
    if (!debugLetter.IsEmpty()) kept.push_back((kDebugKey + debugLetter).str());
  }
  // With nothing to write and no file, this succeeds without creating one.
  if (lines.empty() && kept.empty() && !platform::FileExists(m_strTraceEnvFile.str())) return TRUE;
  return platform::RewriteTextFile(m_strTraceEnvFile.str(), kept) == ERROR_SUCCESS;
}

CString ReadTraceLogName(const CString& envFile) {
  std::vector<std::string> lines;
  if (platform::ReadTextLines(envFile.str(), lines) != ERROR_SUCCESS) return CString();
  for (const std::string& raw : lines) {
    // Only the first line that is not blank, does not start with '*' or '#', and holds
    // "YRS_RAS1=ERROR" (case as written) counts; its name follows the last '>', so "YRS_RAS1=ERROR
    // ^> C:\a>C:\logs\b.log" gives "C:\logs\b.log", and a line without '>' gives an empty name.
    if (raw.empty() || raw[0] == '*' || raw[0] == '#' || raw.find("YRS_RAS1=ERROR") == std::string::npos) continue;
    CString line(raw);
    CString name = line.Mid(line.ReverseFind('>') + 1);
    if (line.ReverseFind('>') < 0) return CString();
    name.Trim();
    return name;
  }
  return CString();
}
