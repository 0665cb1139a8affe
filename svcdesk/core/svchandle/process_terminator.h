// Ends a process, politely first: the close request (this platform's WM_CLOSE is the
// termination signal), a wait of at most the time-out, then the forced end with exit code 0.
// All the work happens in the constructor.
//
//   try { CProcessTerminator end(pid, 1000); } catch (...) { /* could not be ended */ }
//
// Throws int 0 when the process cannot be opened, unsigned int 0 when it could not be ended.
#pragma once

#include "platform/wintypes.h"

class CProcessTerminator {
 public:
  CProcessTerminator(DWORD processId, DWORD timeoutMs);
  virtual ~CProcessTerminator() = default;
};
