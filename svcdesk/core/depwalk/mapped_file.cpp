/*
 * Maps a file read-only, classifies it as an executable format, and gives a bounds-checked view of
 * PE headers. CMappedFile opens the file and keeps its size; Holds checks every range against that
 * size. CExecutableFile then reads magic bytes to set a status and a kind. CPeImage builds on that
 * result to find the file header, the data directory and the section table. Word, Dword and Qword
 * return 0 for any range outside the file, so a short file reads as zeros. A range that would
 * reach beyond the file sets IsMalformed instead.
 */
#include "svcdesk/core/depwalk/mapped_file.h"

#include <cstring>

#include "platform/errors.h"

namespace {

// Field offsets inside the DOS header, PE file header, optional header and section header that the
// readers below use.
constexpr uint32_t kDosHeaderSize = 64;
constexpr uint32_t kRelocationOffset = 24, kNewHeaderField = 60;
constexpr uint32_t kFileHeaderSize = 20, kSectionHeaderSize = 40;
constexpr uint32_t kSectionCountField = 2, kOptionalSizeField = 16;
constexpr uint32_t kDirectories32 = 96, kDirectories64 = 112;
constexpr uint32_t kDirectoryCount32 = 92, kDirectoryCount64 = 108;
constexpr uint32_t kSectionVirtualSize = 8, kSectionVirtualAddress = 12, kSectionRawSize = 16, kSectionRawOffset = 20;

}  // namespace

// A null name or an open failure leaves the state kNotOpen and the size 0, so every later range
// check fails.
CMappedFile::CMappedFile(const char* fileName) {
  if (!fileName || m_file.Open(fileName) != ERROR_SUCCESS) return;
  // Sizes are kept as a DWORD, so files over 4 GiB are closed again and reported as
  // kMappingFailed.
  if (m_file.size() > 0xFFFFFFFFu) {
    m_file.Close();
    m_nState = kMappingFailed;
    return;
  }
  m_dwSize = DWORD(m_file.size());
  m_nState = kMapped;
}

// After Close the size is 0, so any read of one or more bytes fails and returns 0.
void CMappedFile::Close() {
  m_file.Close();
  m_dwSize = 0;
  m_nState = kNotOpen;
}

CExecutableFile::CExecutableFile(const char* fileName) : CMappedFile(fileName) {
  if (m_nState != kMapped) return;
  const uint8_t* v = GetView();
  // ELF is tested first and needs the 16-byte identification present, which CElfImage then relies
  // on.
  if (m_dwSize >= 16 && std::memcmp(v, "\x7F" "ELF", 4) == 0) {
    m_nStatus = kRecognised;
    m_nKind = kElf;
    return;
  }
  // Anything else must start with "MZ" and hold a complete 64-byte DOS header.
  if (m_dwSize < kDosHeaderSize || v[0] != 'M' || v[1] != 'Z') {
    m_nStatus = kNotExecutable;
    return;
  }
  m_nStatus = kRecognised;
  // A relocation table offset below 64 leaves no room for a new header pointer, so the file is
  // taken as a plain DOS program.
  if (Word(kRelocationOffset) < kDosHeaderSize) {
    m_nKind = kDos;
    return;
  }
  // The new-header pointer is read as signed. A negative value, or one with fewer than four bytes
  // behind it, leaves the file recognised but of unknown kind.
  int32_t at = int32_t(Dword(kNewHeaderField));
  if (at < 0 || !Holds(uint32_t(at), 4)) {
    m_nKind = kUnknown;
    return;
  }
  m_lNewHeader = at;
  const uint8_t* sig = v + at;
  // Two-byte signatures are tested first and the four-byte PE signature last, so it decides. A
  // file that matches none stays of unknown kind.
  if (sig[0] == 'L' && sig[1] == 'E') m_nKind = kLe;
  else if (sig[0] == 'N' && sig[1] == 'E') m_nKind = kNe;
  else if (sig[0] == 'L' && sig[1] == 'X') m_nKind = kLx;
  if (std::memcmp(sig, "PE\0\0", 4) == 0) m_nKind = kPe;
}

// memcpy copies the bytes as they lie in the file, so unaligned offsets are fine; an out-of-range
// offset gives 0.
uint16_t CExecutableFile::Word(uint64_t offset) const {
  if (!Holds(offset, 2)) return 0;
  uint16_t v;
  std::memcpy(&v, GetView() + offset, 2);
  return v;
}

uint32_t CExecutableFile::Dword(uint64_t offset) const {
  if (!Holds(offset, 4)) return 0;
  uint32_t v;
  std::memcpy(&v, GetView() + offset, 4);
  return v;
}

uint64_t CExecutableFile::Qword(uint64_t offset) const {
  if (!Holds(offset, 8)) return 0;
  uint64_t v;
  std::memcpy(&v, GetView() + offset, 8);
  return v;
}

// A recognised file of another kind is rejected here; an unopened or unrecognised file keeps its
// earlier status.
CPeImage::CPeImage(const char* fileName) : CExecutableFile(fileName) {
  if (m_nStatus != kRecognised) return;
  if (m_nKind != kPe) {
    m_nStatus = kNotExecutable;
    return;
  }
  uint32_t pe = uint32_t(m_lNewHeader);
  uint32_t fileHeader = pe + 4, optional = fileHeader + kFileHeaderSize;
  if (!Holds(fileHeader, kFileHeaderSize)) {
    m_bMalformed = true;
    m_nStatus = kNotExecutable;
    return;
  }
  m_wSections = Word(fileHeader + kSectionCountField);
  uint16_t optionalSize = Word(fileHeader + kOptionalSizeField);
  // A magic of neither kind makes the file not executable. It is malformed only when the magic
  // itself lies past the end of the file.
  uint16_t magic = Holds(optional, 2) ? Word(optional) : 0;
  if (magic != IMAGE_NT_OPTIONAL_HDR32_MAGIC && magic != IMAGE_NT_OPTIONAL_HDR64_MAGIC) {
    m_bMalformed = !Holds(optional, 2);
    m_nStatus = kNotExecutable;
    return;
  }
  m_bPe32Plus = magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC;
  uint32_t countField = m_bPe32Plus ? kDirectoryCount64 : kDirectoryCount32;
  uint32_t directories = m_bPe32Plus ? kDirectories64 : kDirectories32;
  // The optional header must reach the data directory and lie wholly in the file; otherwise no
  // directory entry is available.
  if (optionalSize < directories || !Holds(optional, optionalSize)) {
    m_bMalformed = true;
  } else {
    uint32_t count = Dword(optional + countField);
    // The count is clamped to what the header has room for and to 16. Example: a 32-bit header of
    // 224 bytes fits (224 − 96) / 8 = 16 entries; one of 120 bytes fits 3.
    uint32_t fit = (optionalSize - directories) / 8;
    m_dwDirectoryCount = count < fit ? count : fit;
    if (m_dwDirectoryCount > IMAGE_NUMBEROF_DIRECTORY_ENTRIES) m_dwDirectoryCount = IMAGE_NUMBEROF_DIRECTORY_ENTRIES;
    m_dwDirectories = optional + directories;
  }
  // The section table follows the optional header directly, at the size the file header declares.
  m_dwSectionTable = optional + optionalSize;
  if (!Holds(m_dwSectionTable, uint64_t(m_wSections) * kSectionHeaderSize)) m_bMalformed = true;
  // The headers pointer is set even when the image is malformed, so directory entries can still be
  // read while GetRvaAddress gives null.
  m_pHeaders = GetView() + pe;
}

// Field 0 is the entry's address and field 1 its size; an index outside the entries present reads
// as 0.
DWORD CPeImage::DirectoryEntry(int index, int field) const {
  if (index < 0 || uint32_t(index) >= m_dwDirectoryCount) return 0;
  return Dword(uint64_t(m_dwDirectories) + uint64_t(index) * 8 + uint64_t(field) * 4);
}

const uint8_t* CPeImage::GetDataDirectoryAddress(int index) const {
  // Indexes of 16 or more get the sentinel value -1 instead of a lookup.
  if (index >= IMAGE_NUMBEROF_DIRECTORY_ENTRIES) return reinterpret_cast<const uint8_t*>(intptr_t(-1));
  if (!m_pHeaders) return nullptr;
  DWORD rva = DirectoryEntry(index, 0);
  return rva ? GetRvaAddress(rva) : nullptr;
}

DWORD CPeImage::GetDataDirectorySize(int index) const {
  if (index >= IMAGE_NUMBEROF_DIRECTORY_ENTRIES) return DWORD(-1);
  return m_pHeaders ? DirectoryEntry(index, 1) : 0;
}

const uint8_t* CPeImage::GetRvaAddress(DWORD rva, DWORD count) const {
  if (!m_pHeaders || m_bMalformed) return nullptr;
  for (uint32_t i = 0; i < m_wSections; ++i) {
    uint64_t s = uint64_t(m_dwSectionTable) + uint64_t(i) * kSectionHeaderSize;
    uint32_t va = Dword(s + kSectionVirtualAddress), vsize = Dword(s + kSectionVirtualSize);
    uint32_t raw = Dword(s + kSectionRawSize), rawOffset = Dword(s + kSectionRawOffset);
    // Only bytes present both in memory and in the file count. Example: a section at 0x1000 with
    // virtual size 0x800 and raw size 0x600 holds addresses 0x1000 to 0x15FF.
    uint32_t extent = vsize < raw ? vsize : raw;
    if (rva < va || uint64_t(rva) >= uint64_t(va) + extent) continue;
    uint64_t offset = uint64_t(rawOffset) + (rva - va);
    // The section holds the address, but the requested bytes pass the end of the file. The mutable
    // flag marks the image malformed, and every later lookup then returns null.
    if (!Holds(offset, count)) {
      m_bMalformed = true;
      return nullptr;
    }
    return GetView() + offset;
  }
  // No section holds the address, which gives null without marking the image malformed.
  return nullptr;
}
