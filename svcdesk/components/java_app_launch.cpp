// The launch settings of a Java application: its parameter definitions, the Java system
// properties on the launch file's java command line (from 180) or in the runtime file's
// !JAVA command (below 180), the CLASSPATH jar merge, and application instances.
#include <memory>
#include <string>
#include <vector>

#include "framework/file.h"
#include "platform/file.h"
#include "platform/strings.h"
#include "runtime/yrs/ras1.h"
#include "svcdesk/components/client_dialogs/app_instance_dialog.h"
#include "svcdesk/components/java_app_object.h"
#include "svcdesk/components/java_parameter_file.h"
#include "svcdesk/core/current_dir.h"

RAS1_UNIT("java_app_launch");

namespace {

// Marks the java command-line token that names the error file: ReadJavaSwitches keeps such a token
// in switches but never splits it into a name and value, and RewriteJavaLine swaps it for the
// caller's error token.
constexpr const char* kErrorFileMark = "vpqerror";

// Only the first two characters count, in either case, so "-Dx=1" and "-dx" match, and so does any
// other token starting with "-d".
bool StartsWithSwitch(const CString& s) { return s.Left(2) == "-d" || s.Left(2) == "-D"; }

// A plain substring test with case kept: a line holding "%java", "\java" or "java " anywhere
// counts as the java command line.
bool IsJavaLine(const CString& line) {
  return line.Find("%java") >= 0 || line.Find("\\java") >= 0 || line.Find("java ") >= 0;
}

// Both substrings must appear. "@set" is matched with its case, so a line written "@SET
// CLASSPATH=" is not treated as a classpath line.
bool IsClasspathLine(const CString& line) { return line.Find("@set") >= 0 && line.Find("CLASSPATH=") >= 0; }

// "ynb.trace.params" values with a blank are written between double quotes.
CString QuoteValue(const CString& name, const CString& value) {
  // Any other property, or a value without a blank, comes back unchanged. The name comparison
  // ignores case.
  if (name.CompareNoCase("ynb.trace.params") != 0 || value.Find(' ') < 0) return value;
  // A value that already starts or ends with a quote is left alone, so rewriting the same value
  // twice never doubles the quotes: a b becomes "a b" once and then stays so.
  if (value.Left(1) == "\"" || value.Right(1) == "\"") return value;
  return "\"" + value + "\"";
}

// The first ';' piece, holding "@set CLASSPATH=" and the first entry, is kept as it is and never
// matched. Example: "@set CLASSPATH=a.jar;b.jar;c.jar" with add {d, b} and remove {c} gives "@set
// CLASSPATH=a.jar;b.jar;d.jar". Both arrays are consumed, so a later classpath line in the same
// file sees only what is left in remove.
CString MergeClasspath(const CString& line, CStringArray& add, CStringArray& remove, bool lowerCaseAdded) {
  CStringTokenizer tokens(line, ";", TRUE);
  CString first = tokens.NextToken();
  first.Trim();
  CString out = first;
  for (CString token = tokens.NextToken(); !token.IsEmpty(); token = tokens.NextToken()) {
    token.Trim();
    int j = FindJarEntry(token, add);
    // A jar that is both present and asked for is kept where it stands and struck from add, so it
    // is not appended a second time at the end.
    if (j >= 0) {
      add.RemoveAt(j);
      out += ";" + token;
      continue;
    }
    j = FindJarEntry(token, remove);
    if (j >= 0) {
      remove.RemoveAt(j);
      continue;
    }
    out += ";" + token;
  }
  for (CString jar : add) {
    // lowerCaseAdded lowers only the appended names. Entries already on the line keep their case.
    if (lowerCaseAdded) jar.MakeLower();
    out += ";" + jar + ".jar";
  }
  // Emptying add stops a second classpath line in the same file from getting the same jars again.
  add.RemoveAll();
  return out;
}

// Everything before the first switch is the prefix. Every switch token after it is dropped, and
// the switches are written anew from names and values right after the prefix, followed by the
// remaining non-switch tokens, such as the class name and arguments. Each written value is also
// quoted in place in values.
CString RewriteJavaLine(const CString& line, const CStringArray& switches, const CStringArray& names,
                        CStringArray& values, const CString& errorToken) {
  // Lowercase is searched first, so when both occur the prefix ends at the first "-d" even if a
  // "-D" comes earlier.
  int p = line.Find("-d");
  if (p < 0) p = line.Find("-D");
  CString prefix, remainder = line;
  if (p >= 0) {
    prefix = line.Left(p);
    prefix.TrimRight(' ');
    remainder = line.Mid(p);
  }
  CString kept;
  CStringTokenizer tokens(remainder, " ", TRUE);
  for (CString token = tokens.NextToken(); !token.IsEmpty(); token = tokens.NextToken()) {
    if (StartsWithSwitch(token)) continue;
    // A differing error-file token (compared ignoring case) is replaced with the caller's one. An
    // empty errorToken leaves the token as found.
    if (token.Find(kErrorFileMark) >= 0 && !errorToken.IsEmpty() && token.CompareNoCase(errorToken) != 0)
      token = errorToken;
    if (!kept.IsEmpty()) kept += " ";
    kept += token;
  }
  CString out = prefix;
  for (INT_PTR i = 0; i < names.GetSize(); ++i) {
    out += " ";
    // Position i reuses the first two characters of switches[i], keeping its -d or -D. Positions
    // past the end of switches get "-D".
    out += i < switches.GetSize() ? switches[i].Left(2) : CString("-D");
    values[i] = QuoteValue(names[i], values[i]);
    out += names[i] + "=" + values[i];
  }
  return out + " " + kept;
}

// A target "named" by a missing section is the install folder and a backslash.
bool FileNamePartEmpty(const CString& path) { return path.IsEmpty() || path.Right(1) == "\\"; }

// Gives false for an empty path or any read error from the platform reader.
bool ReadLines(const CString& path, std::vector<std::string>& lines) {
  return !path.IsEmpty() && platform::ReadTextLines(path.str(), lines) == ERROR_SUCCESS;
}

}  // namespace

// The key is the entry up to its first dot, so "x.jar" and "x.v2.jar" both key on x. The
// comparison ignores case and the first match wins.
int FindJarEntry(const CString& entry, const CStringArray& jars) {
  int dot = entry.Find('.');
  CString key = dot < 0 ? entry : entry.Left(dot);
  for (INT_PTR i = 0; i < jars.GetSize(); ++i)
    if (jars[i].CompareNoCase(key) == 0) return int(i);
  return -1;
}

// Checked byte by byte against ASCII ranges, so any blank, underscore, dot, separator or non-ASCII
// byte is refused. For example "Sales-2" passes, while "Sales_2" and "..\x" fail.
bool IsValidInstanceName(const CString& name) {
  if (name.IsEmpty()) return false;
  for (int i = 0; i < name.GetLength(); ++i) {
    char c = name[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-')) return false;
  }
  return true;
}

// m_strParameterFile was already made absolute in the install folder by ReadSections.
void CJavaAppObject::ReadParameterDefinitions(CStringArray& names, CStringArray& defaults, CStringArray& descriptions) {
  ReadJavaParameterFile(m_strParameterFile, names, defaults, descriptions);
}

void CJavaAppObject::ReadJavaSwitches(CStringArray& switches, CStringArray& names, CStringArray& values,
                                      const CString& path) {
  // All three outputs are cleared first, so an unreadable file leaves them empty rather than
  // stale.
  switches.RemoveAll();
  names.RemoveAll();
  values.RemoveAll();
  std::vector<std::string> lines;
  if (!ReadLines(path, lines)) return;
  bool javaLineSeen = false;
  for (const std::string& l : lines) {
    if (l.empty()) continue;
    CString line(l);
    if (m_nRelease < kLaunchFileRelease) {
      if (line[0] == '*') continue;
      if (StartsWithSwitch(line))
        switches.Add(line);
      else if (line.Left(5) == "!JAVA")
        switches.Add(line.Mid(6));
    } else {
      // Only the first java line not starting with '@' is read. javaLineSeen skips any later java
      // line in the launch file.
      if (line[0] == '@' || javaLineSeen || !IsJavaLine(line)) continue;
      javaLineSeen = true;
      CStringTokenizer tokens(line, " ", TRUE);
      for (CString token = tokens.NextToken(); !token.IsEmpty(); token = tokens.NextToken())
        if (StartsWithSwitch(token) || token.Find(kErrorFileMark) >= 0) switches.Add(token);
    }
  }
  // Every switch except error-file tokens is split at its first '=': "-Dynb.trace.file=a.log"
  // gives ynb.trace.file and a.log, and "-Dflag" gives flag and an empty value. From 180, switches
  // can therefore hold one more entry than names.
  for (CString s : switches) {
    s.Trim();
    if (s.IsEmpty() || s.Find(kErrorFileMark) >= 0) continue;
    CString body = s.Mid(2);
    int eq = body.Find('=');
    names.Add(eq < 0 ? body : body.Left(eq));
    values.Add(eq < 0 ? CString() : body.Mid(eq + 1));
  }
}

// From 180 the last switch is taken as the error-file token, so callers pass switches as
// ReadJavaSwitches left them. Below 180 the old !JAVA block is cut out and a new one is appended
// at the end of the file. From 180 the java and classpath lines are rewritten where they stand.
void CJavaAppObject::WriteJavaSwitches(CStringArray& switches, CStringArray& names, CStringArray& values,
                                       const CStringArray& jarsToAdd, const CStringArray& jarsToRemove) {
  bool launchLayout = m_nRelease >= kLaunchFileRelease;
  CString target = GetSwitchesFile();
  CString errorToken;
  if (launchLayout && !switches.IsEmpty()) {
    errorToken = switches[switches.GetSize() - 1];
    switches.RemoveAt(switches.GetSize() - 1);
  }
  // Resizing pads missing values with empty strings, so values[i] is in range for every name
  // below.
  values.SetSize(names.GetSize());
  std::vector<std::string> lines;
  // Without a usable target nothing is written, but the jar cache is still refreshed.
  if (FileNamePartEmpty(target) || !ReadLines(target, lines)) {
    ReadClasspathJars();
    return;
  }
  CStringArray add, remove;
  add.Copy(jarsToAdd);
  remove.Copy(jarsToRemove);
  std::vector<std::string> out;
  bool inBlock = false;
  for (const std::string& l : lines) {
    CString line(l);
    // Empty lines and '*' comment lines pass through untouched in both layouts.
    if (line.IsEmpty() || line[0] == '*') {
      out.push_back(l);
      continue;
    }
    // Below 180, the line holding "!JAVA" opens a block that is dropped together with each
    // following line containing -D in any case. The first line without it closes the block and is
    // kept.
    if (!launchLayout) {
      if (!inBlock) {
        if (line.Find("!JAVA") >= 0) {
          inBlock = true;
          continue;
        }
        out.push_back(l);
      } else if (CString(line).MakeUpper().Find("-D") >= 0) {
        continue;
      } else {
        inBlock = false;
        out.push_back(l);
      }
    } else if (IsJavaLine(line)) {
      out.push_back(RewriteJavaLine(line, switches, names, values, errorToken).str());
    } else if (IsClasspathLine(line)) {
      out.push_back(MergeClasspath(line, add, remove, false).str());
    } else {
      out.push_back(l);
    }
  }
  if (!launchLayout) {
    for (INT_PTR i = 0; i < names.GetSize(); ++i) {
      values[i] = QuoteValue(names[i], values[i]);
      // The first property carries the "!JAVA " prefix and the others follow on lines of their
      // own, which is the form ReadJavaSwitches reads back. With no names nothing is appended, so
      // the block disappears.
      out.push_back(std::string(i == 0 ? "!JAVA " : "") + "-D" + names[i].str() + "=" + values[i].str());
    }
  }
  platform::RewriteTextFile(target.str(), out);
  // Rereads the file just written, so m_classpathJars matches the merged CLASSPATH line.
  ReadClasspathJars();
}

// Only CLASSPATH lines change, and added jar names are lowercased. Unlike WriteJavaSwitches, it
// does not refresh m_classpathJars.
BOOL CJavaAppObject::AddProductJar(const CStringArray& jarsToAdd, const CStringArray& jarsToRemove) {
  CString target = GetSwitchesFile();
  std::vector<std::string> lines;
  if (FileNamePartEmpty(target) || !ReadLines(target, lines)) return FALSE;
  CStringArray add, remove;
  add.Copy(jarsToAdd);
  remove.Copy(jarsToRemove);
  std::vector<std::string> out;
  for (const std::string& l : lines) {
    CString line(l);
    if (!line.IsEmpty() && line[0] != '*' && IsClasspathLine(line))
      out.push_back(MergeClasspath(line, add, remove, true).str());
    else
      out.push_back(l);
  }
  platform::RewriteTextFile(target.str(), out);
  return FALSE;
}

BOOL CJavaAppObject::ConfigureInstance() {
  CStringArray parmNames, parmDefaults, parmDescriptions, switches, names, values, jarsToAdd, jarsToRemove;
  ReadParameterDefinitions(parmNames, parmDefaults, parmDescriptions);
  ReadJavaSwitches(switches, names, values, GetSwitchesFile());
  CString instance;
  // The instance is what follows the first '_' of the task, so "Java_Sales" gives Sales. A leading
  // '_' left in the rest is dropped.
  CStringTokenizer tokens(m_strTask, "_", TRUE);
  tokens.NextToken();
  instance = tokens.GetRest();
  if (instance.Left(1) == "_") instance = instance.Mid(1);
  CString caption;
  CAppInstanceDialog dialog(caption, instance, parmNames, parmDefaults, parmDescriptions, names, values, jarsToAdd,
                            jarsToRemove, m_nRelease, this, nullptr);
  // Nothing is written on cancel. On OK the jar changes collected by the dialog go into the file,
  // and the host, port and trace file are taken from the edited values.
  if (dialog.DoModal() != IDOK) return FALSE;
  WriteJavaSwitches(switches, names, values, jarsToAdd, jarsToRemove);
  TakeServerSettings(names, values);
  return TRUE;
}

CJavaAppObject* CJavaAppObject::CreateInstanceFromTemplate(const CString& instanceName, int& status) {
  RAS1_ENTRY("CJavaAppObject::CreateInstanceFromTemplate");
  RAS1_ENTER();
  status = kInstanceCreated;
  if (!IsInstance()) {
    status = kInstanceNotTemplate;
    RAS1_EXIT(status);
    return nullptr;
  }
  // Checked before any path is built from it, since the name goes into file names.
  if (!IsValidInstanceName(instanceName)) {
    RAS1_LINE(RAS1_ERROR, "instance name %s refused", instanceName.GetString());
    status = kInstanceCannotCreate;
    RAS1_EXIT(status);
    return nullptr;
  }
  CCurrentDirectoryGuard back;  // the previous folder comes back on every way out
  int slash = m_strTemplatePath.ReverseFind('\\');
  CString folder = slash < 0 ? CString() : m_strTemplatePath.Left(slash);
  CString fileName = slash < 0 ? m_strTemplatePath : m_strTemplatePath.Mid(slash + 1);
  if (!folder.IsEmpty()) SetCurrentDirectoryPath(folder);
  CString templ = m_strTemplatePath;
  int underscore = fileName.Find('_');
  if (underscore >= 0) templ = folder + "\\" + fileName.Left(underscore) + ".ini";
  CString upper = templ;
  upper.MakeUpper();
  int at = upper.Find("APP.INI");
  // The case-insensitive search for "APP.INI" marks where to cut: "C:\x\yxwapp.ini" with Sales
  // gives "C:\x\yxw_Salesapp.ini".
  CString newPath = (at < 0 ? templ : templ.Left(at)) + "_" + instanceName + "app.ini";

  std::vector<std::string> lines;
  // An existing instance file is never overwritten.
  if (platform::FileExists(newPath.str())) status = kInstanceExists;
  else if (!ReadLines(templ, lines)) status = kInstanceTemplateUnreadable;
  if (status != kInstanceCreated) {
    RAS1_EXIT(status);
    return nullptr;
  }
  static const char* const kCompanionSections[] = {"[Java Environment File]", "[Java Switch File]",
                                                   "[Java Runtime File]", "[Launch Application]", "[Java Trace File]"};
  std::vector<std::string> out;
  for (size_t i = 0; i < lines.size(); ++i) {
    CString line(lines[i]);
    if (line.Find("VrxTask=") >= 0) {
      out.push_back(("VrxTask=Java_" + instanceName).str());
      continue;
    }
    // The copy drops the [Java Instance] marker, which ReadSections turns into an instance flag
    // and a non-plain application.
    if (line.Find("[Java Instance]") >= 0) continue;
    out.push_back(lines[i]);
    bool companion = false;
    for (const char* s : kCompanionSections) companion = companion || line.Find(s) >= 0;
    // The single line after a companion section header is its file name. "_<instance>" goes before
    // its last dot, so "yxw.bat" becomes "yxw_Sales.bat".
    if (companion && i + 1 < lines.size()) {
      CString next(lines[++i]);
      int dot = next.ReverseFind('.');
      // A name without an extension takes the instance name at its end.
      out.push_back((dot < 0 ? next + "_" + instanceName : next.Left(dot) + "_" + instanceName + next.Mid(dot)).str());
    }
  }
  if (platform::RewriteTextFile(newPath.str(), out) != ERROR_SUCCESS) {
    status = kInstanceCannotCreate;
    RAS1_EXIT(status);
    return nullptr;
  }
  // Loaded with skipLaunchData TRUE because its copied files do not exist yet. The unique_ptr
  // frees it on every early return.
  auto created = std::make_unique<CJavaAppObject>(newPath, TRUE);
  if (m_nRelease < kLaunchFileRelease) {
    platform::CopyFile(GetJavaEnvironmentFile().str(), created->GetJavaEnvironmentFile().str(), false);
    platform::CopyFile(GetJavaSwitchFile().str(), created->GetJavaSwitchFile().str(), false);
    platform::CopyFile(GetJavaRuntimeFile().str(), created->GetJavaRuntimeFile().str(), false);
  }
  platform::CopyFile(GetLaunchFile().str(), created->GetLaunchFile().str(), false);
  // Now that the files are copied, the .ini is reread, and with it the switches, server settings
  // and class path.
  created->LoadTemplate(FALSE);

  CStringArray switches, names, values, none;
  created->ReadJavaSwitches(switches, names, values, m_nRelease < kLaunchFileRelease
                                                         ? created->GetJavaRuntimeFile()
                                                         : created->GetLaunchFile());
  if (m_nRelease >= kLaunchFileRelease && !switches.IsEmpty()) {
    CString& last = switches[switches.GetSize() - 1];
    int dot = last.Find('.');
    // The error-file token gets the suffix before its first dot, so "vpqerror.log" becomes
    // "vpqerror_Sales.log".
    if (last.Find("vpqerror") >= 0 && dot >= 0) last.Insert(dot, ("_" + instanceName).GetString());
  }
  for (INT_PTR i = 0; i < names.GetSize(); ++i) {
    if (names[i].CompareNoCase("ynb.trace.file") != 0) continue;
    int dot = values[i].Find('.');
    // The trace file gets the same suffix, so instances of one template write separate trace
    // files.
    if (dot >= 0) values[i].Insert(dot, ("_" + instanceName).GetString());
  }
  created->WriteJavaSwitches(switches, names, values, none, none);
  created->TakeServerSettings(names, values);
  // If the user cancels the dialog, the new files are deleted again.
  if (!created->ConfigureInstance()) {
    DeleteInstanceFiles(created.get());
    status = kInstanceCancelled;
    RAS1_EXIT(status);
    return nullptr;
  }
  RAS1_EXIT(status);
  return created.release();
}

BOOL CJavaAppObject::RemoveInstance() {
  BOOL removed = DeleteInstanceFiles(this);
  // The object is destroyed even when a delete failed, so the caller must not use it after this
  // call.
  delete this;
  return removed;
}

BOOL DeleteInstanceFiles(CJavaAppObject* object) {
  object->Unconfigure();
  CString files[] = {object->GetLaunchFile(), object->GetTemplatePath(), object->GetJavaEnvironmentFile(),
                     object->GetJavaSwitchFile(), object->GetJavaRuntimeFile()};
  // Files are deleted in the array's order. A file that is already gone is skipped rather than
  // counted as a failure.
  for (const CString& f : files) {
    // Names that were never given are the install folder and a backslash.
    if (f.IsEmpty() || f.Right(1) == "\\" || !platform::FileExists(f.str())) continue;
    if (platform::DeleteFile(f.str()) != ERROR_SUCCESS) return FALSE;
  }
  return TRUE;
}
