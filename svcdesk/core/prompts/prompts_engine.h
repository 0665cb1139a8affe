// The configuration steps a product template carries in its own line language: questions
// before configuration ([PrePrompts]), questions whose answers become variables
// ([Prompts]), files to edit ([EditFiles]) and programs or the ODBC data-source manager to
// run ([LaunchPrograms]); and the program runners that many dialogs use.
//
//   CCurrentDirectoryGuard back;
//   SetCurrentDirectoryPath(templateFolder);            // temp.ini and YCQ.INI are here
//   CPromptsEngine engine;
//   if (!engine.RunPrompts("YOE", templatePath, description, envFile, TRUE)) abandon();
//
// The prompts pass copies the template to "temp.ini" without the executed sections, with
// "Start=" lines rewritten, and appends NAME=answer lines to "YCQ.INI"; answers are
// remembered under HKLM\SOFTWARE\Varnix\Install\AgentDefaults\<product>. In batch mode
// nothing is asked: prompts take their remembered answers and the other steps are skipped.
#pragma once

#include "framework/afxwin.h"

constexpr UINT IDS_NOT_CONFIGURED = 33089;
constexpr UINT IDS_UPDATE_FILE_FIRST = 33090;
constexpr UINT IDS_WAIT_FOR_EDITOR = 33091;
constexpr UINT IDS_EDIT_COMPLETE = 33092;

constexpr const char* kAgentDefaultsKeyPrefix = "SOFTWARE\\Varnix\\Install\\AgentDefaults\\";
constexpr const char* kWorkCopyName = "temp.ini";
constexpr const char* kVariableFileName = "YCQ.INI";

namespace prompts_internal {
class TemplatePass;
}

class CPromptsEngine {
 public:
  CPromptsEngine();
  virtual ~CPromptsEngine();
  CPromptsEngine(const CPromptsEngine&) = delete;
  CPromptsEngine& operator=(const CPromptsEngine&) = delete;

  // The prompts pass in the current directory; TRUE when the configuration may go on. A
  // file that cannot be read or written ends it with FALSE.
  BOOL RunPrompts(CString productCode, CString templatePath, CString description, CString envFilePath,
                  BOOL automaticStart);
  // The [PrePrompts] pass in the template's folder; TRUE when the configuration may go on.
  BOOL RunPrePrompts(CString productCode, CString templatePath, CString description);

  // Opens the file in the computer's editor (the root's editor command stands for
  // "Notepad.Exe"): its exit code, STILL_ACTIVE (259) when not waiting and it still runs, or
  // the system error code when it cannot be started.
  DWORD EditFile(CString file, BOOL wait);
  // Runs a command line (split into arguments, no shell): the exit code, STILL_ACTIVE when
  // not waiting and it still runs, or the system error code. With an output file the command
  // line and a newline are appended to it, then the program's output and error output.
  DWORD RunToFile(CString commandLine, BOOL wait, WORD showState, DWORD creationFlags, CString outputFile);

  // The steps of a pass, on the open template and its current line.
  BOOL AskPrompt(const CString& promptText, const CString& kind, const CString& checkWord, const CString& range);
  BOOL InterpretPromptLine(prompts_internal::TemplatePass& pass);
  BOOL RunEditFiles(prompts_internal::TemplatePass& pass);
  BOOL RunLaunchPrograms(prompts_internal::TemplatePass& pass);
  CString LoadAgentDefault(CString name);
  void SaveAgentDefault(CString name, CString value);

 protected:
  CString m_strAnswer;
  CString m_strDescription;
  CString m_strTemplatePath;
  BOOL m_bBatchMode;
  CString m_strProductCode;

 private:
  // The pass over an open template: copies what it does not execute to temp.ini.
  BOOL RunPass(prompts_internal::TemplatePass& pass, const char* executedSection, bool rewriteStart,
               BOOL automaticStart);
  void Store(const CString& productCode, const CString& templatePath, const CString& description);
  int Ask(UINT id, const CString& text, UINT type);

  // The files of the pass that is running.
  struct Outputs;
  Outputs* m_out = nullptr;
};
