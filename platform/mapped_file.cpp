/*
 * Maps a whole file read-only from a Windows-style path and reports failures as Windows codes,
 * each also stored with SetLastError. Open resolves the path, opens and checks the file, maps it,
 * then closes the descriptor. Close unmaps and resets the fields, and both the destructor and move
 * assignment call it.
 */
#include "platform/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

#include "platform/errors.h"
#include "platform/path.h"

namespace platform {

namespace {

DWORD Fail(DWORD code) {
  SetLastError(code);
  return code;
}

DWORD FromErrno(int e) {
  switch (e) {
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    default: return ERROR_READ_FAULT;
  }
}

}  // namespace

MappedFile::~MappedFile() { Close(); }

MappedFile::MappedFile(MappedFile&& other) noexcept { *this = std::move(other); }

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept {
  if (this != &other) {
    Close();
    // std::exchange leaves the source closed, so its destructor unmaps nothing.
    m_data = std::exchange(other.m_data, nullptr);
    m_size = std::exchange(other.m_size, 0);
    m_open = std::exchange(other.m_open, false);
  }
  return *this;
}

DWORD MappedFile::Open(std::string_view path) {
  Close();
  DWORD resolveError = ERROR_SUCCESS;
  std::string native = ResolvePath(path, &resolveError).string();
  if (resolveError != ERROR_SUCCESS) return Fail(resolveError);
  int fd = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int e = errno;
    // As CreateFile: a missing folder is "path not found", a missing file in it "file not found".
    std::error_code ec;
    // Example: "C:\nofolder\x.exe" fails with ENOENT and its parent is not a folder, giving 3;
    // "C:\bin\none.exe" has a real parent and gives 2.
    if (e == ENOENT && !std::filesystem::is_directory(std::filesystem::path(native).parent_path(), ec))
      return Fail(ERROR_PATH_NOT_FOUND);
    return Fail(FromErrno(e));
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    // errno is read before close can change it. When fstat itself failed, st stays zeroed, so
    // S_ISDIR is false and errno decides the code.
    DWORD e = S_ISDIR(st.st_mode) ? ERROR_ACCESS_DENIED : FromErrno(errno);
    ::close(fd);
    return Fail(e);
  }
  m_size = size_t(st.st_size);
  // mmap rejects a length of zero, so an empty file is open with size 0 and a null data pointer.
  if (m_size > 0) {
    void* p = ::mmap(nullptr, m_size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      ::close(fd);
      // Resetting the size leaves a failed object reporting 0, like a closed one.
      m_size = 0;
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    m_data = static_cast<const uint8_t*>(p);
  }
  ::close(fd);  // the mapping keeps the file
  // m_open is kept apart from m_data because an empty open file has no mapping.
  m_open = true;
  return ERROR_SUCCESS;
}

void MappedFile::Close() {
  if (m_data) ::munmap(const_cast<uint8_t*>(m_data), m_size);
  m_data = nullptr;
  m_size = 0;
  m_open = false;
}

}  // namespace platform
