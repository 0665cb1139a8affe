// Files through Windows paths.
//
// Every name goes through ResolvePath (platform/path.h), so `C:\Srv\YCQ.INI` opens
// <root>/drives/c/srv/ycq.ini. Failures are Windows error codes (2 file not found, 3 path not
// found, 5 access denied, 80 file exists, ...), returned and also left in GetLastError.
//
//   platform::File f;
//   if (f.Create("C:\\Srv\\log.txt", platform::File::kText) == ERROR_SUCCESS)
//     f.WriteLine("first");                 // "first\r\n" on disk
//
//   platform::RewriteTextFile("C:\\Srv\\ycq.ini", lines);   // all or nothing
//
// Text mode is Windows's: a lone "\n" written becomes "\r\n"; lines read come back without
// "\r\n" (or "\n").
//
// Everything here goes through the installed environment (platform/env.h), so a FaultEnv
// can interrupt any write, rename or sync these functions make.
#pragma once

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/env.h"
#include "platform/errors.h"
#include "platform/wintypes.h"

namespace platform {

// Creation dispositions of CreateFile.
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;

constexpr DWORD FILE_ATTRIBUTE_READONLY = 0x1;
constexpr DWORD FILE_ATTRIBUTE_HIDDEN = 0x2;
constexpr DWORD FILE_ATTRIBUTE_SYSTEM = 0x4;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_ARCHIVE = 0x20;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_TEMPORARY = 0x100;
constexpr DWORD INVALID_FILE_ATTRIBUTES = 0xFFFFFFFFu;

constexpr DWORD MOVEFILE_REPLACE_EXISTING = 0x1;
constexpr DWORD MOVEFILE_COPY_ALLOWED = 0x2;

using FileTime = FILETIME;

inline uint64_t FileTimeTicks(const FILETIME& ft) { return (uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime; }
inline FILETIME TicksToFileTime(uint64_t t) { return {DWORD(t & 0xFFFFFFFFu), DWORD(t >> 32)}; }
FILETIME TimeToFileTime(std::time_t t, long nanoseconds = 0);
std::time_t FileTimeToTime(const FILETIME& ft);
// -1, 0 or 1, as CompareFileTime.
LONG CompareFileTime(const FILETIME* a, const FILETIME* b);

// What GetFileAttributesEx and FindFirstFile tell about one file.
struct FileInfo {
  DWORD attributes = 0;
  FILETIME creationTime{};
  FILETIME lastAccessTime{};
  FILETIME lastWriteTime{};
  uint64_t size = 0;
  std::string name;  // the name as on disk, without its folder

  std::time_t LastWriteTime() const { return FileTimeToTime(lastWriteTime); }
};

// An open file. Move-only; closes on destruction.
class File {
 public:
  enum Flags : unsigned {
    kText = 1,    // CRLF text mode
    kAppend = 2,  // every write goes to the end
    kOwnerOnly = 4,  // RewriteFile: the new file is readable and writable by its owner only
  };

  File() = default;
  ~File();
  File(File&& other) noexcept;
  File& operator=(File&& other) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // CreateFile's GENERIC_READ and GENERIC_WRITE access bits.
  static constexpr DWORD kRead = 0x80000000u;
  static constexpr DWORD kWrite = 0x40000000u;

  // access: kRead and/or kWrite; disposition: CREATE_NEW ... TRUNCATE_EXISTING.
  // CREATE_ALWAYS and OPEN_ALWAYS on an existing file succeed and leave
  // ERROR_ALREADY_EXISTS in GetLastError, as CreateFile does.
  DWORD Open(std::string_view path, DWORD access, DWORD disposition, unsigned flags = 0);
  // Shorthands: an existing file for reading; a new or emptied file for writing; a file
  // for appending (created when missing).
  DWORD OpenRead(std::string_view path, unsigned flags = 0) { return Open(path, kRead, OPEN_EXISTING, flags); }
  DWORD Create(std::string_view path, unsigned flags = 0) { return Open(path, kWrite, CREATE_ALWAYS, flags); }
  DWORD OpenAppend(std::string_view path, unsigned flags = 0) {
    return Open(path, kWrite, OPEN_ALWAYS, flags | kAppend);
  }

  bool IsOpen() const { return m_file != nullptr; }
  const std::filesystem::path& NativePath() const { return m_native; }

  // Reads up to `size` bytes; `*got` 0 at the end of the file. No text conversion.
  DWORD Read(void* buffer, size_t size, size_t* got);
  // Writes all bytes (text mode turns a lone "\n" into "\r\n").
  DWORD Write(std::string_view data);
  DWORD Write(const void* data, size_t size) { return Write(std::string_view(static_cast<const char*>(data), size)); }
  // Text lines: WriteLine adds "\r\n" in text mode ("\n" otherwise); ReadLine gives the next
  // line without its end, ERROR_HANDLE_EOF when there is none.
  DWORD WriteLine(std::string_view line);
  DWORD ReadLine(std::string& line);
  // The rest of the file; in text mode with "\r\n" turned into "\n".
  DWORD ReadAll(std::string& out);

  // Position (SetFilePointer-like): origin 0 begin, 1 current, 2 end.
  DWORD Seek(int64_t offset, int origin, uint64_t* newPos = nullptr);
  DWORD Size(uint64_t& size) const;
  DWORD SetEnd();     // truncates at the current position
  DWORD Flush();      // hands written data to the system (unbuffered here; kept for callers)
  DWORD Sync();       // flush and fsync
  // Sends [offset, offset + length) on its way to the disk without waiting: a long write
  // that ends in Sync overlaps its writing with the disk's. Only a hint; Sync still decides.
  void StartWriteback(uint64_t offset, uint64_t length);
  DWORD Close();

 private:
  friend DWORD RewriteFile(std::string_view, const std::function<DWORD(File&)>&, unsigned);
  friend DWORD ReplaceFileWith(File&, std::string_view);
  DWORD WriteRaw(std::string_view data);
  void DropReadBuffer();
  DWORD FillBuffer();

  std::unique_ptr<EnvFile> m_file;
  uint64_t m_pos = 0;  // where the next read or write of m_file goes
  unsigned m_flags = 0;
  std::filesystem::path m_native;
  std::string m_rbuf;  // read-ahead for ReadLine
  size_t m_rpos = 0;
  bool m_lastWasCR = false;
};

// Whole-file helpers.
DWORD ReadFileBytes(std::string_view path, std::string& out);
DWORD ReadTextLines(std::string_view path, std::vector<std::string>& lines);

// Atomic rewrite: `fill` writes the new content into a temporary file in the same folder,
// which is then flushed, synced and renamed over `path`. Until the rename the old file is
// untouched, so a crash leaves either the old or the new file whole. A failing `fill` (not
// ERROR_SUCCESS) removes the temporary file and keeps the old one. The new file keeps the old
// one's permission bits (File::kOwnerOnly in `flags`: owner-only, whatever the old file had).
DWORD RewriteFile(std::string_view path, const std::function<DWORD(File&)>& fill, unsigned flags = 0);
DWORD RewriteFileBytes(std::string_view path, std::string_view content);
// The second half of RewriteFile, for callers whose temporary file has a name of its own
// (a format that names it): syncs and closes `temp`, renames it over `target` and syncs the
// folder. On failure `temp` is closed and the target untouched; the caller removes the
// temporary file.
DWORD ReplaceFileWith(File& temp, std::string_view target);
// Lines written with "\r\n".
DWORD RewriteTextFile(std::string_view path, const std::vector<std::string>& lines);
// RewriteFile for writers that take a C stream: `fill` writes into a memory stream whose
// bytes then replace `path` atomically. A `fill` that returns false keeps the old file.
DWORD RewriteFileStream(std::string_view path, const std::function<bool(FILE*)>& fill);

// Windows wildcard match without regard to case: `*` any run, `?` one character;
// "*.*" matches every name.
bool MatchWildcard(std::string_view pattern, std::string_view name);

// Directory listing, as FindFirstFile/FindNextFile: "C:\Db\*.sql". Names come in
// case-insensitive order; "." and ".." are not listed.
class FileFinder {
 public:
  // ERROR_SUCCESS and the first match; ERROR_FILE_NOT_FOUND when nothing matches;
  // ERROR_PATH_NOT_FOUND when the folder is missing.
  DWORD First(std::string_view pattern, FileInfo& info);
  // ERROR_SUCCESS and the next match, or ERROR_NO_MORE_FILES.
  DWORD Next(FileInfo& info);

 private:
  std::vector<FileInfo> m_matches;
  size_t m_next = 0;
};

// All matches of `pattern` (empty with the error in `*error` when there are none).
std::vector<FileInfo> ListFiles(std::string_view pattern, DWORD* error = nullptr);

// Attributes and facts.
DWORD GetFileAttributes(std::string_view path);  // INVALID_FILE_ATTRIBUTES on failure
DWORD SetFileAttributes(std::string_view path, DWORD attributes);  // every bit is kept
DWORD GetFileInfo(std::string_view path, FileInfo& info);
DWORD GetFileSize(std::string_view path, uint64_t& size);
DWORD GetFileTimes(std::string_view path, FileTime* creation, FileTime* lastAccess, FileTime* lastWrite);
DWORD SetFileTimes(std::string_view path, const FileTime* lastAccess, const FileTime* lastWrite);
bool FileExists(std::string_view path);       // a file or a folder
bool DirectoryExists(std::string_view path);

// Copy, move, delete, folders, with CopyFile/MoveFileEx/DeleteFile/CreateDirectory errors.
// CopyFile keeps the last write time and the read-only bit and replaces the target
// atomically.
DWORD CopyFile(std::string_view from, std::string_view to, bool failIfExists);
DWORD MoveFile(std::string_view from, std::string_view to, DWORD flags = MOVEFILE_COPY_ALLOWED);
DWORD DeleteFile(std::string_view path);  // 5 for a folder or a read-only file
// A second name `newName` for the existing file `existing` (183 when `newName` exists).
DWORD CreateHardLink(std::string_view newName, std::string_view existing);
DWORD CreateDirectory(std::string_view path);  // 183 when it exists, 3 when its parent is missing
DWORD CreateDirectoryTree(std::string_view path);  // with every missing parent
DWORD RemoveDirectory(std::string_view path);  // 145 when not empty

// The temporary folder as a Windows path ending in "\" (<root>'s C:\TEMP\ unless
// [paths] temp= in platform.ini says otherwise); created when missing.
std::string GetTempPath();
// GetTempPath with Windows's buffer rule: the length copied, or the size needed with room
// for the terminator when `size` is too small.
DWORD GetTempPath(DWORD size, char* buffer);
// GetTempFileName: "<dir>\<first 3 of prefix><hex>.TMP". With unique == 0 a free number is
// chosen and the empty file created; otherwise the name is only formed. Returns the number
// used, 0 on failure (GetLastError tells why).
UINT GetTempFileName(std::string_view dir, std::string_view prefix, UINT unique, std::string& out);
UINT GetTempFileName(const char* dir, const char* prefix, UINT unique, char* out /* MAX_PATH */);

}  // namespace platform
