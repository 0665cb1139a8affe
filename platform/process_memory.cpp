/*
 * Serves the Windows-style OpenProcess by passing only the pid to the plain overload. Reads
 * another process's memory with process_vm_readv, asking again for whatever is left after a short
 * read, and turns errno into a Windows error.
 */
#include "platform/process_memory.h"

#include <sys/uio.h>

#include <cerrno>

#include "platform/errors.h"

namespace platform {

DWORD OpenProcess(DWORD, BOOL, DWORD pid, ProcessHandle& out) { return OpenProcess(pid, out); }

DWORD ReadProcessMemory(const ProcessHandle& process, uint64_t address, void* buffer, size_t size,
                        size_t* read) {
  if (read) *read = 0;
  DWORD err = ERROR_SUCCESS;
  size_t got = 0;
  if (!process.Valid()) {
    err = ERROR_INVALID_HANDLE;
  } else {
    // The kernel stops at the first page it cannot read; keep asking for the rest until it
    // gives nothing more.
    while (got < size) {
      iovec local{static_cast<char*>(buffer) + got, size - got};
      iovec remote{reinterpret_cast<void*>(uintptr_t(address + got)), size - got};
      ssize_t n = ::process_vm_readv(pid_t(process.Id()), &local, 1, &remote, 1, 0);
      if (n > 0) {
        got += size_t(n);
        continue;
      }
      if (n < 0 && errno == EINTR) continue;
      // A call that returns 0 is treated as EFAULT, so the loop cannot spin. For example, a read
      // of 8192 bytes whose second page is unreadable copies 4096 bytes, fails on the rest, and
      // ends as ERROR_PARTIAL_COPY with *read set to 4096.
      int e = n < 0 ? errno : EFAULT;
      if (e == EPERM || e == EACCES) err = ERROR_ACCESS_DENIED;
      else if (e == ESRCH) err = ERROR_INVALID_HANDLE;
      else err = got > 0 ? ERROR_PARTIAL_COPY : ERROR_NOACCESS;
      break;
    }
  }
  if (read) *read = got;
  SetLastError(err);
  return err;
}

}  // namespace platform
