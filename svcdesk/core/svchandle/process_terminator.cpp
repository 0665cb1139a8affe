/*
 * Asks the process to close, waits at most timeoutMs, then forces it to end; outcome records 1 for
 * closed, 2 for ended by force and 0 for neither.
 */
#include "svcdesk/core/svchandle/process_terminator.h"

#include "platform/process.h"

CProcessTerminator::CProcessTerminator(DWORD processId, DWORD timeoutMs) {
  platform::ProcessHandle process;
  if (platform::OpenProcess(processId, process) != ERROR_SUCCESS) throw int(0);
  process.RequestClose();
  int outcome;
  if (process.Wait(timeoutMs) == WAIT_OBJECT_0)
    outcome = 1;  // closed
  else
    outcome = process.Terminate(0) ? 2 : 0;
  process.Close();
  if (outcome == 0) throw 0u;
}
