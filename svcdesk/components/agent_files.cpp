// The agent's instances and the small files around it: unconfiguration and removal, the
// hot-standby mark, the application-server agent's XML file, edit-file copies, the template
// title, the stand-alone and override rewrites, the Java sections and switch, prompt files,
// the protocol placeholder, the port list and the per-product defaults.
#include <algorithm>
#include <map>
#include <vector>

#include "framework/file.h"
#include "platform/file.h"
#include "platform/strings.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/instance_list.h"
#include "svcdesk/core/prompts/config_question_dialog.h"
#include "svcdesk/core/prompts/prompts_engine.h"

namespace {

// Work copy of the file being rewritten by CopyEditFilesForInstance. It is a relative name, so it
// lands in the current directory, and it is deleted after every attempt.
constexpr const char* kEditCopyName = "tmpag";
// Work copy used by WriteStandaloneSettings. It is relative to the current directory and deleted
// whether or not the rewrite succeeds.
constexpr const char* kStandaloneCopyName = "stemp.ini";
// Work copy used by FixupProtocolPlaceholder. It goes in the template's own folder rather than the
// current directory.
constexpr const char* kFixupCopyName = "sfixup.ini";
// Output used by RunPromptFiles when a prompt file is both its own input and output. It is copied
// back over the input and deleted afterwards.
constexpr const char* kPromptFileCopyName = "testfile.txt";
// Stays in defaultName only when no ycqdefault line is read. In that case folderQuestion stays
// false, so the value is never searched for or written.
constexpr const char* kNoDefaultFile = "NODEFAULTFILE";
// Replaces every YNW_FAMILIES line found in a [Local Settings] section.
constexpr const char* kProtocolPlaceholderLine = "YNW_FAMILIES=@Protocol@";

// Case-sensitive match anywhere in the line, so "xService=" also counts as a Service= line.
bool Contains(const CString& line, const char* text) { return line.Find(text) >= 0; }
// Only the first character is checked, so a header indented by spaces is not a header unless the
// caller trims first.
bool IsHeader(const CString& line) { return !line.IsEmpty() && line[0] == '['; }

// The database agents' start-up batch files, by product.
const char* DatabaseBatchPrefix(const CString& code) {
  // Any other code gives nullptr, and RemoveInstance counts that as a failed deletion.
  if (code.CompareNoCase("YBH") == 0) return "Oracle_";
  if (code.CompareNoCase("YBM") == 0) return "Sybase_";
  if (code.CompareNoCase("YBJ") == 0) return "MSMSQL_";
  if (code.CompareNoCase("YBK") == 0) return "Informix_";
  return nullptr;
}

// "Service=C:\dir\abc_x.exe" -> "ABC": after the last backslash, upper case, before ".EXE"
// and then before the first "_".
CString ServiceBaseName(const CString& line) {
  // With no '=', Find gives -1, so the whole line is used. A never-found Service= line (empty)
  // gives an empty name.
  CString name = line.Mid(line.Find('=') + 1);
  int slash = name.ReverseFind('\\');
  if (slash >= 0) name = name.Mid(slash + 1);
  name.MakeUpper();
  int exe = name.Find(".EXE");
  if (exe >= 0) name = name.Left(exe);
  int underscore = name.Find('_');
  if (underscore >= 0) name = name.Left(underscore);
  return name;
}

// Covers the five XML special characters, so the result can sit between double quotes in an
// attribute. For example, a"&b becomes a&quot;&amp;b.
CString XmlEscape(const CString& text) {
  CString out;
  for (char c : text.str()) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

// --- unconfiguration and removal -------------------------------------------------------------

void CAgentObject::Unconfigure() {
  // The connection values go first, then the base class undoes the rest of the configuration.
  DeleteConnectionRegistryValues();
  CServiceConfigObject::Unconfigure();
}

void CAgentObject::DeleteConnectionRegistryValues() {
  // Each name in kConnectionValueNames is deleted, whether or not it is set.
  for (const char* name : kConnectionValueNames) DeleteEnvironmentValue(name);
}

// Gathers what the template names, unconfigures, and deletes the files creation made. A failed
// deletion makes the result FALSE without stopping the deletions that follow. The object deletes
// itself, so it must have been allocated with new.
BOOL CAgentObject::RemoveInstance() {
  // Step 1.
  CString serviceLine;
  // Trimmed [EditFiles] entries, other than comments and yrsenv entries. Step 5 deletes only those
  // that carry this instance's name.
  CStringArray editFiles;
  {
    CStdioFile file;
    if (file.Open(m_strTemplatePath, CFile::modeRead)) {
      CString line;
      bool pending = false;
      // When the inner loop stops on a header, pending makes the outer loop examine that line
      // instead of reading past it. This way a Service= line or a second [EditFiles] right after
      // the section is still seen.
      while (pending || file.ReadString(line)) {
        pending = false;
        if (Contains(line, "Service=")) serviceLine = line;
        if (!Contains(line, "[EditFiles]")) continue;
        // Reads until the next header. Blank lines are skipped, and the trimmed line is what gets
        // stored.
        while (file.ReadString(line)) {
          line.Trim();
          if (line.IsEmpty()) continue;
          if (IsHeader(line)) {
            pending = true;
            break;
          }
          // Comment lines and any entry starting with "yrsenv" in any case are left alone.
          if (line[0] == ';' || line.Left(6).CompareNoCase("yrsenv") == 0) continue;
          editFiles.Add(line);
        }
      }
    }
  }
  // Step 2.
  CString folder = GetTemplateFolder();
  // The program copy that creation made. For example, "Service=yoecma_two.exe" with task "two"
  // gives "C:\dir\YOECMA_two.EXE".
  CString executable = folder + "\\" + ServiceBaseName(serviceLine) + "_" + m_strTask + ".EXE";
  // Step 3.
  Unconfigure();
  // Step 4: each deletion on its own.
  BOOL result = TRUE;
  // Each deletion is attempted on its own. A failure only clears result.
  if (platform::DeleteFile(executable.str()) != ERROR_SUCCESS) result = FALSE;
  if (platform::DeleteFile(m_strTemplatePath.str()) != ERROR_SUCCESS) result = FALSE;
  // A database agent's environment file is its product's, shared by every instance.
  if (!m_bDerivedFlag2 && platform::DeleteFile(m_strEnvFilePath.str()) != ERROR_SUCCESS) result = FALSE;
  // A missing site file is not a failure: it is deleted only when it exists.
  if (platform::FileExists(m_strGlobalSiteFilePath.str()) &&
      platform::DeleteFile(m_strGlobalSiteFilePath.str()) != ERROR_SUCCESS)
    result = FALSE;
  // A database agent's own kind of batch file, in the template folder, and its line in the
  // product's instance list.
  if (m_bDerivedFlag2) {
    // The prefix depends on the product, for example YBH and task "inst" give "Oracle_inst.bat".
    // An unknown product counts as a failure without any deletion.
    const char* prefix = DatabaseBatchPrefix(m_strProductCode);
    if (!prefix || platform::DeleteFile((folder + "\\" + prefix + m_strTask + ".bat").str()) != ERROR_SUCCESS)
      result = FALSE;
    // Its outcome does not affect result.
    RemoveFromInstanceList(folder, m_strProductCode, m_strTemplatePath);
  }
  // Step 5.
  {
    // Edit-file names are relative to the template folder. The guard restores the previous current
    // directory when this block ends.
    CCurrentDirectoryGuard back;
    if (!folder.IsEmpty()) SetCurrentDirectoryPath(folder);
    // Only the instance's own copies: a name the instance shares with its template stays.
    CString ownMark = "_" + m_strTask;
    // Both sides are upper-cased, so the match ignores case. For example, "yoe_three.cfg" contains
    // "_THREE" and is deleted, while a shared "yoe.cfg" is kept.
    ownMark.MakeUpper();
    for (INT_PTR i = 0; i < editFiles.GetSize(); ++i) {
      CString upper = editFiles[i];
      upper.MakeUpper();
      // Failures here, and for the universal agent's configuration copy below, do not change
      // result.
      if (upper.Find(ownMark) >= 0) platform::DeleteFile(editFiles[i].str());
    }
    if (m_strProductCode.CompareNoCase(kProductUniversalAgent) == 0)
      platform::DeleteFile(("yuqpcnfg_" + m_strTask).str());
  }
  // Step 6.
  delete this;
  // The object was deleted just above, so only the local result may be used. Callers must not
  // touch the pointer again.
  return result;
}

// --- environment and auxiliary files ----------------------------------------------------------

void CAgentObject::ReadEnvironment() {
  // The hot-standby mark is set when more servers are listed than there are protocols in use.
  // Registry values are read first, and lines in the environment file replace them. Without the
  // file the mark stays FALSE.
  m_bDerivedFlag1 = FALSE;
  CString families = GetRegistryEnvValue("YNW_FAMILIES");
  CString servers = GetRegistryEnvValue("VX_HSVLIST");
  CStdioFile env;
  if (!env.Open(m_strEnvFilePath, CFile::modeRead)) return;
  CString line;
  while (env.ReadString(line)) {
    if (Contains(line, "VX_HSVLIST=")) servers = line.Mid(line.Find('=') + 1);
    else if (Contains(line, "YNW_FAMILIES=")) families = line.Mid(line.Find('=') + 1);
  }
  env.Close();
  // A family counts when its name appears and its "use:n" form does not. For example, "IP
  // PORT:1918 IP.PIPE PORT:1918 SNA use:n" counts IP and IP.PIPE, giving 2.
  int protocols = 0;
  if (Contains(families, "IP ") && !Contains(families, "IP use:n")) ++protocols;
  if (Contains(families, "SNA ") && !Contains(families, "SNA use:n")) ++protocols;
  if (Contains(families, "IP.PIPE ") && !Contains(families, "IP.PIPE use:n")) ++protocols;
  int count = 0;
  // The servers are separated by ';'. Counting ends at the first empty token the tokenizer
  // returns.
  CStringTokenizer tokens(servers, ";", TRUE);
  for (CString t = tokens.NextToken(); !t.IsEmpty(); t = tokens.NextToken()) ++count;
  // For example, two IP.PIPE servers against only IP.PIPE in use gives 2 > 1, so the mark is set.
  // One server gives no mark.
  if (count > protocols) m_bDerivedFlag1 = TRUE;
}

// Copies yja.xml to yja_<agentId>.xml in the folder, replacing the values of AgentID= and
// JVMProfilingPort=. It returns FALSE when either file cannot be opened. Each file is closed when
// its object goes out of scope.
BOOL CAgentObject::WriteJavaAgentXml(const CString& folder, const CString& agentId, const CString& port) {
  CStdioFile in;
  if (!in.Open(folder + "\\yja.xml", CFile::modeRead)) return FALSE;
  CStdioFile out;
  if (!out.Open(folder + "\\yja_" + agentId + ".xml", CFile::modeCreate | CFile::modeWrite)) return FALSE;
  CString line;
  while (in.ReadString(line)) {
    int at = line.Find("AgentID=");
    if (at >= 0) {
      // 8 and 17 are the lengths of "AgentID=" and "JVMProfilingPort=". Everything after the old
      // value on that line is dropped. For example, port 1"/><x a="& is written as
      // "1&quot;/&gt;&lt;x a=&quot;&amp;".
      line = line.Left(at + 8) + "\"" + XmlEscape(agentId) + "\"";
    } else if ((at = line.Find("JVMProfilingPort=")) >= 0) {
      line = line.Left(at + 17) + "\"" + XmlEscape(port) + "\"";
    }
    out.WriteString(line + "\n");
  }
  return TRUE;
}

// Gives an instance its own copy of each edit file and renames the references in the file. Names
// are relative, so the caller must have set the current directory to the template folder. A
// template, or an empty list, leaves everything unchanged.
void CAgentObject::CopyEditFilesForInstance(const CString& file, const CString& instance,
                                            const CStringArray& editFiles) {
  if (!IsInstance() || editFiles.GetSize() == 0) return;
  // The file is copied aside first, then rewritten in place from that copy.
  if (platform::CopyFile(file.str(), kEditCopyName, false) != ERROR_SUCCESS) return;
  {
    CStdioFile in, out;
    if (in.Open(kEditCopyName, CFile::modeRead) && out.Open(file, CFile::modeCreate | CFile::modeWrite)) {
      CString line;
      while (in.ReadString(line)) {
        for (INT_PTR i = 0; i < editFiles.GetSize(); ++i) {
          const CString& e = editFiles[i];
          // Only the first occurrence of a name in a line is renamed. A line whose new name is
          // already present is left as it is.
          if (line.Find(e) < 0) continue;
          // The base stops at the first '_', or else at the first '.'; the extension runs from the
          // first '.'. For example, "cfg_template.ini" with INST1 gives "cfg_INST1.ini", and
          // "README" gives "README_INST1".
          int underscore = e.Find('_'), dot = e.Find('.');
          CString base = underscore >= 0 ? e.Left(underscore) : dot >= 0 ? e.Left(dot) : e;
          CString ext = dot >= 0 ? e.Mid(dot) : CString();
          CString newName = base + "_" + instance + ext;
          if (line.Find(newName) < 0) {
            int at = line.Find(e);
            line = line.Left(at) + newName + line.Mid(at + e.GetLength());
          }
          // The edit file is copied only when the new name does not exist yet, so an existing
          // instance copy is never replaced.
          if (!platform::FileExists(newName.str())) platform::CopyFile(e.str(), newName.str(), true);
        }
        out.WriteString(line + "\n");
      }
    }
  }
  // Deleted even when either open failed.
  platform::DeleteFile(kEditCopyName);
}

// Returns MaxTemplateNameSize from the first [Template] section, or kDefaultMaxInstanceName when
// the file or the entry is missing. TemplateSystemTitle is put in title, which is left untouched
// when absent.
int CAgentObject::GetTemplateTitle(CString& title) {
  CStdioFile file;
  if (!file.Open(m_strTemplatePath, CFile::modeRead)) return kDefaultMaxInstanceName;
  int result = kDefaultMaxInstanceName;
  CString line;
  while (file.ReadString(line)) {
    // The whole line must equal the header, ignoring case, so an indented header is not found.
    if (line.CompareNoCase("[Template]") != 0) continue;
    while (file.ReadString(line) && !IsHeader(line)) {
      if (Contains(line, "MaxTemplateNameSize=")) result = int(LeadingNumber(line.Mid(line.Find('=') + 1)));
      else if (Contains(line, "TemplateSystemTitle=")) title = line.Mid(line.Find('=') + 1);
    }
    // Only the first [Template] section is read.
    break;
  }
  return result;
}

// Rewrites the file through stemp.ini. Every line is trimmed and [NoC] lines are dropped. New
// YNW_FAMILIES and VXAGF_STANDALONE entries are written at the top of [Local Settings], replacing
// the old ones. Returns TRUE once both files are open.
BOOL CAgentObject::WriteStandaloneSettings(const CString& file, const CConnectionSettings& settings) {
  if (platform::CopyFile(file.str(), kStandaloneCopyName, false) != ERROR_SUCCESS) return FALSE;
  BOOL ok = FALSE;
  {
    CStdioFile in, out;
    if (in.Open(kStandaloneCopyName, CFile::modeRead) && out.Open(file, CFile::modeCreate | CFile::modeWrite)) {
      ok = TRUE;
      // The agent runs stand-alone when it is not to be configured or the program is not in server
      // mode.
      const BOOL standalone = m_bNoConfigure || !g_bServerMode;
      // Y is written only into the first [Local Settings] section. N is written into every one.
      bool standaloneWritten = false;
      CString line;
      bool pending = false;
      while (pending || in.ReadString(line)) {
        pending = false;
        line.Trim();
        // Every [NoC] line is removed, and one [NoC] is appended at the end only when
        // m_bNoConfigure is set.
        if (line.CompareNoCase("[NoC]") == 0) continue;
        out.WriteString(line + "\n");
        if (line.CompareNoCase("[Local Settings]") != 0) continue;
        // For example, web entry "HTTP:1920" and port 1918 give "YNW_FAMILIES=HTTP:1920 IP
        // PORT:1918 SNA use:n IP.PIPE use:n".
        if (!m_strWebEntry.IsEmpty())
          out.WriteString("YNW_FAMILIES=" + m_strWebEntry + " IP PORT:" + settings.GetField(CConnectionSettings::TcpipPort) +
                          " SNA use:n IP.PIPE use:n\n");
        if (standalone && !standaloneWritten) {
          out.WriteString("VXAGF_STANDALONE=Y\n");
          standaloneWritten = true;
        } else if (!standalone) {
          out.WriteString("VXAGF_STANDALONE=N\n");
        }
        // The section's remaining lines are copied untrimmed until the next header, which pending
        // hands back to the outer loop.
        while (in.ReadString(line)) {
          if (IsHeader(line)) {
            pending = true;
            break;
          }
          // Old stand-alone and port entries are always dropped. The old YNW_FAMILIES is dropped
          // only when a new one was written above.
          if (Contains(line, "VXAGF_STANDALONE=") || Contains(line, "YNW_PORTS=") ||
              (!m_strWebEntry.IsEmpty() && Contains(line, "YNW_FAMILIES=")))
            continue;
          out.WriteString(line + "\n");
        }
      }
      // The marker goes at the end of the file, after every section.
      if (m_bNoConfigure) out.WriteString("[NoC]\n");
    }
  }
  platform::DeleteFile(kStandaloneCopyName);
  return ok;
}

// Copies the template to output, leaving out every [Override Local Settings] section and its
// header. The collected entries are then appended as a final [Local Settings] section. Lines are
// trimmed, and override lines without '=' are lost.
BOOL CAgentObject::MoveOverridesToLocalSettings(const CString& output) {
  CStdioFile in, out;
  if (!in.Open(m_strTemplatePath, CFile::modeRead)) return FALSE;
  if (!out.Open(output, CFile::modeCreate | CFile::modeWrite)) return FALSE;
  std::map<CString, CString> overrides;
  bool inOverrides = false;
  CString line;
  while (in.ReadString(line)) {
    line.Trim();
    // The flag changes only on header lines, so it covers each header's section up to the next
    // header.
    if (IsHeader(line)) inOverrides = line.CompareNoCase("[Override Local Settings]") == 0;
    if (inOverrides) {
      int eq = line.Find('=');
      // A later duplicate name replaces an earlier one across all override sections. For example,
      // A=1, B=2, then A=3 give A=3.
      if (eq >= 0) overrides[line.Left(eq)] = line.Mid(eq + 1);
      continue;
    }
    out.WriteString(line + "\n");
  }
  out.WriteString("[Local Settings]\n");
  // The map writes entries sorted by name, not in file order. An empty [Local Settings] header is
  // written even when no overrides exist.
  for (const auto& [name, value] : overrides) out.WriteString(name + "=" + value + "\n");
  return TRUE;
}

// Rewinds the open template and takes the line after [Java Switch File] and the line after [Java
// Runtime File]; the last occurrence wins. m_bUsesJava is only ever set here, never cleared.
// Always returns TRUE.
BOOL CAgentObject::ReadJavaFileSections(CStdioFile& file) {
  file.SeekToBegin();
  CString line;
  while (file.ReadString(line)) {
    if (Contains(line, "[Java Switch File]") && file.ReadString(line)) {
      m_strDerived[1] = line;
      m_bUsesJava = TRUE;
    } else if (Contains(line, "[Java Runtime File]") && file.ReadString(line)) {
      m_strDerived[2] = line;
      m_bUsesJava = TRUE;
    }
  }
  if (m_bUsesJava) {
    CString folder = GetTemplateFolder();
    // Only each file's name is kept, moved into the template folder. For example, "C:\x\sw.txt"
    // becomes "C:\dir\sw.txt".
    for (int i : {1, 2}) m_strDerived[i] = folder + "\\" + m_strDerived[i].Mid(m_strDerived[i].ReverseFind('\\') + 1);
  }
  return TRUE;
}

void CAgentObject::RunJavaSwitch() {
  CPromptsEngine engine;
  // Uses the switch file in m_strDerived[1] as ReadJavaFileSections left it, passed quoted after
  // -f.
  engine.RunToFile("ycqswjava.exe -f\"" + m_strDerived[1] + "\"", TRUE, 1, 8, CString());
}

// Returns the text after the last '=' of the first line containing key anywhere, or an empty
// string when the file or key is missing. For example, "VXAGF_HIST_DIR=x=C:\hist" gives "C:\hist".
CString CAgentObject::GetEnvFileValue(const CString& key) {
  CStdioFile env;
  if (!env.Open(m_strEnvFilePath, CFile::modeRead)) return CString();
  CString line;
  while (env.ReadString(line))
    if (line.Find(key) >= 0) return line.Mid(line.ReverseFind('=') + 1);
  return CString();
}

// Rewrites a prompt file named in the template, asking each question in a dialog and writing the
// answer after the question's marker lines. Cancelling any dialog returns FALSE and deletes the
// output. When input and output are one file, that file stays unchanged.
BOOL CAgentObject::RunPromptFiles() {
  // Step 1: the last "input output" line of the [Ycqprompt Info] sections.
  CString inputName, outputName;
  {
    // The last "input output" pair in any [Ycqprompt Info] section wins. Comments, blank lines and
    // lines without a space are skipped.
    CStdioFile file;
    if (file.Open(m_strTemplatePath, CFile::modeRead)) {
      CString line;
      bool inSection = false;
      while (file.ReadString(line)) {
        line.Trim();
        if (IsHeader(line)) {
          inSection = line.CompareNoCase("[Ycqprompt Info]") == 0;
          continue;
        }
        if (!inSection || line.IsEmpty() || line[0] == ';') continue;
        int blank = line.Find(' ');
        if (blank < 0) continue;
        inputName = line.Left(blank);
        outputName = line.Mid(blank + 1);
      }
    }
  }
  inputName.Trim();
  outputName.Trim();
  // Both names are relative to the current directory.
  const bool sameFile = inputName == outputName;
  // Writing to testfile.txt instead of the file being read allows an in-place rewrite. Step 4
  // copies the result back.
  if (sameFile) outputName = kPromptFileCopyName;
  // Step 2.
  CStdioFile in, out;
  // A missing or unreadable input returns FALSE before any output file exists.
  if (inputName.IsEmpty() || !in.Open(inputName, CFile::modeRead)) return FALSE;
  if (!out.Open(outputName, CFile::modeCreate | CFile::modeWrite)) return FALSE;
  // A lambda so every early return closes both files and removes the partial output.
  auto abandon = [&] {
    in.Close();
    out.Close();
    platform::DeleteFile(outputName.str());
    return FALSE;
  };
  // Step 3.
  CString line;
  bool pending = false;
  // pending hands a non-matching value line back to the loop, to be copied, or even taken as the
  // next question, without being read again.
  while (pending || in.ReadString(line)) {
    pending = false;
    out.WriteString(line + "\n");
    if (!Contains(line, "ycqprompt")) continue;
    // The question is the text after the first ':' of the ycqprompt line.
    CString question = line.Mid(line.Find(':') + 1);
    CString prefix, suffix, defaultName = kNoDefaultFile;
    bool sawPrefix = false, sawSuffix = false, folderQuestion = false;
    CString value;
    // The two lines after a question are always copied and consumed, as the prefix and suffix
    // slots, whether or not they carry those markers.
    bool haveValue = in.ReadString(value);
    if (haveValue) {
      out.WriteString(value + "\n");
      if (Contains(value, "ycqprefix")) {
        prefix = value.Mid(value.Find(':') + 1);
        sawPrefix = true;
      }
      haveValue = in.ReadString(value);
    }
    if (haveValue) {
      out.WriteString(value + "\n");
      if (Contains(value, "ycqsuffix")) {
        suffix = value.Mid(value.Find(':') + 1);
        sawSuffix = true;
      }
      haveValue = in.ReadString(value);
    }
    // Only a ycqdefault line is consumed in this third slot. Anything else is left in value as the
    // candidate value line.
    if (haveValue && Contains(value, "ycqdefault")) {
      out.WriteString(value + "\n");
      defaultName = value.Mid(value.Find(':') + 1);
      folderQuestion = true;
      haveValue = in.ReadString(value);
    }
    CString proposed;
    if (haveValue) {
      // A matching value line is not copied: the answer written below takes its place.
      bool matches = (!sawPrefix || value.Find(prefix) >= 0) && (!sawSuffix || value.Find(suffix) >= 0);
      if (matches) {
        if (sawPrefix) {
          // The +1 skips the blank after the prefix, and the suffix drops its own length plus one.
          // For example, "LOG= 'C:\old\agent.log' ;" with prefix "LOG=" and suffix ";" gives
          // "'C:\old\agent.log'".
          proposed = value.Mid(prefix.GetLength() + 1);
          if (sawSuffix) proposed = proposed.Left(std::max(0, proposed.GetLength() - (suffix.GetLength() + 1)));
        }
      } else {
        // A line that does not match, for example "other line" after a PORT question, gets an
        // empty proposal and is copied afterwards.
        line = value;
        pending = true;  // copied as an ordinary line
      }
    }
    // Single quotes around the proposal are removed.
    if (proposed.GetLength() >= 2 && proposed[0] == '\'' && proposed[proposed.GetLength() - 1] == '\'')
      proposed = proposed.Mid(1, proposed.GetLength() - 2);
    // For a folder question, the default file name is cut off. For example, "C:\old\agent.log"
    // with default agent.log proposes "C:\old".
    if (folderQuestion && proposed.Find(defaultName) >= 0 && proposed.Find('\\') >= 0)
      proposed = proposed.Left(proposed.ReverseFind('\\'));
    CConfigQuestionDialog dlg(question, proposed, m_strDescription, folderQuestion, AfxGetMainWnd());
    // A quote in the answer would end the quoted value of the file early.
    INT_PTR rc;
    // The dialog is shown again after every refused answer until the answer has no quote or the
    // user cancels.
    while ((rc = dlg.DoModal()) == IDOK && dlg.m_strAnswer.Find('\'') >= 0)
      AfxMessageBox("The answer cannot contain a single quote (').", MB_OK | MB_ICONEXCLAMATION);
    // When the file is rewritten in place, only testfile.txt is lost, so the input stays
    // untouched.
    if (rc != IDOK) return abandon();
    CString answer = dlg.m_strAnswer;
    // An empty answer writes no line.
    if (answer.IsEmpty()) continue;
    // For example, answer "C:\new" with prefix "LOG=" and suffix ";" becomes "LOG=
    // 'C:\new\agent.log' ;".
    if (folderQuestion) answer += "\\" + defaultName;
    answer = "'" + answer + "'";
    if (!prefix.IsEmpty()) answer = prefix + " " + answer;
    if (!suffix.IsEmpty()) answer += " " + suffix;
    out.WriteString(answer + "\n");
  }
  in.Close();
  out.Close();
  // Step 4.
  if (sameFile) {
    // The rewritten text replaces the input, and the work copy is deleted.
    platform::CopyFile(kPromptFileCopyName, inputName.str(), false);
    platform::DeleteFile(kPromptFileCopyName);
  }
  return TRUE;
}

// TRUE when the first YNW_FAMILIES line in a [Local Settings] section holds anything other than
// @Protocol@ (ignoring case). FALSE when the file is unreadable or no such line exists.
BOOL CAgentObject::NeedsProtocolFixup(const CString& templatePath) {
  CStdioFile file;
  if (!file.Open(templatePath, CFile::modeRead)) return FALSE;
  CString line;
  bool inLocal = false;
  while (file.ReadString(line)) {
    CString trimmed = line;
    trimmed.Trim();
    if (IsHeader(trimmed)) {
      inLocal = trimmed.CompareNoCase("[Local Settings]") == 0;
      continue;
    }
    // Headers are recognised after trimming, but the entry is searched in the untrimmed line, and
    // its value starts after the first '='.
    if (inLocal && Contains(line, "YNW_FAMILIES=")) {
      CString value = line.Mid(line.Find('=') + 1);
      return value.CompareNoCase("@Protocol@") != 0;
    }
  }
  return FALSE;
}

// Replaces every YNW_FAMILIES line in [Local Settings] with the placeholder, rewriting the
// template through a copy. All lines come out trimmed. Returns TRUE once both files are open.
BOOL CAgentObject::FixupProtocolPlaceholder(const CString& templatePath) {
  // The work copy lies beside the template: a load runs in any current folder, and two
  // programs loading from one folder must not share a copy.
  int slash = templatePath.ReverseFind('\\');
  // For example, "C:\dir\a.ini" uses "C:\dir\sfixup.ini". A bare file name uses the current
  // directory.
  const CString copy = slash < 0 ? CString(kFixupCopyName) : templatePath.Left(slash + 1) + kFixupCopyName;
  if (platform::CopyFile(templatePath.str(), copy.str(), false) != ERROR_SUCCESS) return FALSE;
  BOOL ok = FALSE;
  {
    CStdioFile in, out;
    if (in.Open(copy, CFile::modeRead) && out.Open(templatePath, CFile::modeCreate | CFile::modeWrite)) {
      ok = TRUE;
      bool inLocal = false;
      CString line;
      while (in.ReadString(line)) {
        line.Trim();
        // Only a [Local Settings] header turns the replacement on. Any other header turns it off.
        if (IsHeader(line)) inLocal = line.CompareNoCase("[Local Settings]") == 0;
        else if (inLocal && Contains(line, "YNW_FAMILIES=")) line = kProtocolPlaceholderLine;
        out.WriteString(line + "\n");
      }
    }
  }
  // Deleted whatever the outcome of the rewrite.
  platform::DeleteFile(copy.str());
  return ok;
}

// Turns a blank-separated port list into entries, each with a leading blank. For example, "1918
// 2000-2010 3000" gives " PORT:1918 POOL:2000-2010 POOL:3000".
CString CAgentObject::BuildPortList(const CString& ports) {
  CString list;
  CStringTokenizer tokens(ports, " ", TRUE);
  bool first = true;
  for (CString t = tokens.NextToken(); !t.IsEmpty(); t = tokens.NextToken()) {
    t.Trim();
    if (t.IsEmpty()) continue;
    // Only a first token that is not a range becomes PORT. A leading range makes every entry a
    // POOL.
    list += (first && t.Find('-') < 0) ? " PORT:" + t : " POOL:" + t;
    first = false;
  }
  return list;
}
