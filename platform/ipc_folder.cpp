/*
 * Opens the folder under the local root where IPC objects live, requires that the effective user
 * owns it, narrows its mode to 0700, and keeps its descriptor. Names are then turned into keys of
 * sixteen hex digits that ignore case.
 */
#include "platform/internal/ipc_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>

#include "platform/root.h"

namespace platform::internal {

IpcFolder::IpcFolder(const char* sub) {
  std::filesystem::path dir = LocalRoot() / sub;
  ::mkdir(dir.c_str(), 0700);
  int fd = ::open(dir.c_str(), O_DIRECTORY | O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return;
  struct stat st{};
  // Refuse a folder that somebody else owns or that others may enter.
  if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid()) {
    ::close(fd);
    return;
  }
  if ((st.st_mode & 077) != 0) ::fchmod(fd, 0700);
  m_fd = fd;
}

IpcFolder::~IpcFolder() {
  if (m_fd >= 0) ::close(m_fd);
}

// Paths go through the held descriptor, so they reach the folder that passed the owner check even
// if its name is later replaced.
std::string IpcFolder::Path(const std::string& leaf) const {
  return "/proc/self/fd/" + std::to_string(m_fd) + "/" + leaf;
}

std::string ObjectKey(std::string_view name) {
  uint64_t h = 1469598103934665603ull;
  for (unsigned char c : name) {
    h ^= static_cast<unsigned char>(std::tolower(c));
    h *= 1099511628211ull;
  }
  char buf[20];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
  return buf;
}

}  // namespace platform::internal
