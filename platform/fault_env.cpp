/*
 * Wraps every file and folder change of another Env with an admission check, so a test can end the
 * "process" at a chosen change, byte, rename or sync. FaultEnv holds the armed targets and the
 * counters under one mutex. FaultFile forwards each write, append, truncate, sync and mode change
 * to FaultEnv's Admit* methods before passing it on. Each arming call first clears the old state,
 * so only one fault is armed at a time. Once m_crashed is set, every later change fails with EIO
 * until Reset or a new arming call.
 */
#include "platform/fault_env.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace platform {

// A file from the wrapped Env whose changes are checked with FaultEnv first; reads, Size and Close
// pass straight through.
class FaultFile : public EnvFile {
 public:
  FaultFile(FaultEnv& env, std::unique_ptr<EnvFile> base) : m_env(env), m_base(std::move(base)) {}

  long ReadAt(uint64_t offset, void* buf, size_t count) override { return m_base->ReadAt(offset, buf, count); }
  // Writes only as many bytes as AdmitWrite allows: all of them, a torn part, or none. It then
  // reports EIO if that write was the one that died.
  bool WriteAt(uint64_t offset, const void* buf, size_t count) override {
    bool dies = false;
    size_t n = m_env.AdmitWrite(count, &dies);
    if (n > 0 && !m_base->WriteAt(offset, buf, n)) return false;
    return Verdict(dies);
  }
  bool Append(const void* buf, size_t count) override {
    bool dies = false;
    size_t n = m_env.AdmitWrite(count, &dies);
    if (n > 0 && !m_base->Append(buf, n)) return false;
    return Verdict(dies);
  }
  // Truncate and SetMode each count as one change, just as a write does.
  bool Truncate(uint64_t size) override { return m_env.AdmitChange() ? m_base->Truncate(size) : Dead(); }
  bool Sync() override { return m_env.AdmitSync() ? m_base->Sync() : Dead(); }
  int64_t Size() override { return m_base->Size(); }
  bool SetMode(unsigned mode) override { return m_env.AdmitChange() ? m_base->SetMode(mode) : Dead(); }
  int Close() override { return m_base->Close(); }

 private:
  // Sets errno to EIO because callers turn a false result into an error code through errno.
  static bool Dead() {
    errno = EIO;
    return false;
  }
  static bool Verdict(bool dies) { return dies ? Dead() : true; }

  FaultEnv& m_env;
  std::unique_ptr<EnvFile> m_base;
};

void FaultEnv::CrashAtWrite(long n, bool torn) {
  std::lock_guard lock(m_mutex);
  ClearLocked();
  m_crashAt = n;
  m_torn = torn;
}

// Clears the old state, then sets the byte at which the crash happens.
void FaultEnv::CrashAtByte(uint64_t n) {
  std::lock_guard lock(m_mutex);
  ClearLocked();
  m_crashAtByte = n;
  if (n == 0) m_crashAt = 1;  // not one byte: the first change dies
}

void FaultEnv::CrashBeforeRename(long n) {
  std::lock_guard lock(m_mutex);
  ClearLocked();
  m_renameCrash = n;
}

void FaultEnv::FailSync(long n) {
  std::lock_guard lock(m_mutex);
  ClearLocked();
  m_syncFail = n;
}

void FaultEnv::Reset() {
  std::lock_guard lock(m_mutex);
  ClearLocked();
}

void FaultEnv::ClearLocked() {
  m_crashAt = 0;
  m_torn = false;
  m_crashAtByte = 0;
  m_renameCrash = 0;
  m_syncFail = 0;
  m_writes = 0;
  m_renames = 0;
  m_syncs = 0;
  m_bytes = 0;
  m_crashed = false;
}

long FaultEnv::Writes() const {
  std::lock_guard lock(m_mutex);
  return m_writes;
}

uint64_t FaultEnv::Bytes() const {
  std::lock_guard lock(m_mutex);
  return m_bytes;
}

bool FaultEnv::Crashed() const {
  std::lock_guard lock(m_mutex);
  return m_crashed;
}

// Sets *dies up front, so every path that returns early reports death. Once crashed, nothing more
// is written.
size_t FaultEnv::AdmitWrite(size_t count, bool* dies) {
  std::lock_guard lock(m_mutex);
  *dies = true;
  if (m_crashed) return 0;
  ++m_writes;
  if (m_crashAt != 0 && m_writes >= m_crashAt) {
    m_crashed = true;
    // A torn write keeps count/2 bytes; for example, a 7-byte write stores 3.
    return m_torn ? count / 2 : 0;
  }
  // Example: with a limit of 10, a 6-byte write passes (6 bytes counted). The next 6-byte write
  // would reach 12, so only 4 bytes pass and the process dies at exactly 10.
  if (m_crashAtByte != 0 && m_bytes + count > m_crashAtByte) {
    size_t part = size_t(m_crashAtByte - m_bytes);
    m_bytes = m_crashAtByte;
    m_crashed = true;
    return part;
  }
  m_bytes += count;
  *dies = false;
  return count;
}

bool FaultEnv::AdmitChange() {
  std::lock_guard lock(m_mutex);
  if (m_crashed) return false;
  ++m_writes;
  if (m_crashAt != 0 && m_writes >= m_crashAt) {
    m_crashed = true;
    return false;
  }
  return true;
}

// A rename is counted both as a rename and as a change. The inner scope releases the lock before
// AdmitChange takes it again, because std::mutex is not recursive.
bool FaultEnv::AdmitRename() {
  {
    std::lock_guard lock(m_mutex);
    if (m_crashed) return false;
    ++m_renames;
    if (m_renameCrash != 0 && m_renames >= m_renameCrash) {
      m_crashed = true;
      return false;
    }
  }
  return AdmitChange();
}

// A failed sync does not set m_crashed. The test uses ==, so only sync number n fails and later
// syncs pass.
bool FaultEnv::AdmitSync() {
  std::lock_guard lock(m_mutex);
  if (m_crashed) return false;
  ++m_syncs;
  return !(m_syncFail != 0 && m_syncs == m_syncFail);
}

// Truncating counts as a change. Creating counts only when the file does not exist yet. A plain
// open, whether for reading or for writing, is not counted.
std::unique_ptr<EnvFile> FaultEnv::OpenFile(const fs::path& path, int flags, unsigned mode, int* error) {
  bool changes = false;
  if (flags & O_TRUNC) {
    changes = true;
  } else if (flags & O_CREAT) {
    struct stat st;
    changes = ::stat(path.c_str(), &st) != 0;
  }
  if (changes && !AdmitChange()) {
    if (error) *error = EIO;
    return nullptr;
  }
  auto f = EnvWrapper::OpenFile(path, flags, mode, error);
  if (!f) return nullptr;
  return std::make_unique<FaultFile>(*this, std::move(f));
}

// The wrapped Env only sees the rename if it was admitted; otherwise the caller gets EIO.
int FaultEnv::RenameFile(const fs::path& from, const fs::path& to) {
  return AdmitRename() ? EnvWrapper::RenameFile(from, to) : EIO;
}

int FaultEnv::RemoveFile(const fs::path& path) { return AdmitChange() ? EnvWrapper::RemoveFile(path) : EIO; }

int FaultEnv::LinkFile(const fs::path& from, const fs::path& to) {
  return AdmitChange() ? EnvWrapper::LinkFile(from, to) : EIO;
}

int FaultEnv::CreateDir(const fs::path& path, unsigned mode) {
  return AdmitChange() ? EnvWrapper::CreateDir(path, mode) : EIO;
}

int FaultEnv::RemoveDir(const fs::path& path) { return AdmitChange() ? EnvWrapper::RemoveDir(path) : EIO; }

int FaultEnv::SyncDir(const fs::path& path) { return AdmitSync() ? EnvWrapper::SyncDir(path) : EIO; }

int FaultEnv::ChangeFileMode(const fs::path& path, unsigned mode) {
  return AdmitChange() ? EnvWrapper::ChangeFileMode(path, mode) : EIO;
}

}  // namespace platform
