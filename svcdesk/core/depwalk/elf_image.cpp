/*
 * Reads the dependency data of a little-endian 32- or 64-bit ELF file that the base class has
 * already recognised. The reading goes in order: the program header table first, then the PT_LOAD
 * segments kept for address translation, then the PT_DYNAMIC range scanned for needed names and
 * search paths. Those names are finally resolved through the string table, which is located by
 * address. Every read goes through the base class's range-checked Word, Dword and Qword. m_bValid
 * is set once the program headers check out, and m_bMalformed marks any offset, table or name that
 * leaves the file.
 */
#include "svcdesk/core/depwalk/elf_image.h"

#include <cstring>

namespace {

constexpr uint8_t kClass32 = 1, kClass64 = 2, kLittleEndian = 1;
constexpr uint32_t PT_LOAD = 1, PT_DYNAMIC = 2;
constexpr int64_t DT_NULL = 0, DT_NEEDED = 1, DT_STRTAB = 5, DT_STRSZ = 10, DT_RPATH = 15, DT_RUNPATH = 29;
// Caps the dynamic scan so a huge or unterminated section cannot run for long.
constexpr size_t kMaxDynamicEntries = 1 << 16;

}  // namespace

// A recognised file of another kind becomes not executable; an unopened or unrecognised file keeps
// the status the base class gave it.
CElfImage::CElfImage(const char* fileName) : CExecutableFile(fileName) {
  if (m_nStatus != kRecognised || m_nKind != kElf) {
    if (m_nStatus == kRecognised) m_nStatus = kNotExecutable;
    return;
  }
  Read();
}

// The first PT_LOAD segment whose file bytes hold the address wins. The comparison uses
// subtraction so address + size cannot overflow. Example: a segment at offset 0x1000 and address
// 0x401000 with 0x200 bytes maps 0x401010 to 0x1010; an address past the file bytes gives -1.
int64_t CElfImage::OffsetOf(uint64_t address) const {
  for (const Segment& s : m_loads)
    if (address >= s.address && address - s.address < s.fileSize) return int64_t(s.offset + (address - s.address));
  return -1;
}

void CElfImage::Read() {
  const uint8_t* v = GetView();
  // Byte 4 is the class and byte 5 the byte order. The classifier required 16 bytes, so both reads
  // stay inside the view.
  if (v[5] != kLittleEndian || (v[4] != kClass32 && v[4] != kClass64)) {
    m_nStatus = kNotExecutable;
    return;
  }
  m_b64 = v[4] == kClass64;
  // The header fields sit at different offsets in the two classes: the table offset at 32 or 28,
  // its entry size at 54 or 42 and its count at 56 or 44.
  uint64_t phoff = m_b64 ? Qword(32) : Dword(28);
  uint16_t phentsize = Word(m_b64 ? 54 : 42), phnum = Word(m_b64 ? 56 : 44);
  uint16_t minEntry = m_b64 ? 56 : 32;
  // The whole table must fit in the file, sized in 64 bits so that entry size times count cannot
  // wrap. With no entries the table is not checked at all.
  if (phnum && (phentsize < minEntry || !Holds(phoff, uint64_t(phentsize) * phnum))) {
    m_bMalformed = true;
    return;
  }
  uint64_t dynOffset = 0, dynSize = 0;
  bool haveDynamic = false;
  for (uint16_t i = 0; i < phnum; ++i) {
    uint64_t p = phoff + uint64_t(i) * phentsize;
    uint32_t type = Dword(p);
    uint64_t offset = m_b64 ? Qword(p + 8) : Dword(p + 4);
    uint64_t address = m_b64 ? Qword(p + 16) : Dword(p + 8);
    uint64_t fileSize = m_b64 ? Qword(p + 32) : Dword(p + 16);
    // Segments whose file bytes reach past the end stop the read, so OffsetOf can only ever return
    // offsets inside the file.
    if (type == PT_LOAD) {
      if (!Holds(offset, fileSize)) {
        m_bMalformed = true;
        return;
      }
      m_loads.push_back({offset, address, fileSize});
    } else if (type == PT_DYNAMIC) {
      if (!Holds(offset, fileSize)) {
        m_bMalformed = true;
        return;
      }
      dynOffset = offset;
      dynSize = fileSize;
      haveDynamic = true;
    }
  }
  // Valid means the program headers are readable; a file without PT_DYNAMIC ends here with no
  // needed libraries.
  m_bValid = true;
  if (!haveDynamic) return;  // a static program needs nothing

  size_t entrySize = m_b64 ? 16 : 8;
  uint64_t strtab = 0, strsz = 0;
  std::vector<uint64_t> needed;
  // UINT64_MAX marks a search path that was not given, which is different from a path at string
  // offset 0.
  uint64_t runpath = UINT64_MAX, rpath = UINT64_MAX;
  // The scan stops at DT_NULL, at the cap, or at the last whole entry that fits in the section.
  for (size_t i = 0; i < kMaxDynamicEntries && (i + 1) * entrySize <= dynSize; ++i) {
    uint64_t e = dynOffset + i * entrySize;
    // A 32-bit tag is sign-extended, so negative tags stay negative.
    int64_t tag = m_b64 ? int64_t(Qword(e)) : int64_t(int32_t(Dword(e)));
    uint64_t val = m_b64 ? Qword(e + 8) : Dword(e + 4);
    if (tag == DT_NULL) break;
    if (tag == DT_NEEDED) needed.push_back(val);
    else if (tag == DT_STRTAB) strtab = val;
    else if (tag == DT_STRSZ) strsz = val;
    else if (tag == DT_RUNPATH) runpath = val;
    else if (tag == DT_RPATH) rpath = val;
  }
  // DT_STRTAB holds a virtual address, which is turned into a file offset through the load
  // segments before any string is read.
  int64_t table = OffsetOf(strtab);
  if (table < 0 || !Holds(uint64_t(table), strsz)) {
    // A missing or out-of-range string table is malformed only when there are names or paths to
    // read through it.
    if (!needed.empty() || runpath != UINT64_MAX || rpath != UINT64_MAX) m_bMalformed = true;
    return;
  }
  // Resolves a string-table offset; the string must end with a zero inside the declared table
  // size, or it is rejected.
  auto text = [&](uint64_t at, CString& out) {
    if (at >= strsz) return false;
    const char* s = reinterpret_cast<const char*>(GetView() + table + at);
    size_t room = size_t(strsz - at);
    size_t n = strnlen(s, room);
    if (n == room) return false;  // not terminated inside the table
    out = CString(std::string(s, n));
    return true;
  };
  for (uint64_t at : needed) {
    CString name;
    if (!text(at, name)) {
      m_bMalformed = true;
      return;
    }
    m_needed.push_back(name);
  }
  // A search path that cannot be resolved marks the file malformed, but the needed names already
  // read are kept.
  if ((runpath != UINT64_MAX && !text(runpath, m_strRunPath)) || (rpath != UINT64_MAX && !text(rpath, m_strRPath)))
    m_bMalformed = true;
}
