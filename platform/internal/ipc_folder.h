// The private folders of the computer root where pipes, mappings and semaphores live.
//
//   IpcFolder dir("pipes");                 // <root>/pipes, 0700, created on first use
//   std::string p = dir.Path(ObjectKey(name));   // short path whatever the root's length
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform::internal {

class IpcFolder {
 public:
  explicit IpcFolder(const char* sub);
  ~IpcFolder();
  IpcFolder(const IpcFolder&) = delete;
  IpcFolder& operator=(const IpcFolder&) = delete;
  bool ok() const { return m_fd >= 0; }
  int fd() const { return m_fd; }
  // A path to `leaf` inside the folder that stays short (through /proc/self/fd).
  std::string Path(const std::string& leaf) const;

 private:
  int m_fd = -1;
};

// The file name of an object: a hash of its name without regard to case.
std::string ObjectKey(std::string_view name);

}  // namespace platform::internal
