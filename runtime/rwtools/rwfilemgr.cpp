#include "runtime/rwtools/rwfilemgr.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "runtime/vxio/crc32.h"

namespace {

constexpr char kMagic[8] = {'V', 'X', 'F', 'M', 'G', 'R', '\0', '\1'};
constexpr uint32_t kVersion = 2;           // 1: no labels
constexpr uint64_t kFileHeader = 16;
constexpr uint32_t kBlockHeader = 8;
constexpr uint32_t kTagUsed = 0x44455355;  // "USED"
constexpr uint32_t kTagFree = 0x45455246;  // "FREE"
constexpr uint32_t kTagLabelled = 0x444C424C;  // "LBLD": used, with a label
constexpr size_t kMaxLabel = 255;
constexpr size_t kLabelFixed = 7;          // checksum, byte count, label length
constexpr uint32_t kMaxBlock = 16u << 20;
constexpr uint32_t kMinSplit = 16;         // smallest remainder worth a block of its own
constexpr size_t kViewLength = 1u << 20;   // the shared view of the tail, and the zeros ahead
constexpr size_t kMaxStored = kBlockHeader + 264 + 1024;  // bytes of a block stored through the view

void Put32(unsigned char* p, uint32_t v) {
  p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); p[2] = uint8_t(v >> 16); p[3] = uint8_t(v >> 24);
}
uint32_t Get32(const unsigned char* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Bytes a label takes before the payload: 0 without one.
uint32_t LabelArea(size_t labelLength) {
  return labelLength ? uint32_t((kLabelFixed + labelLength + 7) & ~size_t(7)) : 0;
}

// The checksum of a label area (from its byte count on) and the first bytes it counts.
uint32_t LabelCrc(const unsigned char* area, uint32_t areaSize, const unsigned char* payload, size_t n) {
  return vxio::Crc32(payload, n, vxio::Crc32(area + 4, areaSize - 4));
}

}  // namespace

RWFileManager::RWFileManager(const char* fileName, const char*) : m_name(fileName ? fileName : "") {
  if (m_name.empty()) throw RWFileErr("RWFileManager: no file name");
  int error = 0;
  m_file = vxio::Current().Open(m_name, vxio::OpenMode::kReadWriteCreate, &error);
  if (!m_file) throw RWFileErr("RWFileManager: cannot open " + m_name + ": " + std::strerror(error));
  load();
}

RWFileManager::~RWFileManager() {
  if (!m_view) return;
  unmap();
  m_file->Truncate(m_end);  // the zeros ahead of the last block go
}

void RWFileManager::unmap() {
  m_file->Unmap(m_view, m_viewLength);
  m_view = nullptr;
  m_viewLength = 0;
}

void RWFileManager::load() {
  int64_t size = m_file->Size();
  if (size < 0) throw RWFileErr("RWFileManager: cannot read " + m_name);
  unsigned char head[kFileHeader] = {};
  std::memcpy(head, kMagic, sizeof kMagic);
  Put32(head + 8, kVersion);

  unsigned char got[kFileHeader] = {};
  long n = size > 0 ? m_file->ReadAt(0, got, sizeof got) : 0;
  if (n < 0) throw RWFileErr("RWFileManager: cannot read " + m_name);
  if (size_t(n) < sizeof got) {
    // New, or its creation was cut short while the header was written.
    if (std::memcmp(got, head, std::min(size_t(n), sizeof kMagic)) != 0) throw RWFileErr("RWFileManager: " + m_name + " is not a space-managed file");
    // The header as far as it got: a file that stopped inside its version takes the new one.
    if (!m_file->WriteAt(0, head, sizeof head)) throw RWFileErr("RWFileManager: cannot write " + m_name);
    m_end = kFileHeader;
    return;
  }
  if (std::memcmp(got, head, sizeof kMagic) != 0) throw RWFileErr("RWFileManager: " + m_name + " is not a space-managed file");
  m_version = Get32(got + 8);
  if (m_version != 1 && m_version != kVersion)
    throw RWFileErr("RWFileManager: " + m_name + " is of an unknown version " + std::to_string(m_version));

  // Walk the blocks through a read window.
  std::vector<unsigned char> window(1 << 20);
  uint64_t winStart = 0, winLen = 0;
  uint64_t pos = kFileHeader;
  uint64_t freeStart = 0, freeEnd = 0;  // run of adjacent free blocks, merged
  auto closeFreeRun = [&] {
    if (freeEnd > freeStart) m_free.emplace(uint32_t(freeEnd - freeStart - kBlockHeader), freeStart);
    freeStart = freeEnd = 0;
  };
  // Makes the window hold [at, at + n) as far as the file goes.
  auto see = [&](uint64_t at, uint64_t n) {
    if (at >= winStart && at + n <= winStart + winLen) return;
    long r = m_file->ReadAt(at, window.data(), window.size());
    if (r < 0) throw RWFileErr("RWFileManager: cannot read " + m_name);
    winStart = at;
    winLen = uint64_t(r);
  };
  const bool labels = labelled();
  while (pos + kBlockHeader <= uint64_t(size)) {
    see(pos, kBlockHeader);
    if (winLen < kBlockHeader) throw RWFileErr("RWFileManager: cannot read " + m_name);
    const unsigned char* h = window.data() + (pos - winStart);
    uint32_t bsize = Get32(h), tag = Get32(h + 4);
    if (bsize == 0 && tag == 0 && labels) {
      // The zeros a shared view left ahead of the last block, or damage. A process that died
      // while it stored a block leaves its bytes without its header: those are wiped; beyond
      // them only zeros may follow.
      bool zeros = true;
      for (uint64_t at = pos + kMaxStored; zeros && at < uint64_t(size);) {
        uint64_t len = std::min<uint64_t>(window.size(), uint64_t(size) - at);
        see(at, len);
        len = std::min<uint64_t>(len, winStart + winLen - at);
        if (len == 0) throw RWFileErr("RWFileManager: cannot read " + m_name);
        const unsigned char* z = window.data() + (at - winStart);
        zeros = std::all_of(z, z + len, [](unsigned char c) { return c == 0; });
        at += len;
      }
      if (zeros) {
        const size_t left = size_t(std::min<uint64_t>(kMaxStored, uint64_t(size) - pos));
        see(pos, left);
        const unsigned char* z = window.data() + (pos - winStart);
        if (!std::all_of(z, z + std::min<uint64_t>(left, winStart + winLen - pos), [](unsigned char c) { return c == 0; })) {
          const std::vector<unsigned char> wipe(left, 0);
          if (!m_file->WriteAt(pos, wipe.data(), wipe.size())) throw RWFileErr("RWFileManager: cannot write " + m_name);
        }
        break;
      }
    }
    if (bsize == 0 || bsize % 8 != 0 || bsize > kMaxBlock ||
        (tag != kTagUsed && tag != kTagFree && !(labels && tag == kTagLabelled)))
      throw RWFileErr("RWFileManager: " + m_name + " has a damaged block at offset " + std::to_string(pos));
    if (tag == kTagUsed) {
      closeFreeRun();
      m_used.emplace(pos + kBlockHeader, Used{pos, bsize, 0, true});
    } else if (tag == kTagLabelled) {
      closeFreeRun();
      // The label area and the bytes it counts; a write cut short leaves the block torn.
      const uint64_t span = std::min<uint64_t>(kBlockHeader + bsize, kBlockHeader + LabelArea(kMaxLabel) + 65535);
      see(pos, span);
      const unsigned char* a = window.data() + (pos - winStart) + kBlockHeader;
      const uint64_t have = winStart + winLen - (pos + kBlockHeader);
      bool whole = false;
      uint32_t hash = 0, area = 0;
      if (have >= kLabelFixed) {
        size_t n = a[4] | size_t(a[5]) << 8, len = a[6];
        area = LabelArea(len);
        if (len > 0 && area + n <= bsize && area + n <= have) {
          whole = LabelCrc(a, area, a + area, n) == Get32(a);
          hash = RWFileManager::LabelHash(std::string_view(reinterpret_cast<const char*>(a + kLabelFixed), len));
        }
      }
      if (area == 0 || area > bsize) area = std::min<uint32_t>(LabelArea(kMaxLabel), bsize);  // unreadable: all label
      m_used.emplace(pos + kBlockHeader + area, Used{pos, bsize, hash ? hash : 1, whole});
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

bool RWFileManager::writeUsed(uint64_t block, uint32_t size, std::string_view label, const void* data, size_t n) {
  if (n == 0 && label.empty()) return writeHeader(block, size, kTagUsed);
  const uint32_t area = LabelArea(label.size());
  unsigned char buf[kBlockHeader + 264 + 1024];
  std::vector<unsigned char> big;
  unsigned char* p = buf;
  if (kBlockHeader + area + n > sizeof buf) {
    big.resize(kBlockHeader + area + n);
    p = big.data();
  }
  return m_file->WriteAt(block, p, BlockBytes(p, size, label, data, n));
}

bool RWFileManager::storeUsed(uint64_t block, uint32_t size, std::string_view label, const void* data, size_t n) {
  const uint32_t area = LabelArea(label.size());
  const size_t total = kBlockHeader + area + n;
  if (m_noView || !labelled() || total > kMaxStored) return false;
  if (!m_view || block < m_viewStart || block + kBlockHeader + size > m_viewStart + m_viewLength) {
    // A new view from the page that holds the block, over zeros the file is grown by.
    if (m_view) unmap();
    const uint64_t start = block & ~uint64_t(kViewLength - 1);
    size_t length = kViewLength;
    while (start + length < block + kBlockHeader + size) length += kViewLength;
    m_view = static_cast<unsigned char*>(m_file->MapShared(start, length));
    if (!m_view) {
      m_noView = true;  // from here on blocks are written, and a full disk is an error
      return false;
    }
    m_viewStart = start;
    m_viewLength = length;
  }
  unsigned char buf[kMaxStored];
  BlockBytes(buf, size, label, data, n);
  unsigned char* at = m_view + (block - m_viewStart);
  std::memcpy(at + kBlockHeader, buf + kBlockHeader, total - kBlockHeader);
  // The header last, in one store: until it is there the walk ends before the block.
  uint64_t header;
  std::memcpy(&header, buf, sizeof header);
  __atomic_store_n(reinterpret_cast<uint64_t*>(at), header, __ATOMIC_RELEASE);
  return true;
}

size_t RWFileManager::BlockBytes(unsigned char* p, uint32_t size, std::string_view label, const void* data,
                                 size_t n) {
  const uint32_t area = LabelArea(label.size());
  Put32(p, size);
  Put32(p + 4, label.empty() ? kTagUsed : kTagLabelled);
  if (area) {
    unsigned char* a = p + kBlockHeader;
    std::memset(a, 0, area);
    a[4] = uint8_t(n);
    a[5] = uint8_t(n >> 8);
    a[6] = uint8_t(label.size());
    std::memcpy(a + kLabelFixed, label.data(), label.size());
  }
  if (n) std::memcpy(p + kBlockHeader + area, data, n);
  if (area) Put32(p + kBlockHeader, LabelCrc(p + kBlockHeader, area, p + kBlockHeader + area, n));
  return kBlockHeader + area + n;
}

RWoffset RWFileManager::allocate(size_t size) { return allocate(size, nullptr, 0, {}); }

RWoffset RWFileManager::allocate(size_t size, const void* data, size_t n) { return allocate(size, data, n, {}); }

RWoffset RWFileManager::allocate(size_t size, const void* data, size_t n, std::string_view label) {
  if (!labelled() || label.size() > kMaxLabel) label = {};
  if (size == 0 || size > kMaxBlock || n > size || (!label.empty() && n > 65535)) return 0;
  const uint32_t area = LabelArea(label.size());
  const uint32_t want = uint32_t((size + 7) & ~size_t(7)) + area;
  const uint32_t hash = label.empty() ? 0 : LabelHash(label);
  auto it = m_free.lower_bound(want);
  if (it != m_free.end()) {
    uint32_t have = it->first;
    uint64_t start = it->second;
    if (have >= want + kBlockHeader + kMinSplit) {
      // The remainder's header first: until the block's own header changes, the walk
      // still sees one free block and never reaches it.
      uint64_t rest = start + kBlockHeader + want;
      uint32_t restSize = have - want - kBlockHeader;
      if (!writeHeader(rest, restSize, kTagFree) || !writeUsed(start, want, label, data, n)) return 0;
      m_free.erase(it);
      m_free.emplace(restSize, rest);
      m_used.emplace(start + kBlockHeader + area, Used{start, want, hash, true});
    } else {
      if (!writeUsed(start, have, label, data, n)) return 0;
      m_free.erase(it);
      m_used.emplace(start + kBlockHeader + area, Used{start, have, hash, true});
    }
    return RWoffset(start + kBlockHeader + area);
  }
  uint64_t start = m_end;
  if (start + kBlockHeader + want > uint64_t(INT32_MAX)) return 0;  // offsets are 32-bit in the index
  if (!storeUsed(start, want, label, data, n) && !writeUsed(start, want, label, data, n)) return 0;
  m_end = start + kBlockHeader + want;
  m_used.emplace(start + kBlockHeader + area, Used{start, want, hash, true});
  return RWoffset(start + kBlockHeader + area);
}

bool RWFileManager::rewrite(RWoffset offset, const void* data, size_t n, std::string_view label) {
  auto it = m_used.find(uint64_t(offset));
  if (it == m_used.end()) return false;
  const Used& u = it->second;
  const uint32_t area = uint32_t(uint64_t(offset) - u.start - kBlockHeader);
  if (n > u.size - area) return false;
  if (area == 0) return m_file->WriteAt(uint64_t(offset), data, n);
  // The label as it stands, with the new count and checksum, then the bytes.
  std::vector<unsigned char> buf(area + n);
  if (!label.empty() && LabelArea(label.size()) == area && LabelHash(label) == u.labelHash) {
    buf[6] = uint8_t(label.size());
    std::memcpy(buf.data() + kLabelFixed, label.data(), label.size());
  } else if (m_file->ReadAt(u.start + kBlockHeader, buf.data(), area) != long(area)) {
    return false;
  }
  buf[4] = uint8_t(n);
  buf[5] = uint8_t(n >> 8);
  std::memcpy(buf.data() + area, data, n);
  Put32(buf.data(), LabelCrc(buf.data(), area, buf.data() + area, n));
  if (!m_file->WriteAt(u.start + kBlockHeader, buf.data(), buf.size())) return false;
  it->second.whole = true;
  return true;
}

std::vector<RWoffset> RWFileManager::usedOffsets() const {
  std::vector<RWoffset> out;
  out.reserve(m_used.size());
  for (const auto& [offset, u] : m_used) out.push_back(RWoffset(offset));
  std::sort(out.begin(), out.end());
  return out;
}

bool RWFileManager::label(RWoffset offset, std::string* label, bool* whole) const {
  auto it = m_used.find(uint64_t(offset));
  if (it == m_used.end() || it->second.labelHash == 0) return false;
  unsigned char a[kLabelFixed + kMaxLabel];
  const uint32_t area = uint32_t(uint64_t(offset) - it->second.start - kBlockHeader);
  long got = m_file->ReadAt(it->second.start + kBlockHeader, a, std::min<size_t>(area, sizeof a));
  if (got < long(kLabelFixed) || a[6] == 0 || kLabelFixed + a[6] > size_t(got)) return false;
  if (label) label->assign(reinterpret_cast<const char*>(a + kLabelFixed), a[6]);
  if (whole) *whole = it->second.whole;
  return true;
}

uint32_t RWFileManager::LabelHash(std::string_view label) {
  uint32_t h = vxio::Crc32(label.data(), label.size());
  return h ? h : 1;  // 0 means no label
}

bool RWFileManager::whole(RWoffset offset) const {
  auto it = m_used.find(uint64_t(offset));
  return it != m_used.end() && it->second.whole;
}

uint32_t RWFileManager::labelHash(RWoffset offset) const {
  auto it = m_used.find(uint64_t(offset));
  return it == m_used.end() ? 0 : it->second.labelHash;
}

bool RWFileManager::deallocate(RWoffset offset) {
  if (offset < RWoffset(kFileHeader + kBlockHeader)) return false;
  auto it = m_used.find(uint64_t(offset));
  if (it == m_used.end()) return false;
  const Used u = it->second;
  if (!writeHeader(u.start, u.size, kTagFree)) return false;
  m_free.emplace(u.size, u.start);
  m_used.erase(it);
  return true;
}

size_t RWFileManager::blockSize(RWoffset offset) const {
  if (offset < RWoffset(kBlockHeader)) return 0;
  auto it = m_used.find(uint64_t(offset));
  if (it == m_used.end()) return 0;
  return it->second.size - size_t(uint64_t(offset) - it->second.start - kBlockHeader);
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
