/*
 * Implements the helpers shared by the prompt code: message boxes sent through the UI backend with
 * their string id, string loading, splitting of a template command line, line-by-line reading of a
 * template, and waiting on a started program.
 */
#include "svcdesk/core/prompts/internal/template_steps.h"

#include "framework/ui_backend.h"
#include "svcdesk/core/service_config_object.h"

namespace prompts_internal {

int Message(UINT id, const CString& text, const CString& caption, UINT type, HWND owner) {
  vx::ui::MessageBoxRequest req;
  req.stringId = id;
  req.text = text;
  req.caption = caption;
  req.type = type;
  req.owner = owner;
  return vx::ui::ShowMessageBox(req);
}

HWND MainWindow() {
  CWnd* main = AfxGetMainWnd();
  return main ? main->m_hWnd : nullptr;
}

CString LoadedString(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

PromptLine SplitPromptLine(const CString& line) {
  CStringTokenizer tokens(line, "=.", TRUE);
  PromptLine p;
  p.prompt = tokens.NextToken();
  p.prompt.TrimRight();
  // For example '"Start the first"' becomes 'Start the first', while '""' or anything shorter than
  // two characters becomes empty.
  p.prompt = p.prompt.GetLength() >= 2 ? p.prompt.Mid(1, p.prompt.GetLength() - 2) : CString();
  p.type = tokens.NextToken();
  p.kind = tokens.NextToken();
  p.fourth = tokens.NextToken();
  p.fifth = tokens.NextToken();
  return p;
}

DWORD TemplatePass::Open(const CString& path) { return m_in.OpenRead(path.str(), platform::File::kText); }

bool TemplatePass::Next() {
  std::string text;
  DWORD rc = m_in.ReadLine(text);
  // End of file is a normal stop that leaves fileError clear; on either stop `line` keeps the
  // previous line.
  if (rc == ERROR_HANDLE_EOF) return false;
  if (rc != ERROR_SUCCESS) {
    fileError = true;
    return false;
  }
  line = CString(std::move(text));
  return true;
}

DWORD WaitForExit(platform::ProcessHandle& process) {
  DWORD code = STILL_ACTIVE;
  // If the exit code cannot be read even once, STILL_ACTIVE is returned.
  if (!process.GetExitCode(code)) return code;
  while (code == STILL_ACTIVE) {
    process.Wait(1000);
    if (!process.GetExitCode(code)) break;
  }
  return code;
}

}  // namespace prompts_internal
