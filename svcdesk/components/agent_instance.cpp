// A new agent instance from the product's template: its template, environment file,
// program copy and (for some products) configuration copies.
#include "framework/file.h"
#include "platform/file.h"
#include "svcdesk/components/agent_object.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/instance_list.h"

namespace {

// Appended to the instance's VXAGF_HIST_DIR line. The @VrxProd@ and @VrxTask@ placeholders are
// written as they stand.
constexpr const char* kHistorySuffix = "\\History\\@VrxProd@\\@VrxTask@";

bool Contains(const CString& line, const char* text) { return line.Find(text) >= 0; }

}  // namespace

// Accepts only ASCII letters, digits and '-', plus '_' when allowUnderscore is set. An empty name
// is refused.
BOOL CAgentObject::IsUsableInstanceName(const CString& name, BOOL allowUnderscore) {
  if (name.IsEmpty()) return FALSE;
  for (char c : name.str()) {
    bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
              (allowUnderscore && c == '_');
    if (!ok) return FALSE;
  }
  return TRUE;
}

// Builds the instance's files from the product template, whether called on the template or on an
// instance. Returns a new object the caller owns, or nullptr with no new template written when a
// check or an open fails.
CAgentObject* CAgentObject::CreateInstanceFromTemplate(const CString& instance, const CString& profilingPort) {
  // Step 1. The name becomes file and registry names: nothing else may pass ("_" is the
  // callers' to refuse where they want).
  if (!m_bIsTemplate && !IsInstance()) return nullptr;
  // '_' is accepted here, so names such as "sub_1" pass. Spaces, dots, slashes, quotes and
  // semicolons are refused.
  if (!IsUsableInstanceName(instance, TRUE)) return nullptr;
  // Step 2.
  CString folder = GetTemplateFolder();
  // The template's file name. A '_' in it marks an instance file, whose product template is the
  // part before that '_'.
  CString name = m_strTemplatePath.Mid(m_strTemplatePath.ReverseFind('\\') + 1);
  // Restores the current directory on every return, including failures. Relative names below
  // resolve in the template folder.
  CCurrentDirectoryGuard back;
  if (!folder.IsEmpty()) SetCurrentDirectoryPath(folder);
  // Steps 3-4.
  CString base = name.Find('_') >= 0 ? folder + "\\" + name.Left(name.Find('_')) + ".ini" : m_strTemplatePath;
  // ".INI" is searched in upper case so any case matches. For example, base "C:\dir\yoe.ini" and
  // instance "two" give "C:\dir\yoe_two.ini".
  CString upperBase = base;
  upperBase.MakeUpper();
  int ini = upperBase.Find(".INI");
  CString newTemplate = (ini >= 0 ? base.Left(ini) : base) + "_" + instance + ".ini";
  // An existing instance of that name is never overwritten.
  if (platform::FileExists(newTemplate.str())) return nullptr;
  // Step 5.
  CStdioFile in;
  // An unreadable base returns before the new template is created.
  if (!in.Open(base, CFile::modeRead)) return nullptr;
  CStdioFile out;
  if (!out.Open(newTemplate, CFile::modeCreate | CFile::modeWrite)) return nullptr;
  // Step 6.
  CString programName, instanceProgramName;
  CStringArray editFiles;
  CString line;
  bool pending = false;
  // pending carries the header that ends [EditFiles] back to this loop without reading it again.
  while (pending || in.ReadString(line)) {
    pending = false;
    // Any line containing VrxTask= is replaced with the new task name.
    if (Contains(line, "VrxTask=")) {
      out.WriteString("VrxTask=" + instance + "\n");
    } else if (line.CompareNoCase("[Template]") == 0 || Contains(line, "MaxTemplateNameSize=")) {
      continue;
    } else if (Contains(line, "Service=")) {
      // Step 7: the instance's own program.
      CString upper = line;
      upper.MakeUpper();
      int exe = upper.Find(".EXE");
      // A path with a '@' placeholder is kept as written. Otherwise an '_' before ".EXE" replaces
      // the old instance ("yoecma_one.exe" becomes "yoecma_two.exe"), or one is inserted
      // ("yoecma.exe" becomes "yoecma_two.exe").
      if (line.Find('@') < 0 && exe >= 0) {
        int underscore = line.Find('_');
        if (underscore >= 0 && underscore < exe)
          line = line.Left(underscore + 1) + instance + line.Mid(exe);
        else
          line = line.Left(exe) + "_" + instance + line.Mid(exe);
      }
      // Derived from the rewritten line. For example, "Service=yoecma_two.exe" gives "YOECMA" once
      // the folder, ".EXE" and the instance part are removed.
      CString program = line.Mid(line.Find('=') + 1);
      int slash = program.ReverseFind('\\');
      if (slash >= 0) program = program.Mid(slash);
      program.MakeUpper();
      int at = program.Find(".EXE");
      if (at >= 0) program = program.Left(at);
      at = program.Find('_');
      if (at >= 0) program = program.Left(at);
      // Mid(slash) kept the backslash, so it is removed here.
      if (!program.IsEmpty() && program[0] == '\\') program = program.Mid(1);
      // The product's program and the instance's copy of it, which step 12 makes, for example
      // "YOECMA.EXE" and "YOECMA_two.EXE".
      programName = program + ".EXE";
      instanceProgramName = program + "_" + instance + ".EXE";
      out.WriteString(line + "\n");
    } else if (Contains(line, "[REG:YRS_ENVPATH]")) {
      // Step 8: the instance's entry of the environment-path key.
      out.WriteString(line + "\n");
      // Depends on a Service= line earlier in the file. Otherwise programName is still empty and
      // the value name is just "_" plus the instance.
      CString valueName = programName;
      int dot = valueName.Find('.');
      if (dot >= 0) valueName = valueName.Left(dot);
      int underscore = valueName.Find('_');
      if (underscore >= 0) valueName = valueName.Left(underscore);
      valueName += "_" + instance;
      // Lines without '=' are copied until the first name=value line, and only that line is
      // rewritten. The rest of the section goes through the outer loop.
      while (in.ReadString(line)) {
        int eq = line.Find('=');
        if (eq < 0) {
          out.WriteString(line + "\n");
          continue;
        }
        // For example, "YOECMA=C:\dir\YOEENV" becomes "YOECMA_two=C:\dir\YOEENV_two".
        out.WriteString(valueName + "=" + line.Mid(eq + 1) + "_" + instance + "\n");
        break;
      }
    } else if (Contains(line, "[EditFiles]")) {
      out.WriteString(line + "\n");
      // Entries are written trimmed, so " yrsenv.cfg " becomes "yrsenv.cfg".
      while (in.ReadString(line)) {
        line.Trim();
        if (!line.IsEmpty() && line[0] == '[') {
          pending = true;
          break;
        }
        out.WriteString(line + "\n");
        // Comments, blank lines and yrsenv entries are copied but not renamed or copied per
        // instance.
        if (!line.IsEmpty() && line[0] != ';' && line.Left(6).CompareNoCase("yrsenv") != 0) editFiles.Add(line);
      }
    } else if (m_strProductCode.CompareNoCase(kProductUnixLogAgent) == 0 && Contains(line, "StartUpParms=")) {
      out.WriteString("StartUpParms=" + instance + "\n");
    } else if (Contains(line, "VXAGF_HIST_DIR")) {
      out.WriteString(line + kHistorySuffix + "\n");
    } else {
      out.WriteString(line + "\n");
    }
  }
  // Step 9.
  in.Close();
  out.Close();
  // This does nothing when called on a template, so an instance made from a template shares its
  // edit files. One made from an instance gets renamed copies.
  CopyEditFilesForInstance(newTemplate, instance, editFiles);
  // Step 10.
  auto* created = new CAgentObject(newTemplate);
  // Step 11: the environment file, with the instance's own trace log.
  if (created->m_strEnvFilePath.CompareNoCase(m_strEnvFilePath) != 0) {
    // The new environment file is a copy of this object's own. Each YRS_RAS1 line with a '>' gets
    // a log of the instance's own, in the same folder as before.
    CStdioFile src, dst;
    if (src.Open(m_strEnvFilePath, CFile::modeRead) && dst.Open(created->m_strEnvFilePath, CFile::modeCreate | CFile::modeWrite)) {
      while (src.ReadString(line)) {
        int gt = line.Find('>');
        // For example, ">C:\dir\logs\YOERAS1.LOG" with product YOE and instance "two" becomes
        // ">C:\dir\logs\YOERAS1_two.log".
        if (Contains(line, "YRS_RAS1=") && gt >= 0) {
          CString after = line.Mid(gt + 1);
          int slash = after.ReverseFind('\\');
          line = line.Left(gt + 1) + (slash >= 0 ? after.Left(slash + 1) : after) + m_strProductCode + "RAS1_" + instance +
                 ".log";
        }
        dst.WriteString(line + "\n");
      }
    }
  }
  // Step 12.
  if (!programName.IsEmpty()) platform::CopyFile(programName.str(), instanceProgramName.str(), false);
  // Steps 13-15.
  long long release = LeadingNumber(created->GetReleaseLevel().Mid(1));
  // The universal agent's configuration in the work folder is copied under the instance's name.
  if (created->GetProductCode().CompareNoCase(kProductUniversalAgent) == 0) {
    CString config = folder + "\\work\\yuqpcnfg";
    platform::CopyFile(config.str(), (config + "_" + instance).str(), false);
  }
  // The XML file is written only at the one release given by kAppServerXmlRelease. A failure does
  // not stop creation.
  if (created->GetProductCode().CompareNoCase(kProductAppServerAgent) == 0 && release == kAppServerXmlRelease)
    WriteJavaAgentXml(folder, instance, profilingPort);
  // A database agent's instance is listed only when its product's instance list names it.
  if (created->IsDatabaseAgentProduct()) AddToInstanceList(folder, created->GetProductCode(), newTemplate);
  // The caller owns the new object. RemoveInstance deletes it, or the caller must.
  return created;  // step 16: the guard restores the folder
}
