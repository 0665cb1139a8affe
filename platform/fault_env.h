// An environment for crash tests: passes everything to another Env until a chosen moment,
// where the process "dies": that change fails (or a write is torn), and from then on every
// change fails with EIO, as if nothing after it had happened. Reads keep working, so the
// test can look at what is on disk and reopen it with the real environment.
//
//   platform::FaultEnv faults(platform::CurrentEnv());
//   for (long n = 1;; ++n) {
//     ... lay the old file ...
//     faults.CrashAtWrite(n);
//     { platform::UseEnv use(faults); Save(); }
//     ... the old or the new file is there, whole ...
//     if (!faults.Crashed()) break;               // the whole sequence got through
//   }
//
// Every change counts as one step: a write, a truncation, creating a file, a rename, a
// removal, a link, a folder made or removed, a mode change. Time and sleeping pass to the wrapped Env.
#pragma once

#include <mutex>

#include "platform/env.h"

namespace platform {

class FaultEnv : public EnvWrapper {
 public:
  explicit FaultEnv(Env& target) : EnvWrapper(target) {}

  // Change number `n` (from 1) is where the process dies; 0 never. With `torn` a write that
  // is hit stores its first half.
  void CrashAtWrite(long n, bool torn = false);
  // Dies inside the write that would take the byte count past `n`: the bytes up to `n` reach
  // the file, the rest does not.
  void CrashAtByte(uint64_t n);
  // Dies just before rename number `n` (from 1).
  void CrashBeforeRename(long n);
  // Sync number `n` (from 1) fails; the process lives on.
  void FailSync(long n);
  // Passes everything again and clears the counts.
  void Reset();

  long Writes() const;       // changes seen since the last arming
  uint64_t Bytes() const;    // bytes written since the last arming
  bool Crashed() const;

  std::unique_ptr<EnvFile> OpenFile(const std::filesystem::path& path, int flags, unsigned mode,
                                    int* error) override;
  int RenameFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int RemoveFile(const std::filesystem::path& path) override;
  int LinkFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
  int CreateDir(const std::filesystem::path& path, unsigned mode) override;
  int RemoveDir(const std::filesystem::path& path) override;
  int SyncDir(const std::filesystem::path& path) override;
  int ChangeFileMode(const std::filesystem::path& path, unsigned mode) override;

 private:
  friend class FaultFile;
  // How much of a write of `count` bytes may pass: all of it, part (then dead), or none.
  size_t AdmitWrite(size_t count, bool* dies);
  bool AdmitChange();
  bool AdmitRename();
  bool AdmitSync();
  void ClearLocked();

  mutable std::mutex m_mutex;
  long m_crashAt = 0;
  bool m_torn = false;
  uint64_t m_crashAtByte = 0;  // 0: no byte limit
  long m_renameCrash = 0;
  long m_syncFail = 0;
  long m_writes = 0;
  long m_renames = 0;
  long m_syncs = 0;
  uint64_t m_bytes = 0;
  bool m_crashed = false;
};

}  // namespace platform
