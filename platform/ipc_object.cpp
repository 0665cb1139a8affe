#include "platform/internal/ipc_object.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/errors.h"
#include "platform/internal/ipc_folder.h"

namespace platform::internal {

namespace {

// Holds <root>/ipc/.guard exclusively: decisions about first and last holders are atomic.
class Guard {
 public:
  explicit Guard(const IpcFolder& dir) {
    m_fd = ::openat(dir.fd(), ".guard", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
  }
  ~Guard() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool ok() const { return m_fd >= 0; }

 private:
  int m_fd = -1;
};

DWORD FromErrno(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case ENOSPC:
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    default: return ERROR_INVALID_FUNCTION;
  }
}

// Only this process's own holders lock the file now: the object has no live holder.
bool NoOtherHolder(int fd) {
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
  ::flock(fd, LOCK_SH);  // a failed conversion may have dropped the shared lock
  return false;
}

}  // namespace

DWORD HoldObject(const char* kind, std::string_view name, bool create, size_t size, bool& existed, IpcHold& out,
                 const std::function<void(int fd)>& init) {
  existed = false;
  IpcFolder dir("ipc");
  if (!dir.ok()) return ERROR_ACCESS_DENIED;
  Guard guard(dir);
  if (!guard.ok()) return FromErrno(errno);
  std::string leaf = std::string(kind) + ObjectKey(name);
  int fd = ::openat(dir.fd(), leaf.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
  if (fd < 0) return FromErrno(errno);
  struct stat st{};
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return ERROR_ACCESS_DENIED;
  }
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
    // Nobody holds it: new, or left by a process that died.
    if (!create) {
      ::unlinkat(dir.fd(), leaf.c_str(), 0);
      ::close(fd);
      return ERROR_FILE_NOT_FOUND;
    }
    if (::ftruncate(fd, 0) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      DWORD e = FromErrno(errno);
      ::unlinkat(dir.fd(), leaf.c_str(), 0);
      ::close(fd);
      return e;
    }
    if (init) init(fd);
  } else {
    existed = true;
  }
  ::flock(fd, LOCK_SH);
  out.fd = fd;
  out.leaf = std::move(leaf);
  return ERROR_SUCCESS;
}

DWORD HoldAgain(const IpcHold& of, IpcHold& out) {
  IpcFolder dir("ipc");
  if (!dir.ok()) return ERROR_ACCESS_DENIED;
  Guard guard(dir);
  // The file may have been replaced since: hold the same inode through /proc.
  int fd = ::open(("/proc/self/fd/" + std::to_string(of.fd)).c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return FromErrno(errno);
  ::flock(fd, LOCK_SH);
  out.fd = fd;
  out.leaf = of.leaf;
  return ERROR_SUCCESS;
}

void DropObject(IpcHold& hold) {
  if (hold.fd < 0) return;
  IpcFolder dir("ipc");
  if (dir.ok()) {
    Guard guard(dir);
    struct stat mine{}, there{};
    if (NoOtherHolder(hold.fd) && ::fstat(hold.fd, &mine) == 0 &&
        ::fstatat(dir.fd(), hold.leaf.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 && mine.st_ino == there.st_ino)
      ::unlinkat(dir.fd(), hold.leaf.c_str(), 0);
    ::close(hold.fd);
  } else {
    ::close(hold.fd);
  }
  hold.fd = -1;
}

}  // namespace platform::internal
