// A file system for crash tests: passes everything to another one until a chosen write,
// which fails (or, torn, stores only its first half); from then on every change fails, as
// if the process had died there. Reads keep working so the test can inspect and reopen.
//
//   vxio::FaultFileSystem faults(vxio::Posix());
//   faults.CrashAtWrite(7);
//   { vxio::ScopedFileSystem use(faults); ... run the operation ... }
//   // reopen with the real file system and check what survived
#pragma once

#include <memory>
#include <mutex>

#include "runtime/vxio/file.h"

namespace vxio {

class FaultFileSystem : public FileSystem {
 public:
  explicit FaultFileSystem(FileSystem& base) : m_base(base) {}

  // Write number `n` (counted from 1, every change counts) is the one interrupted; 0 never.
  void CrashAtWrite(long n, bool torn = false) {
    std::lock_guard lock(m_mutex);
    m_crashAt = n;
    m_torn = torn;
    m_writes = 0;
    m_crashed = false;
  }
  long Writes() const { std::lock_guard lock(m_mutex); return m_writes; }
  bool Crashed() const { std::lock_guard lock(m_mutex); return m_crashed; }

  std::unique_ptr<File> Open(std::string_view path, OpenMode mode, int* error) override {
    if (mode == OpenMode::kReadWriteCreate && !m_base.Exists(path) && !Change()) return nullptr;
    auto f = m_base.Open(path, mode, error);
    if (!f) return nullptr;
    return std::make_unique<FaultFile>(*this, std::move(f));
  }
  bool Exists(std::string_view path) override { return m_base.Exists(path); }
  bool Rename(std::string_view from, std::string_view to) override {
    return Change() && m_base.Rename(from, to);
  }
  bool Remove(std::string_view path) override { return Change() && m_base.Remove(path); }
  int ChangeMode(std::string_view path, bool writable) override {
    return Change() ? m_base.ChangeMode(path, writable) : -1;
  }

 private:
  enum class Verdict { kPass, kTear, kFail };

  Verdict Next() {
    std::lock_guard lock(m_mutex);
    if (m_crashed) return Verdict::kFail;
    ++m_writes;
    if (m_crashAt != 0 && m_writes >= m_crashAt) {
      m_crashed = true;
      return m_torn ? Verdict::kTear : Verdict::kFail;
    }
    return Verdict::kPass;
  }
  bool Change() { return Next() == Verdict::kPass; }

  class FaultFile : public File {
   public:
    FaultFile(FaultFileSystem& fs, std::unique_ptr<File> base) : m_fs(fs), m_base(std::move(base)) {}
    long ReadAt(uint64_t offset, void* buf, size_t count) override { return m_base->ReadAt(offset, buf, count); }
    bool WriteAt(uint64_t offset, const void* buf, size_t count) override {
      switch (m_fs.Next()) {
        case Verdict::kPass: return m_base->WriteAt(offset, buf, count);
        case Verdict::kTear: m_base->WriteAt(offset, buf, count / 2); return false;
        case Verdict::kFail: return false;
      }
      return false;
    }
    bool Truncate(uint64_t size) override { return m_fs.Change() && m_base->Truncate(size); }
    bool Sync() override { return !m_fs.Crashed() && m_base->Sync(); }
    int64_t Size() override { return m_base->Size(); }

   private:
    FaultFileSystem& m_fs;
    std::unique_ptr<File> m_base;
  };

  FileSystem& m_base;
  mutable std::mutex m_mutex;
  long m_crashAt = 0;
  bool m_torn = false;
  long m_writes = 0;
  bool m_crashed = false;
};

}  // namespace vxio
