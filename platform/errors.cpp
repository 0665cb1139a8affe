/*
 * Gives the POSIX port Windows-style error reporting. It keeps a per-thread last-error code, maps
 * errno values to Win32 codes, and supplies English message text for the codes it knows.
 * FormatMessage is a narrow form of the Win32 call that writes only system message text into a
 * caller's buffer.
 */
#include "platform/errors.h"

#include <cerrno>
#include <cstring>

namespace platform {

namespace {
// thread_local, so each thread sees only the codes it set itself, as on Windows.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError() { return t_lastError; }
void SetLastError(DWORD code) { t_lastError = code; }

// Several errno values share one code, for example EACCES, EPERM and EROFS all give
// ERROR_ACCESS_DENIED. Any value not listed becomes ERROR_INVALID_FUNCTION.
DWORD ErrorFromErrno(int err) {
  switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS: return ERROR_ACCESS_DENIED;
    case EEXIST: return ERROR_ALREADY_EXISTS;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    case ENAMETOOLONG: return ERROR_INVALID_NAME;
    case EBADF: return ERROR_INVALID_HANDLE;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case EBUSY: return ERROR_SHARING_VIOLATION;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENOSPC: return ERROR_WRITE_FAULT;
    case EIO: return ERROR_READ_FAULT;
    default: return ERROR_INVALID_FUNCTION;
  }
}

std::string ErrorText(DWORD code) {
  switch (code) {
    case ERROR_SUCCESS: return "The operation completed successfully.";
    case ERROR_FILE_NOT_FOUND: return "The system cannot find the file specified.";
    case ERROR_PATH_NOT_FOUND: return "The system cannot find the path specified.";
    case ERROR_ACCESS_DENIED: return "Access is denied.";
    case ERROR_INVALID_HANDLE: return "The handle is invalid.";
    case ERROR_NOT_ENOUGH_MEMORY: return "Not enough storage is available to process this command.";
    case ERROR_BAD_NETPATH: return "The network path was not found.";
    case ERROR_INVALID_PARAMETER: return "The parameter is incorrect.";
    case ERROR_INSUFFICIENT_BUFFER: return "The data area passed to a system call is too small.";
    case ERROR_MOD_NOT_FOUND: return "The specified module could not be found.";
    case ERROR_PROC_NOT_FOUND: return "The specified procedure could not be found.";
    case ERROR_ALREADY_EXISTS: return "Cannot create a file when that file already exists.";
    case ERROR_MORE_DATA: return "More data is available.";
    case ERROR_NO_MORE_ITEMS: return "No more data is available.";
    case ERROR_PARTIAL_COPY: return "Only part of a ReadProcessMemory or WriteProcessMemory request was completed.";
    case ERROR_NOACCESS: return "Invalid access to memory location.";
    case ERROR_SERVICE_REQUEST_TIMEOUT:
      return "The service did not respond to the start or control request in a timely fashion.";
    case ERROR_SERVICE_DATABASE_LOCKED: return "The service database is locked.";
    case ERROR_SERVICE_ALREADY_RUNNING: return "An instance of the service is already running.";
    case ERROR_SERVICE_DISABLED:
      return "The service cannot be started, either because it is disabled or because it has no enabled devices associated with it.";
    case ERROR_SERVICE_DOES_NOT_EXIST: return "The specified service does not exist as an installed service.";
    case ERROR_SERVICE_NOT_ACTIVE: return "The service has not been started.";
    case ERROR_SERVICE_MARKED_FOR_DELETE: return "The specified service has been marked for deletion.";
    case ERROR_SERVICE_EXISTS: return "The specified service already exists.";
    case ERROR_SERVICE_DEPENDENCY_DELETED:
      return "The dependency service does not exist or has been marked for deletion.";
    case ERROR_KEY_HAS_CHILDREN: return "Cannot create a symbolic link in a registry key that already has subkeys or values.";
    // Tokens and accounts (platform/token.h).
    case 1313: return "A specified privilege does not exist.";
    case 1326: return "Logon failure: unknown user name or bad password.";
    case 1332: return "No mapping between account names and security IDs was done.";
    case 1337: return "The security ID structure is invalid.";
    // Network management (platform/accounts.h).
    case 1371: return "Cannot perform this operation on built-in accounts.";
    case 1378: return "The specified account name is already a member of the group.";
    case 1387: return "A member could not be added to or removed from the local group because the member does not exist.";
    case 2220: return "The group name could not be found.";
    case 2221: return "The user name could not be found.";
    case 2224: return "The account already exists.";
    // Codes without text are rendered by number, for example 42 gives "Error 42.".
    default: return "Error " + std::to_string(code) + ".";
  }
}

// Only FORMAT_MESSAGE_FROM_SYSTEM into a caller's buffer is handled; the source, language and
// arguments are ignored. The "\r\n" is appended and the text plus terminator must fit: "Access is
// denied.\r\n" is 19 characters, needs size 20 and returns 19.
DWORD FormatMessage(DWORD flags, const void*, DWORD messageId, DWORD, char* buffer, DWORD size, void*) {
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM) || (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) || !buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string text = ErrorText(messageId) + "\r\n";
  if (text.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return DWORD(text.size());
}

}  // namespace platform
