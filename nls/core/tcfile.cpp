// File layer: open, read, seek, and read-only views of locale data files.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include "nls/core/tcint.h"
#include "platform/file.h"

namespace {

// munmap needs the length that UnmapViewOfFile finds by itself; views are remembered here.
std::mutex viewsLock;
// Maps each view's page-aligned base address to the length passed to mmap. It is built on first
// use.
std::map<uintptr_t, size_t>& Views() {
  static std::map<uintptr_t, size_t> views;
  return views;
}

// The page size is read once. Mapping offsets must be multiples of it.
size_t Granularity() {
  static size_t g = size_t(sysconf(_SC_PAGESIZE));
  return g;
}

// Any platform error other than not-found or access-denied becomes TCE_SYSTEM.
int MapWindowsError(DWORD e) {
  if (e == ERROR_FILE_NOT_FOUND || e == ERROR_PATH_NOT_FOUND) return TCE_FILENOTFOUND;
  if (e == ERROR_ACCESS_DENIED) return TCE_ACCESS;
  return TCE_SYSTEM;
}

// Set only in write mode; null for read and update files.
platform::File* Writer(TCFile* file) { return static_cast<platform::File*>(file->writer); }

int MapErrno(int e) {
  if (e == ENOENT || e == ENOTDIR) return TCE_FILENOTFOUND;
  if (e == EACCES || e == EPERM) return TCE_ACCESS;
  return TCE_SYSTEM;
}

// Splits "dir/name.ext" into stem "dir/name" and ".ext" (empty when there is no dot).
void SplitPath(const char* path, char* stem, char* ext) {
  // A dot before the last slash is ignored, so "a.b/c" gives stem "a.b/c" and an empty ext. The
  // stem buffer needs strlen(path) + 1 bytes, which TCOpenFile's length check keeps within
  // targetStem.
  const char* slash = std::strrchr(path, '/');
  const char* dot = std::strrchr(path, '.');
  if (!dot || (slash && dot < slash)) dot = path + std::strlen(path);
  size_t n = size_t(dot - path);
  std::memcpy(stem, path, n);
  stem[n] = 0;
  std::snprintf(ext, TC_MAX_PATH, "%s", dot);
}

}  // namespace

extern "C" {

TCFile* TCOpenFile(const char* path, int mode, int noTemporary, int* error) {
  *error = 0;
  TCTrace(0x08, "Opening file %s", path);
  // Paths of TC_MAX_PATH characters or more are refused, so the stem, extension and ".tmp" names
  // fit their buffers.
  if (std::strlen(path) >= TC_MAX_PATH) {
    *error = TCE_READ;
    return nullptr;
  }
  auto* f = static_cast<TCFile*>(TCMemAlloc(sizeof(TCFile)));
  if (!f) {
    *error = TCE_NOMEM;
    return nullptr;
  }
  TCMemZero(f, sizeof *f);
  f->mode = uint8_t(mode);
  f->endOfFile = mode == 1;
  int fd = -1;
  // Mode 0 opens read-only, mode 2 opens read-write, and any other mode writes through the
  // platform file.
  if (mode == 0) {
    fd = open(path, O_RDONLY | O_CLOEXEC);
  } else if (mode == 2) {
    fd = open(path, O_RDWR | O_CLOEXEC);
  } else {
    const char* target = path;
    char temp[TC_MAX_PATH + 8];
    struct stat st;
    // A temporary file is used only when the target already exists and noTemporary is zero. For
    // example, an existing "dir/x.obj" is written as "dir/x.tmp"; otherwise the target itself is
    // created.
    if (!noTemporary && stat(path, &st) == 0) {
      SplitPath(path, f->targetStem, f->targetExt);
      std::snprintf(temp, sizeof temp, "%s.tmp", f->targetStem);
      TCTrace(0x08, "Using temp file %s", temp);
      f->temporary = 1;
      target = temp;
    }
    // Written through the platform layer, so the replacement is synced before the rename.
    auto* w = new platform::File();
    DWORD rc = w->Open(target, platform::File::kWrite, platform::CREATE_ALWAYS);
    if (rc != ERROR_SUCCESS) {
      delete w;
      *error = MapWindowsError(rc);
      TCMemFree(f);
      return nullptr;
    }
    f->writer = w;
    // A handle of -1 marks the writer path; the close, seek and size routines check the writer
    // first.
    f->handle = -1;
    return f;
  }
  if (fd < 0) {
    *error = MapErrno(errno);
    TCMemFree(f);
    return nullptr;
  }
  f->handle = fd;
  return f;
}

int TCCloseFile(TCFile* file, int discard) {
  platform::File* w = Writer(file);
  // A read or update file closes its descriptor. If close fails, it returns 1 without freeing the
  // record.
  if (!w) {
    if (close(file->handle) != 0) return 1;
    TCMemFree(file);
    return 0;
  }
  int result = 0;
  if (file->temporary) {
    char temp[TC_MAX_PATH + 8], target[2 * TC_MAX_PATH + 2];
    std::snprintf(temp, sizeof temp, "%s.tmp", file->targetStem);
    std::snprintf(target, sizeof target, "%s%s", file->targetStem, file->targetExt);
    // Discarding deletes the temporary file and leaves the target untouched. Without a temporary
    // file, discard has no effect.
    if (discard == 1) {
      w->Close();
      platform::DeleteFile(temp);
    } else {
      TCTrace(0x08, "Renaming %s to %s", temp, target);
      // Synced, renamed over the target, folder synced: the target is the old or the new file.
      if (DWORD rc = platform::ReplaceFileWith(*w, target); rc != ERROR_SUCCESS) {
        TCTrace(0x80, "Close failed, rc = %u", rc);
        // On failure the temporary file is removed and 1 is returned.
        platform::DeleteFile(temp);
        result = 1;
      }
    }
  } else if (w->Close() != ERROR_SUCCESS) {
    result = 1;
  }
  // Both the writer and the record are freed on every path through the writer branch, including
  // failures.
  delete w;
  TCMemFree(file);
  return result;
}

uint32_t TCWriteFile(TCFile* file, const void* buffer, uint32_t count, int* error) {
  *error = 0;
  platform::File* w = Writer(file);
  // Read and update files have no writer, so writing them gives TCE_ACCESS.
  if (!w) {
    *error = TCE_ACCESS;
    return 0;
  }
  if (DWORD rc = w->Write(buffer, count); rc != ERROR_SUCCESS) {
    *error = MapWindowsError(rc);
    return 0;
  }
  return count;
}

uint32_t TCReadFile(TCFile* file, void* buffer, uint32_t count, int* error) {
  *error = 0;
  if (file->mode == 1) {
    *error = TCE_WRITEMODE;
    return 0;
  }
  uint32_t done = 0;
  // The loop retries after EINTR and after short reads. End of file returns the bytes read so far,
  // but a read error returns 0 even after a partial read.
  while (done < count) {
    ssize_t n = read(file->handle, static_cast<char*>(buffer) + done, count - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      *error = TCE_READ;
      return 0;
    }
    if (n == 0) {
      file->endOfFile = 1;
      break;
    }
    done += uint32_t(n);
  }
  return done;
}

int TCSeekFile(TCFile* file, int32_t offset, int origin) {
  // Cleared before seeking, even if the seek then fails.
  file->endOfFile = 0;
  if (platform::File* w = Writer(file))
    return w->Seek(offset, origin == TC_SEEK_SET ? 0 : origin == TC_SEEK_CUR ? 1 : 2) == ERROR_SUCCESS ? 0 : 1;
  int whence = origin == TC_SEEK_SET ? SEEK_SET : origin == TC_SEEK_CUR ? SEEK_CUR : SEEK_END;
  return lseek(file->handle, offset, whence) < 0 ? 1 : 0;
}

int64_t TCFileSize(TCFile* file) {
  if (platform::File* w = Writer(file)) {
    uint64_t size = 0;
    return w->Size(size) == ERROR_SUCCESS ? int64_t(size) : -1;
  }
  struct stat st;
  if (fstat(file->handle, &st) != 0) return -1;
  return int64_t(st.st_size);
}

const uint8_t* TCLoadFile(TCFile* file, uint32_t offset, uint32_t length, int* error) {
  if (file->mode == 1) {
    *error = TCE_WRITEMODE;
    return nullptr;
  }
  *error = 0;
  // A zero length returns null with the error word 0, so null alone does not mean failure.
  if (length == 0) return nullptr;
  // A view past the end of the file would fault on first touch: refuse it instead.
  int64_t size = TCFileSize(file);
  if (size < 0) {
    *error = TCE_SYSTEM;
    return nullptr;
  }
  // The sum is taken in 64 bits so it cannot wrap; 0xFFFFFFF0 + 0x20 is refused rather than
  // passing as 0x10.
  if (uint64_t(offset) + length > uint64_t(size)) {
    *error = TCE_READ;
    return nullptr;
  }
  file->mapping = 1;
  // The view starts at the page below the offset. With 4096-byte pages, offset 5000 maps from 4096
  // with a delta of 904.
  size_t delta = offset % Granularity();
  void* view = mmap(nullptr, length + delta, PROT_READ, MAP_SHARED, file->handle, off_t(offset - delta));
  if (view == MAP_FAILED) {
    *error = TCE_READ;
    return nullptr;
  }
  {
    std::lock_guard<std::mutex> g(viewsLock);
    // The full mapped length, including the delta, is recorded because munmap needs it.
    Views()[uintptr_t(view)] = length + delta;
  }
  return static_cast<const uint8_t*>(view) + delta;
}

int TCUnloadFile(const void* address) {
  // Rounding down recovers the mmap base only for a pointer TCLoadFile returned, whose delta is
  // under one page. An unknown address, or a second unload of the same view, gives TCE_UNMAP
  // because the entry is erased before munmap.
  uintptr_t base = uintptr_t(address) - uintptr_t(address) % Granularity();
  size_t length;
  {
    std::lock_guard<std::mutex> g(viewsLock);
    auto it = Views().find(base);
    if (it == Views().end()) return TCE_UNMAP;
    length = it->second;
    Views().erase(it);
  }
  return munmap(reinterpret_cast<void*>(base), length) == 0 ? 0 : TCE_UNMAP;
}

}  // extern "C"
