/*
 * Finds every [PostLaunch] header in a template, matched case-insensitively after trailing blanks
 * are trimmed. Each section goes to RunPostLaunchSection, which offers every TYPE line that names
 * a program and runs the accepted ones through RunAndWait. The section step stops on the next
 * header without reading past it. The outer loop then examines that same line, so back-to-back
 * sections are all found.
 */
#include "svcdesk/core/prompts/post_launch_runner.h"

#include "platform/process.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/prompts/internal/template_steps.h"

using prompts_internal::TemplatePass;

// Batch mode is read once here; a later change does not affect this runner.
CPostLaunchRunner::CPostLaunchRunner() : m_bBatchMode(IsBatchMode()) {}
CPostLaunchRunner::~CPostLaunchRunner() = default;

void CPostLaunchRunner::RunPostLaunch(CString, CString file, CString description) {
  m_strDescription = description;
  m_strDescription.TrimRight();
  m_strFileRead = file;
  TemplatePass pass;
  // A template that cannot be opened runs nothing and reports nothing.
  if (pass.Open(file) != ERROR_SUCCESS) return;
  bool more = pass.Next();
  while (more) {
    CString header = pass.line;
    header.TrimRight();
    if (header.CompareNoCase("[PostLaunch]") == 0) {
      more = pass.Next() && RunPostLaunchSection(pass);
      continue;
    }
    more = pass.Next();
  }
}

BOOL CPostLaunchRunner::RunPostLaunchSection(TemplatePass& pass) {
  for (;;) {
    if (pass.HeaderLine() || !pass.proceed) return TRUE;
    // In batch mode the section's lines are still read to find its end, but nothing runs.
    if (!pass.line.IsEmpty() && !m_bBatchMode) {
      prompts_internal::PromptLine p = prompts_internal::SplitPromptLine(pass.line);
      const CString& program = p.kind;
      if (p.IsType() && !program.IsEmpty()) {
        // An empty prompt runs the program without asking; otherwise only a Yes answer runs it.
        bool wanted = p.prompt.IsEmpty() || prompts_internal::Message(0, p.prompt, CString(), MB_YESNO | MB_ICONQUESTION,
                                                                      prompts_internal::MainWindow()) == IDYES;
        if (wanted) RunAndWait(program);
      }
    }
    if (!pass.Next()) return FALSE;
  }
}

DWORD CPostLaunchRunner::RunAndWait(CString commandLine) {
  platform::ProcessOptions options;
  options.detached = true;
  platform::ProcessHandle program;
  // A non-zero result is the error from the failed start and is returned in place of an exit code.
  if (DWORD rc = platform::CreateProcess(commandLine.str(), options, program)) return rc;
  return prompts_internal::WaitForExit(program);
}
