// The one door to the operating system: files, time and sleeping.
//
// Every file the system writes, every tick it reads and every wait it makes goes through the
// installed Env. The default is POSIX; a test installs another for its scope, a FakeClock
// (platform/clock.h) to make a 90-second wait take no time, a FaultEnv
// (platform/fault_env.h) to interrupt a write sequence anywhere:
//
//   platform::FaultEnv faults(platform::CurrentEnv());
//   faults.CrashAtByte(300);                   // the process "dies" after 300 bytes
//   {
//     platform::UseEnv use(faults);
//     platform::RewriteFileBytes("C:\\Srv\\ycq.ini", text);   // fails part way
//   }
//   // the old file is still whole
//
// The interface takes native paths and errno values; platform/file.h puts Windows names and
// error codes on top of it. Wrappers (EnvWrapper) forward what they do not change, so a fake
// clock and a fault injector can be stacked.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The time part of the environment: a steady tick count, calendar time and sleeping.
class Clock {
 public:
  virtual ~Clock() = default;
  // Milliseconds on a steady clock (the tick count).
  virtual uint64_t NowMs() = 0;
  // Calendar time, seconds since 1970 (UTC).
  virtual int64_t WallSeconds() = 0;
  virtual void SleepMs(uint64_t ms) = 0;
  // True when the time is the host's own, so a wait may block on the host's clock.
  virtual bool IsRealTime() { return false; }
};

// An open file. Destruction closes it. Failures set errno.
class EnvFile {
 public:
  virtual ~EnvFile() = default;
  // Bytes read (short at the end of the file), or -1.
  virtual long ReadAt(uint64_t offset, void* buf, size_t count) = 0;
  // True when all `count` bytes were written.
  virtual bool WriteAt(uint64_t offset, const void* buf, size_t count) = 0;
  // Writes at the end of the file, whatever its size is now (files opened with O_APPEND).
  virtual bool Append(const void* buf, size_t count) = 0;
  virtual bool Truncate(uint64_t size) = 0;
  virtual bool Sync() = 0;
  // -1 on error.
  virtual int64_t Size() = 0;
  // Permission bits of the open file.
  virtual bool SetMode(unsigned mode) = 0;
  // 0 or the errno of close(); the file is closed either way.
  virtual int Close() = 0;
  // A shared writable view of [offset, offset + length) of the file (offset a multiple of
  // the page size), or null when the file cannot be mapped: then write with WriteAt. The
  // file is grown to cover the view, its space taken on disk first (a full disk gives null,
  // never a fault on a store). What is stored through the view is the file's at once, as a
  // write is, and stays when the process dies. Unmap before closing or cutting the file.
  virtual void* MapShared(uint64_t offset, size_t length) { (void)offset, (void)length; return nullptr; }
  virtual void Unmap(void* view, size_t length) { (void)view, (void)length; }
  // Starts writing [offset, offset + length) to the disk and returns without waiting, so
  // that a later Sync has less left to do. Only a hint: it makes nothing durable, and an
  // error shows at the Sync.
  virtual void StartWriteback(uint64_t offset, uint64_t length) { (void)offset, (void)length; }
};

// A held lock on a file; destruction releases it.
class EnvLock {
 public:
  virtual ~EnvLock() = default;
};

enum class OpenMode {
  kRead,             // existing file, read only
  kReadWrite,        // existing file
  kReadWriteCreate,  // created when missing
};

class Env : public Clock {
 public:
  // ---- files (native paths; 0 or an errno value)

  // `flags` are open(2)'s; `mode` the permission bits of a created file. Null on failure,
  // with the errno in `*error`.
  virtual std::unique_ptr<EnvFile> OpenFile(const std::filesystem::path& path, int flags, unsigned mode,
                                            int* error) = 0;
  // Replaces `to` atomically.
  virtual int RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual int RemoveFile(const std::filesystem::path& path) = 0;
  // A second name for an existing file (a hard link); EEXIST when `to` exists.
  virtual int LinkFile(const std::filesystem::path& from, const std::filesystem::path& to) = 0;
  virtual int CreateDir(const std::filesystem::path& path, unsigned mode) = 0;
  virtual int RemoveDir(const std::filesystem::path& path) = 0;
  // Makes the folder's entries (a rename, a new file) durable.
  virtual int SyncDir(const std::filesystem::path& path) = 0;
  virtual int ChangeFileMode(const std::filesystem::path& path, unsigned mode) = 0;
  // The names in a folder, without "." and "..", in no particular order.
  virtual int ListDir(const std::filesystem::path& path, std::vector<std::string>& names) = 0;
  // An exclusive lock on `path` (created when missing) between processes; waits for it.
  virtual int LockFile(const std::filesystem::path& path, std::unique_ptr<EnvLock>& lock) = 0;

  // ---- conveniences on Windows or native names (resolved with platform::ResolvePath)

  // Null on failure; errno-style reason in `error` when given.
  std::unique_ptr<EnvFile> Open(std::string_view path, OpenMode mode, int* error = nullptr);
  bool Exists(std::string_view path);
  bool Rename(std::string_view from, std::string_view to);
  bool Remove(std::string_view path);
  // Sets or clears the owner's write bit (the read-only attribute); 0, or -1 with errno.
  int ChangeMode(std::string_view path, bool writable);
};

// Forwards everything to another Env; derive from it and override what you change.
class EnvWrapper : public Env {
 public:
  explicit EnvWrapper(Env& target) : m_target(&target) {}
  Env& target() const { return *m_target; }

  uint64_t NowMs() override { return m_target->NowMs(); }
  int64_t WallSeconds() override { return m_target->WallSeconds(); }
  void SleepMs(uint64_t ms) override { m_target->SleepMs(ms); }
  bool IsRealTime() override { return m_target->IsRealTime(); }

  std::unique_ptr<EnvFile> OpenFile(const std::filesystem::path& path, int flags, unsigned mode,
                                    int* error) override {
    return m_target->OpenFile(path, flags, mode, error);
  }
  int RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return m_target->RenameFile(from, to);
  }
  int RemoveFile(const std::filesystem::path& path) override { return m_target->RemoveFile(path); }
  int LinkFile(const std::filesystem::path& from, const std::filesystem::path& to) override {
    return m_target->LinkFile(from, to);
  }
  int CreateDir(const std::filesystem::path& path, unsigned mode) override { return m_target->CreateDir(path, mode); }
  int RemoveDir(const std::filesystem::path& path) override { return m_target->RemoveDir(path); }
  int SyncDir(const std::filesystem::path& path) override { return m_target->SyncDir(path); }
  int ChangeFileMode(const std::filesystem::path& path, unsigned mode) override {
    return m_target->ChangeFileMode(path, mode);
  }
  int ListDir(const std::filesystem::path& path, std::vector<std::string>& names) override {
    return m_target->ListDir(path, names);
  }
  int LockFile(const std::filesystem::path& path, std::unique_ptr<EnvLock>& lock) override {
    return m_target->LockFile(path, lock);
  }

 private:
  Env* m_target;
};

// The host's own environment.
Env& DefaultEnv();
// The installed environment (DefaultEnv() unless a test installed another).
Env& CurrentEnv();
// Installs `env` for the whole process; nullptr returns to DefaultEnv(). Returns the one
// installed before.
Env* SetEnv(Env* env);

// Installs an Env for its scope and puts the previous one back.
class UseEnv {
 public:
  explicit UseEnv(Env& env) : m_previous(SetEnv(&env)) {}
  ~UseEnv() { SetEnv(m_previous); }
  UseEnv(const UseEnv&) = delete;
  UseEnv& operator=(const UseEnv&) = delete;

 private:
  Env* m_previous;
};

}  // namespace platform
