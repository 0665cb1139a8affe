// What the prompts engine, the post-launch runner and the prompt dialogs share: message
// boxes that carry their string id, the line language's tokens, the reader of a template
// with its current line, and the wait for a started program.
#pragma once

#include "framework/afxwin.h"
#include "platform/file.h"
#include "platform/process.h"

namespace prompts_internal {

// A message box whose text is `text` (built from string `id` when it has one), so tests and
// the batch log know it by its id.
int Message(UINT id, const CString& text, const CString& caption, UINT type, HWND owner = nullptr);
HWND MainWindow();
// A text of the string table ("" when there is none).
CString LoadedString(UINT id);

// A command line of a section: tokens split at every "=" and "."; the first, the prompt
// text in quotes, loses its trailing blanks and then its first and last character.
struct PromptLine {
  CString prompt;
  CString type;
  CString kind;  // the prompt kind, or the program of a launch line
  CString fourth;
  CString fifth;
  bool IsType() const { return type.CompareNoCase("TYPE") == 0; }
};
PromptLine SplitPromptLine(const CString& line);

// The open template and the line being handled. A section step starts on the first line
// after its header and leaves the line that ended it (a header) in `line`.
class TemplatePass {
 public:
  // Opens the template for reading; the system error code.
  DWORD Open(const CString& path);
  // The next line into `line`; false at the end of the template or on a read error.
  bool Next();
  bool HeaderLine() const { return !line.IsEmpty() && line[0] == '['; }

  CString line;
  BOOL proceed = TRUE;     // the continue flag: cleared to abandon the configuration
  bool fileError = false;  // a read or write failed

 private:
  platform::File m_in;
};

// Polls the exit code until it is no longer STILL_ACTIVE, waiting a second at a time.
DWORD WaitForExit(platform::ProcessHandle& process);

}  // namespace prompts_internal
