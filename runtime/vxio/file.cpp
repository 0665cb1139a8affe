/*
 * Implements the file environment on POSIX descriptors. PosixFileSystem::Open resolves the path,
 * opens a descriptor and hands it to a PosixFile that owns and closes it; reads and writes use
 * positional calls, so no shared file offset is kept. Current returns the file system a
 * ScopedFileSystem installed, else the Posix singleton; each scope restores the one before it, so
 * nested scopes must end in reverse order.
 */
#include "runtime/vxio/file.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>

#include "platform/path.h"

namespace vxio {
namespace {

std::string Native(std::string_view path) { return platform::ResolvePath(path).string(); }

class PosixFile : public File {
 public:
  explicit PosixFile(int fd) : m_fd(fd) {}
  ~PosixFile() override { ::close(m_fd); }

  // Returns the bytes read, fewer than count only at end of file (a 100-byte file read at offset
  // 90 for 20 gives 10), or -1 on error; interrupted calls are retried.
  long ReadAt(uint64_t offset, void* buf, size_t count) override {
    size_t done = 0;
    while (done < count) {
      ssize_t r = ::pread(m_fd, static_cast<char*>(buf) + done, count - done, off_t(offset + done));
      if (r < 0) {
        if (errno == EINTR) continue;
        return -1;
      }
      if (r == 0) break;
      done += size_t(r);
    }
    return long(done);
  }

  // Loops over partial writes; true only once all count bytes are written.
  bool WriteAt(uint64_t offset, const void* buf, size_t count) override {
    size_t done = 0;
    while (done < count) {
      ssize_t w = ::pwrite(m_fd, static_cast<const char*>(buf) + done, count - done, off_t(offset + done));
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      done += size_t(w);
    }
    return true;
  }

  bool Truncate(uint64_t size) override { return ::ftruncate(m_fd, off_t(size)) == 0; }
  // fdatasync flushes the data and what is needed to read it back, not every metadata change.
  bool Sync() override { return ::fdatasync(m_fd) == 0; }
  int64_t Size() override {
    struct stat st;
    return ::fstat(m_fd, &st) == 0 ? int64_t(st.st_size) : -1;
  }

 private:
  int m_fd;
};

class PosixFileSystem : public FileSystem {
 public:
  std::unique_ptr<File> Open(std::string_view path, OpenMode mode, int* error) override {
    int flags = O_CLOEXEC;
    switch (mode) {
      case OpenMode::kRead: flags |= O_RDONLY; break;
      case OpenMode::kReadWrite: flags |= O_RDWR; break;
      case OpenMode::kReadWriteCreate: flags |= O_RDWR | O_CREAT; break;
    }
    // Mode 0644 applies only when the file is created, and the process umask still masks it.
    int fd = ::open(Native(path).c_str(), flags, 0644);
    if (fd < 0) {
      if (error) *error = errno;
      return nullptr;
    }
    struct stat st;
    // Directories and other non-regular files are refused; a failing fstat is reported as EISDIR
    // too.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
      if (error) *error = EISDIR;
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd);
  }

  bool Exists(std::string_view path) override {
    struct stat st;
    return ::stat(Native(path).c_str(), &st) == 0;
  }

  bool Rename(std::string_view from, std::string_view to) override {
    return ::rename(Native(from).c_str(), Native(to).c_str()) == 0;
  }

  bool Remove(std::string_view path) override { return ::unlink(Native(path).c_str()) == 0; }

  int ChangeMode(std::string_view path, bool writable) override {
    std::string native = Native(path);
    struct stat st;
    if (::stat(native.c_str(), &st) != 0) return -1;
    // Read-only clears every write bit; writable gives the owner read and write back.
    mode_t mode = st.st_mode & 07777;
    // For example, 0644 made read-only becomes 0444, and 0444 made writable becomes 0644; returns
    // 0, or -1 when stat or chmod fails.
    mode = writable ? (mode | S_IRUSR | S_IWUSR) : (mode & ~mode_t(0222));
    return ::chmod(native.c_str(), mode);
  }
};

// Null means nothing is installed and Posix() is used.
std::atomic<FileSystem*> g_current{nullptr};

}  // namespace

FileSystem& Posix() {
  static PosixFileSystem fs;
  return fs;
}

FileSystem& Current() {
  FileSystem* fs = g_current.load();
  return fs ? *fs : Posix();
}

ScopedFileSystem::ScopedFileSystem(FileSystem& fs) : m_previous(g_current.exchange(&fs)) {}
ScopedFileSystem::~ScopedFileSystem() { g_current.store(m_previous); }

}  // namespace vxio
