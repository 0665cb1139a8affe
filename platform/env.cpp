/*
 * Implements the Env interface on POSIX system calls and keeps the process-wide pointer to the
 * installed Env. PosixFile owns one file descriptor and loops over pread, pwrite and write until
 * the whole request is done, retrying on EINTR. PosixLock holds an flock taken by
 * PosixEnv::LockFile until it is destroyed. PosixEnv's file methods return 0 or an errno value,
 * while the Env conveniences at the end resolve Windows or native names through ResolvePath and
 * turn those return codes back into errno. CurrentEnv reads the atomic g_env written by SetEnv and
 * falls back to the PosixEnv that is never destroyed.
 */
#include "platform/env.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/path.h"

namespace fs = std::filesystem;

namespace platform {
namespace {

class PosixFile : public EnvFile {
 public:
  // Takes ownership of `fd`; it is closed by Close or by the destructor, whichever comes first.
  explicit PosixFile(int fd) : m_fd(fd) {}
  ~PosixFile() override { Close(); }

  // pread may return fewer bytes than asked, so the loop continues at offset + done; a return of 0
  // is end of file. For example, reading 100 bytes at offset 950 of a 1000-byte file returns 50.
  // An error after some bytes were read still gives -1.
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

  // Short writes are continued at the advanced offset until all `count` bytes are written; EINTR
  // is retried and any other error gives false.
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

  // write goes to the descriptor's current position (the end for O_APPEND files), so `p` and
  // `count` are advanced by each partial write.
  bool Append(const void* buf, size_t count) override {
    const char* p = static_cast<const char*>(buf);
    while (count > 0) {
      ssize_t w = ::write(m_fd, p, count);
      if (w < 0) {
        if (errno == EINTR) continue;
        return false;
      }
      p += w;
      count -= size_t(w);
    }
    return true;
  }

  bool Truncate(uint64_t size) override { return ::ftruncate(m_fd, off_t(size)) == 0; }
  // fdatasync flushes the data and the metadata needed to read it back, not timestamps.
  bool Sync() override { return ::fdatasync(m_fd) == 0; }
  // The result is ignored: the header treats this as a hint whose errors appear at the next Sync.
  void StartWriteback(uint64_t offset, uint64_t length) override {
    ::sync_file_range(m_fd, off_t(offset), off_t(length), SYNC_FILE_RANGE_WRITE);
  }
  int64_t Size() override {
    struct stat st;
    return ::fstat(m_fd, &st) == 0 ? int64_t(st.st_size) : -1;
  }
  bool SetMode(unsigned mode) override { return ::fchmod(m_fd, mode_t(mode)) == 0; }
  // posix_fallocate reports failure through its return value rather than errno, so the code is
  // copied into errno. Reserving the blocks first means a full disk shows as null here rather than
  // as a fault on a store through the view.
  void* MapShared(uint64_t offset, size_t length) override {
    int rc = ::posix_fallocate(m_fd, off_t(offset), off_t(length));
    if (rc != 0) {
      errno = rc;
      return nullptr;
    }
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, m_fd, off_t(offset));
    return p == MAP_FAILED ? nullptr : p;
  }
  void Unmap(void* view, size_t length) override {
    if (view) ::munmap(view, length);
  }
  // Safe to call twice: once m_fd is -1 later calls return 0. The descriptor counts as closed even
  // when close fails.
  int Close() override {
    if (m_fd < 0) return 0;
    int rc = ::close(m_fd);
    m_fd = -1;
    return rc == 0 ? 0 : errno;
  }

 private:
  int m_fd;
};

class PosixLock : public EnvLock {
 public:
  explicit PosixLock(int fd) : m_fd(fd) {}
  // Releases the lock, then closes the descriptor that LockFile opened.
  ~PosixLock() override {
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
  }

 private:
  int m_fd;
};

// Turns a system call's 0 / -1 result into 0 or errno; it must run right after the call, before
// anything else can change errno.
int Errno(int rc) { return rc == 0 ? 0 : errno; }

class PosixEnv : public Env {
 public:
  // The steady clock's epoch is unspecified, so only differences between two values mean anything.
  uint64_t NowMs() override {
    using namespace std::chrono;
    return uint64_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
  }
  int64_t WallSeconds() override {
    using namespace std::chrono;
    return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
  }
  void SleepMs(uint64_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  bool IsRealTime() override { return true; }

  // O_CLOEXEC keeps the descriptor out of child processes. open succeeds on a directory for
  // read-only access, so fstat rejects directories; an fstat failure is also reported as EISDIR.
  std::unique_ptr<EnvFile> OpenFile(const fs::path& path, int flags, unsigned mode, int* error) override {
    int fd = ::open(path.c_str(), flags | O_CLOEXEC, mode_t(mode));
    if (fd < 0) {
      if (error) *error = errno;
      return nullptr;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
      if (error) *error = EISDIR;
      ::close(fd);
      return nullptr;
    }
    return std::make_unique<PosixFile>(fd);
  }
  int RenameFile(const fs::path& from, const fs::path& to) override {
    return Errno(::rename(from.c_str(), to.c_str()));
  }
  int RemoveFile(const fs::path& path) override { return Errno(::unlink(path.c_str())); }
  int LinkFile(const fs::path& from, const fs::path& to) override {
    return Errno(::link(from.c_str(), to.c_str()));
  }
  int CreateDir(const fs::path& path, unsigned mode) override { return Errno(::mkdir(path.c_str(), mode_t(mode))); }
  int RemoveDir(const fs::path& path) override { return Errno(::rmdir(path.c_str())); }
  int SyncDir(const fs::path& path) override {
    // An empty path means the current directory; fsync on the folder's descriptor is what makes
    // renames and new entries in it durable.
    int d = ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (d < 0) return errno;
    int rc = Errno(::fsync(d));
    ::close(d);
    return rc;
  }
  int ChangeFileMode(const fs::path& path, unsigned mode) override {
    return Errno(::chmod(path.c_str(), mode_t(mode)));
  }
  // `names` is cleared first, so a folder that cannot be opened leaves it empty.
  int ListDir(const fs::path& path, std::vector<std::string>& names) override {
    names.clear();
    DIR* d = ::opendir(path.empty() ? "." : path.c_str());
    if (!d) return errno;
    while (struct dirent* e = ::readdir(d)) {
      std::string_view n = e->d_name;
      if (n != "." && n != "..") names.emplace_back(n);
    }
    ::closedir(d);
    return 0;
  }
  // The lock file is created with 0644 if missing; flock blocks until the exclusive lock is free,
  // and EINTR restarts the wait. On success the descriptor passes to PosixLock.
  int LockFile(const fs::path& path, std::unique_ptr<EnvLock>& lock) override {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return errno;
    while (::flock(fd, LOCK_EX) != 0) {
      if (errno == EINTR) continue;
      int e = errno;
      ::close(fd);
      return e;
    }
    lock = std::make_unique<PosixLock>(fd);
    return 0;
  }
};

// Null means no Env is installed; atomic so an Env installed by SetEnv on one thread is seen by
// CurrentEnv on another.
std::atomic<Env*> g_env{nullptr};

}  // namespace

Env& DefaultEnv() {
  static PosixEnv* env = new PosixEnv();  // never destroyed: used by static destructors
  return *env;
}

Env& CurrentEnv() {
  // The acquire load pairs with SetEnv's acq_rel exchange, so whatever the installing thread set
  // up in the Env is visible before it is used.
  Env* e = g_env.load(std::memory_order_acquire);
  return e ? *e : DefaultEnv();
}

Env* SetEnv(Env* env) { return g_env.exchange(env, std::memory_order_acq_rel); }

// The 0644 permission bits only matter when kReadWriteCreate creates the file.
std::unique_ptr<EnvFile> Env::Open(std::string_view path, OpenMode mode, int* error) {
  int flags = 0;
  switch (mode) {
    case OpenMode::kRead: flags = O_RDONLY; break;
    case OpenMode::kReadWrite: flags = O_RDWR; break;
    case OpenMode::kReadWriteCreate: flags = O_RDWR | O_CREAT; break;
  }
  return OpenFile(ResolvePath(path), flags, 0644, error);
}

bool Env::Exists(std::string_view path) {
  struct stat st;
  return ::stat(ResolvePath(path).c_str(), &st) == 0;
}

bool Env::Rename(std::string_view from, std::string_view to) {
  // RenameFile reports its error by return value, so it is copied into errno for callers of this
  // bool API.
  int e = RenameFile(ResolvePath(from), ResolvePath(to));
  if (e != 0) errno = e;
  return e == 0;
}

bool Env::Remove(std::string_view path) {
  int e = RemoveFile(ResolvePath(path));
  if (e != 0) errno = e;
  return e == 0;
}

// A stat failure returns -1 with stat's errno. 07777 keeps the permission and setuid/setgid/sticky
// bits and drops the file-type bits. Example: 0644 made read-only becomes 0444; 0444 made writable
// becomes 0644.
int Env::ChangeMode(std::string_view path, bool writable) {
  fs::path native = ResolvePath(path);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0) return -1;
  // Read-only clears every write bit; writable gives the owner read and write back.
  mode_t mode = st.st_mode & 07777;
  mode = writable ? (mode | S_IRUSR | S_IWUSR) : (mode & ~mode_t(0222));
  int e = ChangeFileMode(native, mode);
  if (e != 0) {
    errno = e;
    return -1;
  }
  return 0;
}

}  // namespace platform
