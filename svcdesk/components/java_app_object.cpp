// The Java application component: its app .ini, the runtime file's properties, the launch,
// the Java-version switcher and the settings report.
#include "svcdesk/components/java_app_object.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/file.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "runtime/yrs/ras1.h"
#include "svcdesk/components/client_dialogs/product_environment_dialog.h"
#include "svcdesk/components/client_object.h"
#include "svcdesk/components/line_tokenizer.h"
#include "svcdesk/core/component_list.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/prompts/prompts_engine.h"

RAS1_UNIT("java_app_object");

namespace fs = std::filesystem;

// Names CServiceConfigObject as the base, so kind-of checks through CRuntimeClass see a Java app
// as a service config object.
const CRuntimeClass CJavaAppObject::classCJavaAppObject = {"CJavaAppObject", nullptr,
                                                           RUNTIME_CLASS(CServiceConfigObject)};
const CRuntimeClass* CJavaAppObject::GetRuntimeClass() const { return &classCJavaAppObject; }

namespace {

// Gives the text after the last backslash. A forward slash is not a separator here, and "a\b\"
// yields an empty name.
CString FileNamePart(const CString& entry) {
  int at = entry.ReverseFind('\\');
  return at < 0 ? entry : entry.Mid(at + 1);
}

// rfind starting at position 0 can only match at the start, which makes this a prefix test.
bool StartsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Reads the next line of the open file into `out`; "" at the end.
CString NextLine(CStdioFile& file) {
  CString line;
  // At end of file the line comes back empty, so a section header on the last line yields an empty
  // name.
  if (!file.ReadString(line)) line.Empty();
  return line;
}

}  // namespace

CJavaAppObject::CJavaAppObject(const CString& appIniPath, BOOL skipLaunchData) {
  m_bHasService = TRUE;
  m_strTemplatePath = appIniPath;
  LoadTemplate(skipLaunchData);
}

CJavaAppObject::~CJavaAppObject() = default;

// Any folder in the entry is discarded: "bin\yxw.bat" becomes "<install>\yxw.bat". An empty entry
// gives the install folder plus a backslash, which callers treat as no file.
CString CJavaAppObject::MakeAbsolute(const CString& entry) const { return GetInstallDir() + "\\" + FileNamePart(entry); }

// The order of reads matters. ReadIdentity sets m_nRelease and m_bBatch, which ReadSections and
// ReadBatchCommand depend on, and the switches file needs the paths ReadSections sets. Each reader
// seeks to the start itself. The result only says whether the .ini opened.
BOOL CJavaAppObject::LoadTemplate(BOOL skipLaunchData) {
  m_strDerived[4] = GetTemplateFolder();
  CStdioFile file;
  BOOL opened = !m_strTemplatePath.IsEmpty() && file.Open(m_strTemplatePath, CFile::modeRead | CFile::typeText);
  if (opened) {
    ReadIdentity(file);
    ReadSections(file);
    if (m_bBatch) ReadBatchCommand(file);
    CopyAgentInitFiles(file);
    file.Close();
  }
  if (skipLaunchData) return opened;
  CStringArray switches, names, values;
  ReadJavaSwitches(switches, names, values, GetSwitchesFile());
  TakeServerSettings(names, values);
  ReadClasspathJars();
  return opened;
}

// A key may sit anywhere in its line, and one line can fill several fields. Reading stops at the
// next section or after four matches, and a repeated key counts again.
BOOL CJavaAppObject::ReadIdentity(CStdioFile& file) {
  file.SeekToBegin();
  CString line;
  bool found = false;
  while (file.ReadString(line)) {
    CString t = line;
    t.Trim();
    if (!t.IsEmpty() && t.CompareNoCase("[Identity]") == 0) {
      found = true;
      break;
    }
  }
  // Without [Identity], m_nRelease stays -1, so the object takes the below-180 layout.
  if (!found) return FALSE;
  static const char* const kKeys[4] = {"VrxTask=", "VrxProd=", "YcqDesc=", "YcqVers="};
  CString description;
  CString* fields[4] = {&m_strTask, &m_strProductCode, &description, &m_strReleaseLevel};
  int taken = 0;
  while (taken < 4 && file.ReadString(line)) {
    if (!line.IsEmpty() && line[0] == '[') break;
    for (int k = 0; k < 4; ++k) {
      int at = line.Find(kKeys[k]);
      if (at < 0) continue;
      *fields[k] = line.Mid(at + int(strlen(kKeys[k])));
      ++taken;
    }
  }
  // A task containing "Batch" makes LoadTemplate read the batch command.
  m_bBatch = m_strTask.Find("Batch") >= 0;
  if (!description.IsEmpty()) m_strDescription = description;
  m_nRelease = ReleaseNumber(m_strReleaseLevel);
  return taken == 4;
}

// Runs in a single pass. NextLine consumes each value line, so a value is never taken for a
// header. From 180 the first branch always wins, so the companion and trace sections are skipped,
// while the second chain still reads the launch file, the parameter file and [Java Instance].
BOOL CJavaAppObject::ReadSections(CStdioFile& file) {
  file.SeekToBegin();
  CString line, launch, runtime;
  BOOL have = file.ReadString(line);
  while (have) {
    if (m_nRelease >= kLaunchFileRelease) {
      m_bJavaLoader = true;
    } else if (line.Find("[Java Loader Application]") >= 0) {
      m_bJavaLoader = true;
    } else if (line.Find("[Java Environment File]") >= 0) {
      m_strDerived[0] = NextLine(file);
    } else if (line.Find("[Java Switch File]") >= 0) {
      m_strDerived[1] = NextLine(file);
    } else if (line.Find("[Java Runtime File]") >= 0) {
      m_strDerived[2] = runtime = NextLine(file);
    } else if (line.Find("[Java Trace File]") >= 0) {
      m_strEnvFilePath = NextLine(file);
    }
    if (line.Find("[Launch Application]") >= 0) {
      launch = NextLine(file);
    } else if (line.Find("[Java Parameter File]") >= 0) {
      m_strParameterFile = NextLine(file);
    } else if (line.Find("[Java Instance]") >= 0) {
      m_bIsInstance = TRUE;
      m_bPlainApplication = false;
    }
    have = file.ReadString(line);
  }
  // m_strRuntimeFileName keeps the bare name for the below-180 launch command.
  if (m_nRelease < kLaunchFileRelease) {
    m_strDerived[0] = MakeAbsolute(m_strDerived[0]);
    m_strDerived[1] = MakeAbsolute(m_strDerived[1]);
    m_strRuntimeFileName = FileNamePart(runtime);
    m_strDerived[2] = MakeAbsolute(m_strDerived[2]);
    m_strEnvFilePath = MakeAbsolute(m_strEnvFilePath);
  }
  m_strLaunchFileName = FileNamePart(launch);
  m_strDerived[3] = MakeAbsolute(launch);
  m_strParameterFile = MakeAbsolute(m_strParameterFile);
  // From 180 the launch file also serves as m_strEnvFilePath.
  if (m_nRelease >= kLaunchFileRelease) m_strEnvFilePath = m_strDerived[3];
  return TRUE;
}

BOOL CJavaAppObject::ReadBatchCommand(CStdioFile& file) {
  file.SeekToBegin();
  CString line;
  while (file.ReadString(line))
    if (line.Find("[Launch Application]") >= 0) m_strBatchCommand = NextLine(file);
  return TRUE;
}

bool CJavaAppObject::IsInsideInstallFolder(const CString& target) const {
  std::error_code ec;
  // On error, absolute() leaves an empty path, which is refused below.
  fs::path folder = fs::absolute(platform::ResolvePath(GetInstallDir().str()), ec).lexically_normal();
  fs::path path = fs::absolute(platform::ResolvePath(target.str()), ec).lexically_normal();
  if (folder.empty() || path.empty()) return false;
  // Example: with the folder C:\V\VPQ, the target C:\V\VPQ\..\x.ini normalizes to C:\V\x.ini and
  // fails, C:\V\VPQ\cfg\a.ini passes, and the folder itself fails. A trailing separator leaves an
  // empty last folder component, which the second test accepts.
  auto mismatch = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
  // Every component of the folder, and at least one more.
  return (mismatch.first == folder.end() || (mismatch.first->empty() && std::next(mismatch.first) == folder.end())) &&
         mismatch.second != path.end();
}

BOOL CJavaAppObject::CopyAgentInitFiles(CStdioFile& file) {
  RAS1_ENTRY("CJavaAppObject::CopyAgentInitFiles");
  RAS1_ENTER();
  file.SeekToBegin();
  CString line;
  BOOL have = file.ReadString(line);
  while (have) {
    if (line.Find("[Copy Agent Init]") < 0) {
      have = file.ReadString(line);
      continue;
    }
    // When this loop stops at a header, the outer loop examines that line without reading another,
    // so several [Copy Agent Init] sections are all handled.
    while ((have = file.ReadString(line))) {
      line.Trim();
      if (!line.IsEmpty() && line[0] == '[') break;
      if (line.IsEmpty() || line[0] == ';') continue;
      // Each entry is "source target", split at the first blank.
      int blank = line.Find(' ');
      if (blank < 0) continue;
      CString source = line.Left(blank), target = line.Mid(blank + 1);
      target.Trim();
      if (!IsInsideInstallFolder(target)) {
        RAS1_LINE(RAS1_ERROR, "copy to %s refused: outside %s", target.GetString(), GetInstallDir().GetString());
        continue;
      }
      platform::CopyFile(source.str(), target.str(), false);  // failures are ignored
    }
  }
  RAS1_EXIT(TRUE);
  return TRUE;
}

BOOL CJavaAppObject::ReadClasspathJars() {
  m_classpathJars.RemoveAll();
  std::vector<std::string> lines;
  if (platform::ReadTextLines(GetSwitchesFile().str(), lines) != ERROR_SUCCESS) return FALSE;
  for (const std::string& l : lines) {
    // Only the first line with both "@set" and "CLASSPATH=" is read. Each ';' piece containing
    // ".jar" adds the text before it, so "lib\b.jar" gives lib\b.
    if (l.find("@set") == std::string::npos || l.find("CLASSPATH=") == std::string::npos) continue;
    CStringTokenizer tokens(CString(l), ";", TRUE);
    for (CString token = tokens.NextToken(); !token.IsEmpty(); token = tokens.NextToken()) {
      token.Trim();
      int at = token.Find(".jar");
      if (at >= 0) m_classpathJars.Add(token.Left(at));
    }
    break;
  }
  return m_classpathJars.GetSize() > 0;
}

void CJavaAppObject::TakeServerSettings(const CStringArray& names, const CStringArray& values) {
  // Names are compared ignoring case. If both host names occur, the later one wins. Names without
  // a value are skipped.
  for (INT_PTR i = 0; i < names.GetSize() && i < values.GetSize(); ++i) {
    const CString& name = names[i];
    if (name.CompareNoCase("ORBagentAddr") == 0 || name.CompareNoCase("vpq.http.url.host") == 0)
      m_strServerHost = values[i];
    else if (name.CompareNoCase("ORBagentPort") == 0)
      m_strServerPort = values[i];
    else if (name.CompareNoCase("ynb.trace.file") == 0)
      m_strDerived[5] = values[i];
  }
}

void CJavaAppObject::ConfigureJava() {
  CPromptsEngine engine;
  // The switch file path is quoted so blanks in it survive.
  engine.RunToFile("ycqswjava.exe -f \"" + GetJavaSwitchFile() + "\"", TRUE, WORD(SW_SHOWNORMAL),
                   platform::DETACHED_PROCESS, CString());
}

// Runs from the install folder, which is restored on return. Below 180, a Java loader runs
// "<launch name> @<runtime name>"; from 180 it runs the absolute launch file. Other applications
// run the batch command. STILL_ACTIVE also counts as started.
BOOL CJavaAppObject::Launch() {
  RAS1_ENTRY("CJavaAppObject::Launch");
  RAS1_ENTER();
  CCurrentDirectoryGuard back;
  SetCurrentDirectoryPath(GetInstallDir());
  CString command;
  if (m_bJavaLoader)
    command = m_nRelease < kLaunchFileRelease ? m_strLaunchFileName + " @" + m_strRuntimeFileName : GetLaunchFile();
  else
    command = m_strBatchCommand;
  CPromptsEngine engine;
  DWORD rc;
  if (m_nRelease >= kLaunchFileRelease) {
    int slash = command.ReverseFind('\\');
    CString logs = (slash < 0 ? command : command.Left(slash)) + "\\LOGS";
    CString task = m_strTask;
    // A plain application's task loses everything up to its first '_', so "Java_Sales" logs to
    // YXWSales.LOG. An object marked [Java Instance] logs to YXW.LOG.
    if (m_bPlainApplication) {
      int underscore = task.Find('_');
      if (underscore >= 0) task = task.Mid(underscore + 1);
    } else {
      task.Empty();
    }
    // A missing log folder would keep the application from starting at all.
    MakeDirectoryPath(logs + "\\");
    // Quoted only when it contains a blank, so the path is passed as one command.
    CString quoted = command.Find(' ') >= 0 ? "\"" + command + "\"" : command;
    rc = engine.RunToFile(quoted, FALSE, WORD(SW_SHOWNORMAL), platform::CREATE_NO_WINDOW,
                          logs + "\\" + kDesktopClientProduct + task + ".LOG");
  } else {
    rc = engine.RunToFile(command, FALSE, WORD(SW_SHOWNORMAL), platform::DETACHED_PROCESS, CString());
  }
  RAS1_LINE(RAS1_DETAIL, "launch of %s: %lu", command.GetString(), (unsigned long)rc);
  BOOL started = rc == ERROR_SUCCESS || rc == STILL_ACTIVE;
  RAS1_EXIT(started);
  return started;
}

// Both a template path and the level file in the template folder are needed. The report file is
// created anew and holds the header, a blank line, then the level file copied line by line.
void CJavaAppObject::WriteSettingsReport(const CString& fileName) {
  if (m_strTemplatePath.IsEmpty()) return;
  CStdioFile level;
  if (!level.Open(GetTemplateFolder() + "\\" + kJavaLevelFileName, CFile::modeRead | CFile::typeText)) return;
  CStdioFile report;
  if (!report.Open(fileName, CFile::modeCreate | CFile::modeWrite | CFile::typeText)) return;
  WriteReportHeader(report);
  report.WriteString("\n");
  CString line;
  while (level.ReadString(line)) report.WriteString(line + "\n");
}

// Always returns TRUE. The runtime file is rewritten only when the dialog ends with OK.
BOOL CJavaAppObject::Configure() {
  CStringArray descriptionNames, descriptions, names, values;
  ReadVariableDescriptions(descriptionNames, descriptions);
  ReadRuntimeProperties(names, values);
  CProductEnvironmentDialog dialog(descriptionNames, descriptions, names, values, nullptr);
  if (dialog.DoModal() == IDOK) WriteRuntimeProperties(names, values);
  return TRUE;
}

void CJavaAppObject::ReadVariableDescriptions(CStringArray& names, CStringArray& descriptions) {
  std::vector<std::string> lines;
  if (GetJavaEnvironmentFile().IsEmpty() || platform::ReadTextLines(GetJavaEnvironmentFile().str(), lines) != ERROR_SUCCESS)
    return;
  for (const std::string& line : lines) {
    size_t blank = line.find(' ');
    // A line starting with a blank yields an empty name and is skipped.
    std::string name = line.substr(0, blank);
    if (name.empty()) continue;
    names.Add(CString(name));
    descriptions.Add(blank == std::string::npos ? CString() : CString(line.substr(blank + 1)));
  }
}

void CJavaAppObject::ReadRuntimeProperties(CStringArray& names, CStringArray& values) {
  std::vector<std::string> lines;
  if (GetJavaRuntimeFile().IsEmpty() || platform::ReadTextLines(GetJavaRuntimeFile().str(), lines) != ERROR_SUCCESS)
    return;
  std::string text;
  for (const std::string& line : lines)
    if (!line.empty() && line[0] != '*') text += " " + line;
  if (text.empty()) return;
  CLineTokenizer pieces(text, "!");
  std::string command;
  // first is non-empty only on the first round, so an empty first piece does not end the search;
  // any later empty piece does.
  for (std::string piece = pieces.NextToken(), first = "yes";; piece = pieces.NextToken(), first.clear()) {
    if (piece.empty() && first.empty()) break;
    // The match is case-sensitive at the start of the piece, and the first SET command wins.
    if (piece.compare(0, 3, "SET") == 0) {
      command = piece;
      break;
    }
  }
  if (command.empty()) return;
  CLineTokenizer switches(command.size() > 4 ? command.substr(4) : std::string(), " ");
  for (std::string token = switches.NextQuotedToken(), first = "yes";; token = switches.NextQuotedToken(), first.clear()) {
    if (token.empty()) {
      if (first.empty()) break;
      continue;
    }
    // Only -s or -S tokens count: "!SET -sa=1 -Sb" gives the names a and b with the values 1 and
    // empty.
    if (!StartsWith(token, "-s") && !StartsWith(token, "-S")) continue;
    std::string body = StripQuotes(token.substr(2));
    size_t eq = body.find('=');
    names.Add(CString(body.substr(0, eq)));
    values.Add(eq == std::string::npos ? CString() : CString(body.substr(eq + 1)));
  }
}

// This is the SET counterpart of the below-180 !JAVA rewrite: the "!SET" line and each following
// line holding -s in any case are dropped, and the new block is appended at the end. Values are
// written without quoting, and a name without a value gets "=" and nothing after it.
void CJavaAppObject::WriteRuntimeProperties(const CStringArray& names, const CStringArray& values) {
  CString target = GetJavaRuntimeFile();
  std::vector<std::string> lines;
  if (target.IsEmpty() || platform::ReadTextLines(target.str(), lines) != ERROR_SUCCESS) return;
  std::vector<std::string> out;
  bool inBlock = false;
  for (const std::string& line : lines) {
    if (line.empty() || line[0] == '*') {
      out.push_back(line);
      continue;
    }
    if (!inBlock) {
      if (line.find("!SET") != std::string::npos) {
        inBlock = true;
        continue;
      }
      out.push_back(line);
    } else if (CString(line).MakeUpper().Find("-S") >= 0) {
      continue;
    } else {
      inBlock = false;
      out.push_back(line);
    }
  }
  for (INT_PTR i = 0; i < names.GetSize(); ++i)
    out.push_back(std::string(i == 0 ? "!SET " : "") + "-s" + names[i].str() + "=" +
                  (i < values.GetSize() ? values[i].str() : std::string()));
  platform::RewriteTextFile(target.str(), out);
}

namespace {

// With a service handle, a plain CServiceConfigObject is built instead of a Java application.
CServiceConfigObject* JavaAppCreator(ComponentKind, const CString& templatePath, CServiceHandle* service) {
  if (service) return new CServiceConfigObject(service);
  return CreateJavaAppObject(templatePath);
}

}  // namespace

CServiceConfigObject* CreateJavaAppObject(const CString& appIniPath) { return new CJavaAppObject(appIniPath, FALSE); }

void InstallJavaAppComponentCreator() { SetComponentCreator(ComponentKind::JavaApplication, &JavaAppCreator); }
