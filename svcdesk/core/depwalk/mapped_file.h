// Executable files mapped read-only and recognised by format: the mapping, the format
// classifier (DOS, NE, LE, LX, PE and, on this platform, ELF) and the PE image view.
//
//   CPeImage image("C:\\Varnix\\bin\\yoeagent.exe");
//   if (image.GetStatus() == 0) {
//     const uint8_t* imports = image.GetDataDirectoryAddress(IMAGE_DIRECTORY_ENTRY_IMPORT);
//     ...
//   }
//
// Every address handed out lies inside the mapped file; a header, section or name that
// would reach beyond it is reported (IsMalformed), never read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/cstring.h"
#include "platform/mapped_file.h"

class CMappedFile {
 public:
  enum State { kMapped = 0, kNotOpen = 1, kMappingFailed = 2, kViewFailed = 3 };
  explicit CMappedFile(const char* fileName);
  virtual ~CMappedFile() = default;
  CMappedFile(const CMappedFile&) = delete;
  CMappedFile& operator=(const CMappedFile&) = delete;

  void Close();
  int GetState() const { return m_nState; }
  const uint8_t* GetView() const { return m_file.data(); }
  DWORD GetSize() const { return m_dwSize; }
  // `count` bytes at `offset` lie inside the file.
  bool Holds(uint64_t offset, uint64_t count) const { return offset <= m_dwSize && count <= m_dwSize - offset; }

 protected:
  platform::MappedFile m_file;
  DWORD m_dwSize = 0;
  int m_nState = kNotOpen;
};

// The format of an executable file.
class CExecutableFile : public CMappedFile {
 public:
  enum Status { kRecognised = 0, kNotMapped = 1, kNotExecutable = 2 };
  enum Kind { kUnknown = 0, kDos = 1, kNe = 2, kLe = 3, kLx = 4, kPe = 5, kElf = 6 };
  explicit CExecutableFile(const char* fileName);

  int GetStatus() const { return m_nStatus; }
  LONG GetNewHeaderOffset() const { return m_lNewHeader; }
  int GetKind() const { return m_nKind; }

 protected:
  uint16_t Word(uint64_t offset) const;
  uint32_t Dword(uint64_t offset) const;
  uint64_t Qword(uint64_t offset) const;

  int m_nStatus = kNotMapped;
  LONG m_lNewHeader = -1;
  int m_nKind = kUnknown;
};

constexpr int IMAGE_NUMBEROF_DIRECTORY_ENTRIES = 16;
constexpr int IMAGE_DIRECTORY_ENTRY_IMPORT = 1;
constexpr uint16_t IMAGE_NT_OPTIONAL_HDR32_MAGIC = 0x10b, IMAGE_NT_OPTIONAL_HDR64_MAGIC = 0x20b;

// A PE image (32- or 64-bit).
class CPeImage : public CExecutableFile {
 public:
  explicit CPeImage(const char* fileName);

  // The PE headers (signature, file header, optional header); null unless a PE image.
  const uint8_t* GetHeaders() const { return m_pHeaders; }
  bool Is64Bit() const { return m_bPe32Plus; }
  // A header or section reaches beyond the file: the image cannot be trusted.
  bool IsMalformed() const { return m_bMalformed; }

  // Null when the entry's address is 0 or in no section; (const uint8_t*)-1 for an index
  // of 16 or more.
  const uint8_t* GetDataDirectoryAddress(int index) const;
  DWORD GetDataDirectorySize(int index) const;  // DWORD(-1) for an index of 16 or more
  // The view's address of `rva`, null when no section holds it. With `count`, a section
  // that holds the address but whose bytes reach beyond the file also gives null and marks
  // the image malformed.
  const uint8_t* GetRvaAddress(DWORD rva, DWORD count = 1) const;

 private:
  DWORD DirectoryEntry(int index, int field) const;

  const uint8_t* m_pHeaders = nullptr;
  bool m_bPe32Plus = false;
  mutable bool m_bMalformed = false;
  uint32_t m_dwSectionTable = 0;
  uint16_t m_wSections = 0;
  uint32_t m_dwDirectories = 0;      // offset of the data directory
  uint32_t m_dwDirectoryCount = 0;   // entries present
};
