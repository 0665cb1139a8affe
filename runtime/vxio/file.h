// The file interface the record-store layers write through.
//
// Every byte the index and data files take goes through a FileSystem, so a test can put a
// fault-injecting one in place and interrupt a write sequence anywhere:
//
//   auto f = vxio::Current().Open("C:\\portal\\store.dat", vxio::OpenMode::kReadWriteCreate);
//   f->WriteAt(16, buf, n);
//
// Paths are Windows or native paths; the POSIX file system resolves them with
// platform::ResolvePath.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace vxio {

class File {
 public:
  virtual ~File() = default;
  // Bytes read (short at the end of the file), or -1 on error.
  virtual long ReadAt(uint64_t offset, void* buf, size_t count) = 0;
  // True when all `count` bytes were written.
  virtual bool WriteAt(uint64_t offset, const void* buf, size_t count) = 0;
  virtual bool Truncate(uint64_t size) = 0;
  virtual bool Sync() = 0;
  // -1 on error.
  virtual int64_t Size() = 0;
};

enum class OpenMode {
  kRead,             // existing file, read only
  kReadWrite,        // existing file
  kReadWriteCreate,  // created when missing
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;
  // Null on failure; errno-style reason in `error` when given.
  virtual std::unique_ptr<File> Open(std::string_view path, OpenMode mode, int* error = nullptr) = 0;
  virtual bool Exists(std::string_view path) = 0;
  // Replaces `to` atomically.
  virtual bool Rename(std::string_view from, std::string_view to) = 0;
  virtual bool Remove(std::string_view path) = 0;
  // stat() then chmod(); 0 on success, else the failing call's -1.
  virtual int ChangeMode(std::string_view path, bool writable) = 0;
};

// The process's file system: POSIX unless a test installed another.
FileSystem& Current();
FileSystem& Posix();

// Installs `fs` as Current() for its scope (tests).
class ScopedFileSystem {
 public:
  explicit ScopedFileSystem(FileSystem& fs);
  ~ScopedFileSystem();
  ScopedFileSystem(const ScopedFileSystem&) = delete;
  ScopedFileSystem& operator=(const ScopedFileSystem&) = delete;

 private:
  FileSystem* m_previous;
};

}  // namespace vxio
