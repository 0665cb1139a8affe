#include "runtime/rwtools/rwfilemgr.h"

#include <cerrno>
#include <cstring>
#include <vector>

namespace {

constexpr char kMagic[8] = {'V', 'X', 'F', 'M', 'G', 'R', '\0', '\1'};
constexpr uint64_t kFileHeader = 16;
constexpr uint32_t kBlockHeader = 8;
constexpr uint32_t kTagUsed = 0x44455355;  // "USED"
constexpr uint32_t kTagFree = 0x45455246;  // "FREE"
constexpr uint32_t kMaxBlock = 16u << 20;
constexpr uint32_t kMinSplit = 16;         // smallest remainder worth a block of its own

void Put32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
uint32_t Get32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

}  // namespace

RWFileManager::RWFileManager(const char* fileName, const char*) : m_name(fileName ? fileName : "") {
  if (m_name.empty()) throw RWFileErr("RWFileManager: no file name");
  int error = 0;
  m_file = vxio::Current().Open(m_name, vxio::OpenMode::kReadWriteCreate, &error);
  if (!m_file) throw RWFileErr("RWFileManager: cannot open " + m_name + ": " + std::strerror(error));
  load();
}

RWFileManager::~RWFileManager() = default;

void RWFileManager::load() {
  int64_t size = m_file->Size();
  if (size < 0) throw RWFileErr("RWFileManager: cannot read " + m_name);
  unsigned char head[kFileHeader] = {};
  std::memcpy(head, kMagic, sizeof kMagic);
  Put32(head + 8, 1);

  unsigned char got[kFileHeader] = {};
  long n = size > 0 ? m_file->ReadAt(0, got, sizeof got) : 0;
  if (n < 0) throw RWFileErr("RWFileManager: cannot read " + m_name);
  if (size_t(n) < sizeof got) {
    // New, or its creation was cut short while the header was written.
    if (std::memcmp(got, head, size_t(n)) != 0) throw RWFileErr("RWFileManager: " + m_name + " is not a space-managed file");
    if (!m_file->WriteAt(0, head, sizeof head)) throw RWFileErr("RWFileManager: cannot write " + m_name);
    m_end = kFileHeader;
    return;
  }
  if (std::memcmp(got, head, sizeof kMagic) != 0) throw RWFileErr("RWFileManager: " + m_name + " is not a space-managed file");

  // Walk the blocks through a read window.
  std::vector<unsigned char> window(1 << 20);
  uint64_t winStart = 0, winLen = 0;
  uint64_t pos = kFileHeader;
  uint64_t freeStart = 0, freeEnd = 0;  // run of adjacent free blocks, merged
  auto closeFreeRun = [&] {
    if (freeEnd > freeStart) m_free.emplace(uint32_t(freeEnd - freeStart - kBlockHeader), freeStart);
    freeStart = freeEnd = 0;
  };
  while (pos + kBlockHeader <= uint64_t(size)) {
    if (pos < winStart || pos + kBlockHeader > winStart + winLen) {
      long r = m_file->ReadAt(pos, window.data(), window.size());
      if (r < long(kBlockHeader)) throw RWFileErr("RWFileManager: cannot read " + m_name);
      winStart = pos;
      winLen = uint64_t(r);
    }
    const unsigned char* h = window.data() + (pos - winStart);
    uint32_t bsize = Get32(h), tag = Get32(h + 4);
    if (bsize == 0 || bsize % 8 != 0 || bsize > kMaxBlock || (tag != kTagUsed && tag != kTagFree))
      throw RWFileErr("RWFileManager: " + m_name + " has a damaged block at offset " + std::to_string(pos));
    if (tag == kTagUsed) {
      closeFreeRun();
      m_used.emplace(pos, bsize);
    } else if (freeEnd == pos && freeEnd != 0) {
      freeEnd = pos + kBlockHeader + bsize;
    } else {
      closeFreeRun();
      freeStart = pos;
      freeEnd = pos + kBlockHeader + bsize;
    }
    pos += kBlockHeader + bsize;
  }
  closeFreeRun();
  // A last header cut short is overwritten by the next new block.
  m_end = pos;
}

bool RWFileManager::writeHeader(uint64_t block, uint32_t size, uint32_t tag) {
  unsigned char h[kBlockHeader];
  Put32(h, size);
  Put32(h + 4, tag);
  return m_file->WriteAt(block, h, sizeof h);
}

bool RWFileManager::writeUsed(uint64_t block, uint32_t size, const void* data, size_t n) {
  if (n == 0) return writeHeader(block, size, kTagUsed);
  unsigned char buf[kBlockHeader + 1024];
  std::vector<unsigned char> big;
  unsigned char* p = buf;
  if (n > sizeof buf - kBlockHeader) {
    big.resize(kBlockHeader + n);
    p = big.data();
  }
  Put32(p, size);
  Put32(p + 4, kTagUsed);
  std::memcpy(p + kBlockHeader, data, n);
  return m_file->WriteAt(block, p, kBlockHeader + n);
}

RWoffset RWFileManager::allocate(size_t size) { return allocate(size, nullptr, 0); }

RWoffset RWFileManager::allocate(size_t size, const void* data, size_t n) {
  if (size == 0 || size > kMaxBlock || n > size) return 0;
  uint32_t want = uint32_t((size + 7) & ~size_t(7));
  auto it = m_free.lower_bound(want);
  if (it != m_free.end()) {
    uint32_t have = it->first;
    uint64_t start = it->second;
    if (have >= want + kBlockHeader + kMinSplit) {
      // The remainder's header first: until the block's own header changes, the walk
      // still sees one free block and never reaches it.
      uint64_t rest = start + kBlockHeader + want;
      uint32_t restSize = have - want - kBlockHeader;
      if (!writeHeader(rest, restSize, kTagFree) || !writeUsed(start, want, data, n)) return 0;
      m_free.erase(it);
      m_free.emplace(restSize, rest);
      m_used.emplace(start, want);
    } else {
      if (!writeUsed(start, have, data, n)) return 0;
      m_free.erase(it);
      m_used.emplace(start, have);
    }
    return RWoffset(start + kBlockHeader);
  }
  uint64_t start = m_end;
  if (start + kBlockHeader + want > uint64_t(INT32_MAX)) return 0;  // offsets are 32-bit in the index
  if (!writeUsed(start, want, data, n)) return 0;
  m_end = start + kBlockHeader + want;
  m_used.emplace(start, want);
  return RWoffset(start + kBlockHeader);
}

bool RWFileManager::deallocate(RWoffset offset) {
  if (offset < RWoffset(kFileHeader + kBlockHeader)) return false;
  uint64_t start = uint64_t(offset) - kBlockHeader;
  auto it = m_used.find(start);
  if (it == m_used.end()) return false;
  if (!writeHeader(start, it->second, kTagFree)) return false;
  m_free.emplace(it->second, start);
  m_used.erase(it);
  return true;
}

size_t RWFileManager::blockSize(RWoffset offset) const {
  if (offset < RWoffset(kBlockHeader)) return 0;
  auto it = m_used.find(uint64_t(offset) - kBlockHeader);
  return it == m_used.end() ? 0 : it->second;
}

bool RWFileManager::SeekTo(RWoffset offset) {
  if (offset < 0) return false;
  m_pos = uint64_t(offset);
  return true;
}

bool RWFileManager::Read(void* buf, size_t count) {
  long n = ReadSome(buf, count);
  return n >= 0 && size_t(n) == count;
}

long RWFileManager::ReadSome(void* buf, size_t count) {
  long n = m_file->ReadAt(m_pos, buf, count);
  if (n > 0) m_pos += uint64_t(n);
  return n;
}

bool RWFileManager::Write(const void* buf, size_t count) {
  if (!m_file->WriteAt(m_pos, buf, count)) return false;
  m_pos += count;
  return true;
}

bool RWFileManager::Flush() { return m_file->Sync(); }
