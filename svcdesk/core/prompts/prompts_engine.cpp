/*
 * Runs the configuration steps a product template carries, reading it line by line through a
 * TemplatePass. RunPrompts and RunPrePrompts open the template and the two output files, point
 * m_out at them for the length of the pass, then hand control to RunPass. RunPass copies the lines
 * outside executed sections to temp.ini. For each recognised section header it calls a step
 * method, which consumes lines up to the next header and returns control with that header still
 * current. Reply answers go as NAME=value lines to YCQ.INI and, outside batch mode, to the
 * registry; clearing pass.proceed at any step stops the whole pass.
 */
#include "svcdesk/core/prompts/prompts_engine.h"

#include <cstring>

#include "platform/library.h"
#include "platform/odbc_installer.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "platform/system.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/current_dir.h"
#include "svcdesk/core/prompts/config_prompt_dialog.h"
#include "svcdesk/core/prompts/internal/template_steps.h"
#include "svcdesk/core/service_config_object.h"

using prompts_internal::PromptLine;
using prompts_internal::SplitPromptLine;
using prompts_internal::TemplatePass;

namespace {

// Default texts for the message ids, registered under "svcdesk". IDS_UPDATE_FILE_FIRST takes the
// file and then the description, IDS_NOT_CONFIGURED the description, and IDS_EDIT_COMPLETE the
// file.
const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_NOT_CONFIGURED, "%s will not be configured."},
     {IDS_UPDATE_FILE_FIRST, "Do you want to update the file %s prior to configuration\n of %s.\n"},
     {IDS_WAIT_FOR_EDITOR, "Configuration will wait for you to close the Notepad edit session before continuing."},
     {IDS_EDIT_COMPLETE,
      "The %s edit session is complete.  Press Yes to configure the agent.  Press No to skip configuration of the "
      "agent."}});

// Loaded afresh for each ODBC line of [LaunchPrograms] and freed when that line is done.
constexpr const char* kOdbcInstaller = "odbccp32.dll";
constexpr const char* kOdbcManager = "SQLManageDataSources";
// The value a reply line must carry after '='; compared without regard to case.
constexpr const char* kReplyMarker = "@REPLY@";
// Remembered answers are read into a buffer of this size; longer ones are not used.
constexpr DWORD kAnswerBufferSize = 260;

// Only trailing blanks are trimmed and case is ignored, so "[prompts]  " is a header but "
// [Prompts]" is not.
bool IsHeader(const CString& line, const char* header) {
  CString h(line);
  h.TrimRight();
  return h.CompareNoCase(header) == 0;
}

}  // namespace

// temp.ini and YCQ.INI of the running pass.
struct CPromptsEngine::Outputs {
  // temp.ini, the template copy without its executed sections.
  platform::File workCopy;
  // YCQ.INI, opened for append so lines already in it (such as an [InstallInfo] section) stay
  // ahead of the new variables.
  platform::File variables;

  // Returns the first code that is not ERROR_SUCCESS; when YCQ.INI cannot be opened, temp.ini has
  // already been created.
  DWORD Open() {
    // temp.ini is made anew: whatever stood under the name, a link included, goes first, and
    // the new file is created exclusively so nothing is written through another name.
    DWORD rc = platform::DeleteFile(kWorkCopyName);
    // ERROR_FILE_NOT_FOUND is the usual case of no earlier temp.ini; any other failure stops
    // before anything is created.
    if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND) return rc;
    if ((rc = workCopy.Open(kWorkCopyName, platform::File::kWrite, platform::CREATE_NEW, platform::File::kText)))
      return rc;
    return variables.OpenAppend(kVariableFileName, platform::File::kText);
  }

  // A failed write clears proceed, so RunPass stops at its next check. It also sets fileError,
  // which RunPrompts turns into FALSE and RunPrePrompts ignores.
  static void Write(platform::File& f, const CString& line, TemplatePass& pass) {
    if (f.WriteLine(line.str()) != ERROR_SUCCESS) {
      pass.fileError = true;
      pass.proceed = FALSE;
    }
  }
};

// Batch mode is read once here, so an engine keeps the mode it was built in.
CPromptsEngine::CPromptsEngine() : m_bBatchMode(IsBatchMode()) {}
CPromptsEngine::~CPromptsEngine() = default;

// The trailing blanks are cut so the description reads cleanly inside the message texts and the
// dialog caption.
void CPromptsEngine::Store(const CString& productCode, const CString& templatePath, const CString& description) {
  m_strDescription = description;
  m_strDescription.TrimRight();
  m_strTemplatePath = templatePath;
  m_strProductCode = productCode;
}

// Every message is task modal and carries the description; id 0 marks texts built in this file
// rather than loaded by id.
int CPromptsEngine::Ask(UINT id, const CString& text, UINT type) {
  return prompts_internal::Message(id, text, m_strDescription, type | MB_TASKMODAL, prompts_internal::MainWindow());
}

// Works in the current directory, which the caller must set. m_out points at the local Outputs
// only while RunPass runs and is cleared before returning.
BOOL CPromptsEngine::RunPrompts(CString productCode, CString templatePath, CString description, CString,
                                BOOL automaticStart) {
  Store(productCode, templatePath, description);
  TemplatePass pass;
  if (pass.Open(templatePath) != ERROR_SUCCESS) return FALSE;
  Outputs out;
  if (out.Open() != ERROR_SUCCESS) return FALSE;
  m_out = &out;
  BOOL result = RunPass(pass, nullptr, true, automaticStart);
  m_out = nullptr;
  // TRUE only when no step cleared proceed and every write succeeded.
  return result && !pass.fileError;
}

BOOL CPromptsEngine::RunPrePrompts(CString productCode, CString templatePath, CString description) {
  Store(productCode, templatePath, description);
  CCurrentDirectoryGuard back;
  int slash = templatePath.ReverseFind('\\');
  // A slash at index 0, as in "\x.ini", means the root folder; a path with no slash keeps the
  // current directory. If the folder cannot be entered, the pre-pass is skipped with TRUE.
  if (slash >= 0 && !SetCurrentDirectoryPath(slash == 0 ? CString("\\") : templatePath.Left(slash))) return TRUE;
  // File errors end the pre-pass silently; the configuration goes on.
  TemplatePass pass;
  if (pass.Open(templatePath) != ERROR_SUCCESS) return TRUE;
  Outputs out;
  if (out.Open() != ERROR_SUCCESS) return TRUE;
  m_out = &out;
  // Only [PrePrompts] is executed. All other headers, [Prompts] included, are copied like data,
  // and "Start=" lines are left as they stand.
  BOOL result = RunPass(pass, "[PrePrompts]", false, FALSE);
  m_out = nullptr;
  return pass.fileError ? TRUE : result;
}

// Each loop turn handles one current line. After a step, the line it stopped on (a header, or for
// [EditFiles] a ';' line) is handled again by this loop. A step returning FALSE means the template
// ended, which also ends the loop.
BOOL CPromptsEngine::RunPass(TemplatePass& pass, const char* executedSection, bool rewriteStart, BOOL automaticStart) {
  bool more = pass.Next();
  while (more && pass.proceed) {
    BOOL (CPromptsEngine::*step)(TemplatePass&) = nullptr;
    if (executedSection) {
      if (IsHeader(pass.line, executedSection)) step = &CPromptsEngine::InterpretPromptLine;
    } else if (IsHeader(pass.line, "[Prompts]")) {
      step = &CPromptsEngine::InterpretPromptLine;
    } else if (IsHeader(pass.line, "[EditFiles]")) {
      step = &CPromptsEngine::RunEditFiles;
    } else if (IsHeader(pass.line, "[LaunchPrograms]")) {
      step = &CPromptsEngine::RunLaunchPrograms;
    }
    if (step) {
      // The step leaves the line that ended its section for this loop.
      more = pass.Next() && (this->*step)(pass);
      continue;
    }
    // Left(6) compares with case, so "Start=Demand" becomes "Start=Auto" when automaticStart is
    // set, while "start=Demand" is copied unchanged.
    if (rewriteStart && pass.line.Left(6) == "Start=")
      Outputs::Write(m_out->workCopy, automaticStart ? "Start=Auto" : "Start=Demand", pass);
    else
      Outputs::Write(m_out->workCopy, pass.line, pass);
    more = pass.Next();
  }
  return pass.proceed;
}

// Lines of this section are consumed and never copied to temp.ini. Returns TRUE on reaching a
// header or when proceed is cleared, and FALSE at the end of the template.
BOOL CPromptsEngine::InterpretPromptLine(TemplatePass& pass) {
  for (;;) {
    if (!pass.proceed) return TRUE;
    if (pass.HeaderLine()) return TRUE;
    if (pass.line.IsEmpty()) {
      if (!pass.Next()) return FALSE;
      continue;
    }
    PromptLine p = SplitPromptLine(pass.line);
    p.kind.TrimRight();
    // Lines whose second token is not TYPE, such as prompt texts holding '.' or '=', are passed
    // over silently.
    if (!p.IsType()) {
      // Not a command line of the language.
    } else if (p.kind.CompareNoCase("YN") == 0) {
      // In batch mode nothing is asked and a YN line counts as Yes.
      if (!m_bBatchMode && Ask(0, p.prompt, MB_YESNO | MB_ICONQUESTION) == IDNO) pass.proceed = FALSE;
    } else if (p.kind.CompareNoCase("INFO") == 0) {
      if (!m_bBatchMode) Ask(0, p.prompt, MB_OK | MB_ICONINFORMATION);
    } else if (p.kind.CompareNoCase("REPLY") == 0 || p.kind.CompareNoCase("REPLYANDVALIDATE") == 0) {
      // The reply line names the variable: NAME=@REPLY@.
      CString reply = pass.Next() ? pass.line : CString();
      CStringTokenizer parts(reply, "=", FALSE);
      CString name = parts.NextToken();
      CString value = parts.NextToken();
      // A secret prompt neither proposes nor stores a remembered answer.
      bool secret = IsSecretPrompt(p.prompt);
      m_strAnswer = secret ? CString() : LoadAgentDefault(name);
      // In batch mode AskPrompt returns TRUE and leaves the remembered answer in m_strAnswer.
      if (!AskPrompt(p.prompt, p.kind, p.fourth, p.fifth)) {
        pass.proceed = FALSE;
        if (!m_strDescription.IsEmpty()) {
          CString text;
          text.Format(IDS_NOT_CONFIGURED, m_strDescription);
          Ask(IDS_NOT_CONFIGURED, text, MB_OK | MB_ICONEXCLAMATION);
        }
      } else if (HasLineBreak(m_strAnswer)) {
        // Only a remembered answer gets here (the dialog refuses typed ones): it would add
        // lines to YCQ.INI.
        pass.proceed = FALSE;
      } else {
        // A name that cannot be one line of YCQ.INI (or a registry value name) is a fault of
        // the reply line like a missing @REPLY@.
        bool usableName = !name.IsEmpty() && !HasLineBreak(name);
        // Stored as typed, blanks included, and before the @REPLY@ check, so a faulty reply line
        // still updates the remembered answer.
        if (!m_bBatchMode && !secret && usableName) SaveAgentDefault(name, m_strAnswer);
        if (usableName && value.CompareNoCase(kReplyMarker) == 0) {
          CString answer(m_strAnswer);
          // The variable gets the trimmed answer; an empty one becomes two double quotes, e.g. "
          // " gives NOTE="".
          answer.Trim();
          if (answer.IsEmpty()) answer = "\"\"";
          Outputs::Write(m_out->variables, name + "=" + answer, pass);
        } else {
          if (!m_bBatchMode) Ask(0, CString("@REPLY@ error in ") + m_strTemplatePath, MB_OK | MB_ICONSTOP);
          pass.proceed = FALSE;
        }
      }
    } else {
      if (!m_bBatchMode) Ask(0, CString("Prompt type incorrect in ") + m_strTemplatePath, MB_OK | MB_ICONSTOP);
      pass.proceed = FALSE;
    }
    if (!pass.Next()) return FALSE;
  }
}

// The dialog starts from m_strAnswer as its proposal and its result replaces m_strAnswer; the
// return is whether the user confirmed.
BOOL CPromptsEngine::AskPrompt(const CString& promptText, const CString& kind, const CString& checkWord,
                               const CString& range) {
  if (m_bBatchMode) return TRUE;
  CConfigPromptDialog dlg(m_strDescription, AfxGetMainWnd());
  dlg.m_strAnswer = m_strAnswer;
  m_strAnswer = dlg.DoPrompt(promptText, kind, checkWord, range);
  return dlg.m_bConfirmed;
}

// Each line names a file to offer for editing. In batch mode the lines are only stepped over, so a
// missing file there goes unnoticed.
BOOL CPromptsEngine::RunEditFiles(TemplatePass& pass) {
  for (;;) {
    if (!pass.proceed) return TRUE;
    // A comment line ends this section too.
    if (pass.HeaderLine() || (!pass.line.IsEmpty() && pass.line[0] == ';')) return TRUE;
    if (!pass.line.IsEmpty() && !m_bBatchMode) {
      CString file = pass.line;
      platform::File probe;
      // A file that cannot be read ends the pass without any message.
      if (probe.OpenRead(file.str()) != ERROR_SUCCESS) {
        pass.proceed = FALSE;
        return TRUE;
      }
      probe.Close();
      CString question;
      question.Format(IDS_UPDATE_FILE_FIRST, file, m_strDescription);
      if (Ask(IDS_UPDATE_FILE_FIRST, question, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        CString wait;
        wait.LoadString(IDS_WAIT_FOR_EDITOR);
        Ask(IDS_WAIT_FOR_EDITOR, wait, MB_OK | MB_ICONINFORMATION);
        // Blocks until the editor exits, so the follow-up question comes only after the edit
        // session.
        EditFile(file, TRUE);
        CString done;
        done.Format(IDS_EDIT_COMPLETE, file);
        if (Ask(IDS_EDIT_COMPLETE, done, MB_YESNO | MB_ICONQUESTION) == IDNO) pass.proceed = FALSE;
      }
    }
    if (!pass.Next()) return FALSE;
  }
}

// The text after TYPE. names the program; a line with nothing after TYPE is passed over.
BOOL CPromptsEngine::RunLaunchPrograms(TemplatePass& pass) {
  for (;;) {
    if (!pass.proceed) return TRUE;
    if (pass.HeaderLine()) return TRUE;
    if (!pass.line.IsEmpty() && !m_bBatchMode) {
      PromptLine p = SplitPromptLine(pass.line);
      const CString& program = p.kind;
      if (p.IsType() && !program.IsEmpty()) {
        if (program.CompareNoCase("ODBC") == 0) {
          HMODULE lib = LoadLibrary(kOdbcInstaller);
          // Windows: BOOL SQLManageDataSources(HWND); here the window argument is the
          // installer's own block around the owner.
          using ManageDataSources = BOOL (*)(void*);
          auto manage = lib ? reinterpret_cast<ManageDataSources>(GetProcAddress(lib, kOdbcManager)) : nullptr;
          if (!manage) {
            // No data-source manager: the rest of the section, this line included, is copied.
            if (lib) FreeLibrary(lib);
            return TRUE;
          }
          if (Ask(0, p.prompt, MB_YESNO | MB_ICONQUESTION) == IDYES) {
            platform::OdbcInstallerWindow owner(prompts_internal::MainWindow());
            manage(owner.Handle());
            if (Ask(0, "Press Yes to complete the configuration process or press No to abort the configuration.",
                    MB_YESNO | MB_ICONQUESTION) == IDNO)
              pass.proceed = FALSE;
          }
          FreeLibrary(lib);
        } else if (p.prompt.IsEmpty() || Ask(0, p.prompt, MB_YESNO | MB_ICONQUESTION) == IDYES) {
          RunToFile(program, TRUE, WORD(SW_SHOWMAXIMIZED), platform::DETACHED_PROCESS, CString());
        }
      }
    }
    if (!pass.Next()) return FALSE;
  }
}

// Reads the value under HKLM at the prefix plus the product code. A missing key, a non-string
// type, or a value too long for the buffer gives an empty string. strnlen keeps the length within
// the bytes actually returned.
CString CPromptsEngine::LoadAgentDefault(CString name) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, CString(kAgentDefaultsKeyPrefix) + m_strProductCode, 0, KEY_READ, &key) !=
      ERROR_SUCCESS)
    return CString();
  char buffer[kAnswerBufferSize];
  DWORD size = sizeof buffer;
  DWORD type = REG_NONE;
  LONG rc = RegQueryValueEx(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return CString();
  return CString(buffer, int(strnlen(buffer, size)));
}

void CPromptsEngine::SaveAgentDefault(CString name, CString value) {
  HKEY key = nullptr;
  if (RegCreateKeyEx(HKEY_LOCAL_MACHINE, CString(kAgentDefaultsKeyPrefix) + m_strProductCode, 0, nullptr,
                     REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;
  // The length includes the terminating zero. Failures are not reported; the answer is then just
  // not remembered.
  RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.GetString()), DWORD(value.GetLength() + 1));
  RegCloseKey(key);
}

// The exit code is read before any wait, so without waiting this returns STILL_ACTIVE unless the
// editor has already ended.
DWORD CPromptsEngine::EditFile(CString file, BOOL wait) {
  platform::ProcessOptions options;
  options.detached = true;
  platform::ProcessHandle editor;
  // The whole file name is one argument of the editor, blanks and all.
  if (DWORD rc = platform::CreateProcessArgv(platform::EditorCommand(file.str()), options, editor)) return rc;
  DWORD code = STILL_ACTIVE;
  editor.GetExitCode(code);
  return wait ? prompts_internal::WaitForExit(editor) : code;
}

DWORD CPromptsEngine::RunToFile(CString commandLine, BOOL wait, WORD, DWORD creationFlags, CString outputFile) {
  // The show state has nothing to act on: started programs have no window of this platform.
  platform::ProcessOptions options;
  options.detached = (creationFlags & platform::DETACHED_PROCESS) != 0;
  if (!outputFile.IsEmpty()) {
    platform::File out;
    // The command line is appended first; the program's output and error output then follow it in
    // the same file.
    if (DWORD rc = out.OpenAppend(outputFile.str(), platform::File::kText)) return rc;
    if (DWORD rc = out.WriteLine(commandLine.str())) return rc;
    out.Close();
    options.stdoutFile = outputFile.str();
    options.appendOutput = true;
    options.stderrToStdout = true;
  }
  platform::ProcessHandle program;
  if (DWORD rc = platform::CreateProcess(commandLine.str(), options, program)) return rc;
  DWORD code = STILL_ACTIVE;
  program.GetExitCode(code);
  return wait ? prompts_internal::WaitForExit(program) : code;
}
