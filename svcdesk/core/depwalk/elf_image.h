// The dynamic section of an ELF program or library: the libraries it needs and where it
// asks for them to be looked up.
//
//   CElfImage elf("/usr/bin/ls");
//   if (elf.IsValid()) for (const CString& lib : elf.GetNeeded()) ...
//
// 32- and 64-bit little-endian files; every offset is checked against the mapped size
// (IsMalformed).
#pragma once

#include <vector>

#include "svcdesk/core/depwalk/mapped_file.h"

class CElfImage : public CExecutableFile {
 public:
  explicit CElfImage(const char* fileName);

  bool IsValid() const { return m_bValid; }
  bool IsMalformed() const { return m_bMalformed; }
  const std::vector<CString>& GetNeeded() const { return m_needed; }
  const CString& GetRunPath() const { return m_strRunPath; }  // DT_RUNPATH
  const CString& GetRPath() const { return m_strRPath; }      // DT_RPATH

 private:
  void Read();
  // The file offset of a virtual address (through the PT_LOAD segments), or -1.
  int64_t OffsetOf(uint64_t address) const;

  struct Segment {
    uint64_t offset, address, fileSize;
  };
  bool m_b64 = false;
  bool m_bValid = false;
  bool m_bMalformed = false;
  std::vector<Segment> m_loads;
  std::vector<CString> m_needed;
  CString m_strRunPath, m_strRPath;
};
