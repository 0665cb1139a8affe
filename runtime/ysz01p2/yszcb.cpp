#include "runtime/ysz01p2/yszcb.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <iterator>
#include <map>
#include <memory>
#include <memory_resource>
#include <string>
#include <string_view>

#include "runtime/vxio/crc32.h"
#include "runtime/vxio/file.h"

namespace {

constexpr char kMagic[8] = {'Y', 'S', 'Z', 'C', 'B', 'I', 'X', '1'};
constexpr size_t kFileHeader = 16;
constexpr size_t kEntryHeader = 16;  // crc, op, pad, key length, second key length, pad, offset
enum Op : uint8_t { kPut = 1, kDelete = 2, kMove = 3 };

std::atomic<int> g_keyLength{10};

using vxio::Crc32;

void Put16(unsigned char* p, uint32_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
void Put32(unsigned char* p, uint32_t v) { Put16(p, v); Put16(p + 2, v >> 16); }
uint32_t Get16(const unsigned char* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
uint32_t Get32(const unsigned char* p) { return Get16(p) | Get16(p + 2) << 16; }

bool ValidKey(const char* key, int length) { return key && length > 0 && length <= YSZCB_MAXKEY; }

}  // namespace

struct YszcbIndex {
  // Keys and their nodes come from a pool of the index: an insert costs no call to the
  // general allocator.
  using Key = std::pmr::string;
  using Map = std::pmr::map<Key, uint32_t, std::less<>>;

  std::pmr::unsynchronized_pool_resource pool;

  std::string path;
  std::unique_ptr<vxio::File> file;
  bool writable = false;
  uint64_t end = kFileHeader;  // where the next entry goes in the file
  size_t delay = 0;            // gather entries up to this many bytes before writing them
  std::string pending;         // entries gathered, not yet written (they follow `end`)
  long entries = 0;            // entries in the log
  Map keys{&pool};
  YszcbDamage damage;

  Map::iterator cur;
  bool valid = false;    // the cursor is placed
  bool before = false;   // the cursor sits just before `cur` (its own key went away)
  std::string mark;
  bool hasMark = false;
  bool markBefore = false;

  bool append(Op op, std::string_view key, uint32_t offset, std::string_view key2 = {}) {
    if (!writable) return false;
    unsigned char e[kEntryHeader + 2 * YSZCB_MAXKEY] = {};
    const size_t size = kEntryHeader + key.size() + key2.size();
    auto* p = e;
    p[4] = op;
    Put16(p + 6, uint32_t(key.size()));
    Put16(p + 8, uint32_t(key2.size()));
    Put32(p + 12, offset);
    std::memcpy(p + kEntryHeader, key.data(), key.size());
    if (!key2.empty()) std::memcpy(p + kEntryHeader + key.size(), key2.data(), key2.size());
    Put32(p, Crc32(p + 4, size - 4));
    if (delay) {
      // A full block goes first; when it cannot be written the change is refused, so that
      // nothing waits to be written that the keys in memory do not hold.
      if (pending.size() + size > delay && !writePending()) return false;
      pending.append(reinterpret_cast<const char*>(e), size);
    } else {
      if (!file->WriteAt(end, e, size)) return false;  // a torn entry is overwritten next time
      end += size;
    }
    ++entries;
    return true;
  }

  // Writes the gathered entries in one write; they stay gathered when it fails.
  bool writePending() {
    if (pending.empty()) return true;
    if (!writable || !file->WriteAt(end, pending.data(), pending.size())) return false;
    end += pending.size();
    pending.clear();
    return true;
  }

  void put(std::string_view key, uint32_t offset) {
    auto at = keys.lower_bound(key);
    if (at != keys.end() && at->first == key)
      at->second = offset;
    else
      keys.emplace_hint(at, key, offset);
  }
  void remove(std::string_view key) {
    auto at = keys.find(key);
    if (at != keys.end()) keys.erase(at);
  }

  void erase(Map::iterator it) {
    if (valid && cur == it) {
      cur = std::next(it);
      before = true;
    }
    keys.erase(it);
  }

  // The length of a sound entry at pos, 0 when there is none there.
  static size_t EntryAt(const unsigned char* base, size_t size, size_t pos) {
    if (pos + kEntryHeader > size) return 0;
    const unsigned char* p = base + pos;
    size_t k1 = Get16(p + 6), k2 = Get16(p + 8);
    uint8_t op = p[4];
    if (k1 == 0 || k1 > size_t(YSZCB_MAXKEY) || k2 > size_t(YSZCB_MAXKEY)) return 0;
    if (op != kPut && op != kDelete && op != kMove) return 0;
    if ((op == kMove) != (k2 != 0)) return 0;
    size_t len = kEntryHeader + k1 + k2;
    if (pos + len > size || Crc32(p + 4, len - 4) != Get32(p)) return 0;
    return len;
  }

  void apply(const unsigned char* p) {
    size_t k1 = Get16(p + 6), k2 = Get16(p + 8);
    std::string_view key(reinterpret_cast<const char*>(p + kEntryHeader), k1);
    uint32_t offset = Get32(p + 12);
    switch (p[4]) {
      case kPut: put(key, offset); break;
      case kDelete: remove(key); break;
      default:
        remove(key);
        put(std::string_view(reinterpret_cast<const char*>(p + kEntryHeader + k1), k2), offset);
        break;
    }
  }

  // Reads the log. An entry that fails its check is skipped and reading goes on at the
  // next sound entry; only an incomplete last entry (what a dying writer leaves) is dropped
  // quietly and cut off. Damage anywhere else is kept in the file and noted in `damage`.
  bool load() {
    std::string data;
    int64_t size = file->Size();
    if (size < int64_t(kFileHeader)) return false;
    data.resize(size_t(size));
    if (file->ReadAt(0, data.data(), data.size()) != long(data.size())) return false;
    if (std::memcmp(data.data(), kMagic, sizeof kMagic) != 0) return false;
    const auto* base = reinterpret_cast<const unsigned char*>(data.data());
    const size_t n = data.size();
    size_t pos = kFileHeader;
    size_t validEnd = pos;
    while (pos < n) {
      if (size_t len = EntryAt(base, n, pos)) {
        apply(base + pos);
        pos += len;
        validEnd = pos;
        ++entries;
        continue;
      }
      size_t next = pos + 1;
      while (next < n && !EntryAt(base, n, next)) ++next;
      if (next >= n && Torn(base, n, pos)) {
        damage.tornTail = true;
        break;
      }
      if (damage.damagedRegions++ == 0) damage.firstDamage = pos;
      damage.damagedBytes += next - pos;
      pos = next;
      validEnd = pos;
    }
    end = validEnd;
    // Cut off what a dying writer left half written; if that fails the next entry
    // overwrites it anyway.
    if (writable && damage.tornTail) file->Truncate(validEnd);
    return true;
  }

  // A bad stretch that ends the file is a torn write when it is cut short: too short for
  // an entry's header, or shorter than its header says. A complete entry that fails its
  // check is damage, even at the end.
  static bool Torn(const unsigned char* base, size_t size, size_t pos) {
    if (pos + kEntryHeader > size) return true;
    const unsigned char* p = base + pos;
    return pos + kEntryHeader + Get16(p + 6) + Get16(p + 8) > size;
  }

  // Rewrites the log with one entry per key when most of it is superseded.
  // A damaged log is left as it is, so that what could not be read stays for whoever
  // looks into it.
  void compactIfWorthwhile() {
    if (!writable || !pending.empty() || damage.damagedRegions || entries <= 2 * long(keys.size()) + 1024) return;
    std::string tmp = path + ".tmp";
    vxio::FileSystem& fs = vxio::Current();
    auto out = fs.Open(tmp, vxio::OpenMode::kReadWriteCreate);
    if (!out) return;
    std::string buf(kFileHeader, '\0');
    std::memcpy(buf.data(), kMagic, sizeof kMagic);
    Put32(reinterpret_cast<unsigned char*>(buf.data()) + 8, uint32_t(g_keyLength.load()));
    bool ok = out->Truncate(0);
    for (const auto& [key, offset] : keys) {
      std::string e(kEntryHeader + key.size(), '\0');
      auto* p = reinterpret_cast<unsigned char*>(e.data());
      p[4] = kPut;
      Put16(p + 6, uint32_t(key.size()));
      Put32(p + 12, offset);
      std::memcpy(p + kEntryHeader, key.data(), key.size());
      Put32(p, Crc32(p + 4, e.size() - 4));
      buf += e;
    }
    ok = ok && out->WriteAt(0, buf.data(), buf.size()) && out->Sync();
    out.reset();
    if (!ok || !fs.Rename(tmp, path)) {
      fs.Remove(tmp);
      return;
    }
    auto reopened = fs.Open(path, vxio::OpenMode::kReadWrite);
    if (!reopened) {
      writable = false;  // the old handle names the replaced file; stop writing to it
      return;
    }
    file = std::move(reopened);
    end = buf.size();
    entries = long(keys.size());
  }
};

void yszcbini(int keyLength, int) { g_keyLength.store(keyLength); }

YSZCB_HANDLE yszcbopn(const char* path, int mode, int) {
  if (!path || !*path) return nullptr;
  auto ix = std::make_unique<YszcbIndex>();
  ix->path = path;
  ix->writable = mode == 2;
  ix->file = vxio::Current().Open(path, ix->writable ? vxio::OpenMode::kReadWrite : vxio::OpenMode::kRead);
  if (!ix->file || !ix->load()) return nullptr;
  return ix.release();
}

YSZCB_HANDLE yszcbcrt(const char* path, int, int) {
  if (!path || !*path) return nullptr;
  vxio::FileSystem& fs = vxio::Current();
  auto ix = std::make_unique<YszcbIndex>();
  ix->path = path;
  ix->writable = true;
  ix->file = fs.Open(path, vxio::OpenMode::kReadWriteCreate);
  if (!ix->file) return nullptr;
  int64_t size = ix->file->Size();
  if (size < 0) return nullptr;
  // Only a file cut short while its header was written may be created over.
  if (size >= int64_t(kFileHeader)) return nullptr;
  if (size > 0) {
    char got[kFileHeader];
    if (ix->file->ReadAt(0, got, size_t(size)) != long(size) ||
        std::memcmp(got, kMagic, std::min(size_t(size), sizeof kMagic)) != 0)
      return nullptr;
  }
  unsigned char head[kFileHeader] = {};
  std::memcpy(head, kMagic, sizeof kMagic);
  Put32(head + 8, uint32_t(g_keyLength.load()));
  if (!ix->file->Truncate(0) || !ix->file->WriteAt(0, head, sizeof head)) return nullptr;
  return ix.release();
}

int yszcbfls(YSZCB_HANDLE ix) {
  if (!ix) return YSZCB_ERROR;
  if (!ix->writePending()) return YSZCB_ERROR;
  ix->compactIfWorthwhile();
  return YSZCB_OK;
}

int yszcbdly(YSZCB_HANDLE ix, long bytes) {
  if (!ix || bytes < 0) return YSZCB_ERROR;
  if (bytes == 0 && !ix->writePending()) return YSZCB_ERROR;
  ix->delay = size_t(bytes);
  return YSZCB_OK;
}

int yszcbwrt(YSZCB_HANDLE ix) {
  if (!ix) return YSZCB_ERROR;
  return ix->writePending() ? YSZCB_OK : YSZCB_ERROR;
}

int yszcbclo(YSZCB_HANDLE ix) {
  if (!ix) return YSZCB_ERROR;
  ix->writePending();
  ix->compactIfWorthwhile();
  if (ix->writable) ix->file->Sync();
  delete ix;
  return YSZCB_OK;
}

int yszcbins(YSZCB_HANDLE ix, const char* key, int keyLength, uint32_t offset, int) {
  if (!ix || !ValidKey(key, keyLength)) return YSZCB_ERROR;
  std::string_view k(key, size_t(keyLength));
  auto at = ix->keys.lower_bound(k);
  if (at != ix->keys.end() && at->first == k) return 0;
  if (!ix->append(kPut, k, offset)) return YSZCB_ERROR;
  ix->keys.emplace_hint(at, k, offset);
  return YSZCB_OK;
}

int yszcbfnd(YSZCB_HANDLE ix, const char* key, int keyLength, uint32_t* offset) {
  if (!ix || !key || keyLength < 0) return YSZCB_ERROR;
  std::string_view k(key, size_t(keyLength));
  auto it = ix->keys.lower_bound(k);
  if (it == ix->keys.end()) {
    ix->valid = false;
    return YSZCB_EOI;
  }
  ix->cur = it;
  ix->valid = true;
  ix->before = false;
  if (offset) *offset = it->second;
  return it->first == k ? YSZCB_FOUND : YSZCB_NOTFOUND;
}

int yszcbmod(YSZCB_HANDLE ix, const char* oldKey, int oldLength, uint32_t oldOffset, const char* newKey,
             int newLength, uint32_t newOffset, int) {
  if (!ix || !ValidKey(oldKey, oldLength) || !ValidKey(newKey, newLength)) return YSZCB_ERROR;
  std::string_view ok(oldKey, size_t(oldLength)), nk(newKey, size_t(newLength));
  auto it = ix->keys.find(ok);
  if (it == ix->keys.end() || it->second != oldOffset) return 0;
  if (ok == nk) {
    if (!ix->append(kPut, nk, newOffset)) return YSZCB_ERROR;
    it->second = newOffset;
    return YSZCB_OK;
  }
  if (ix->keys.find(nk) != ix->keys.end()) return 0;
  if (!ix->append(kMove, ok, newOffset, nk)) return YSZCB_ERROR;
  ix->erase(it);
  ix->keys.emplace(nk, newOffset);
  return YSZCB_OK;
}

int yszcbdel(YSZCB_HANDLE ix, const char* key, int keyLength, uint32_t offset) {
  if (!ix || !ValidKey(key, keyLength)) return YSZCB_ERROR;
  std::string_view k(key, size_t(keyLength));
  auto it = ix->keys.find(k);
  if (it == ix->keys.end() || it->second != offset) return 0;
  if (!ix->append(kDelete, k, 0)) return YSZCB_ERROR;
  ix->erase(it);
  return YSZCB_OK;
}

int yszcbhd(YSZCB_HANDLE ix, uint32_t* offset) {
  if (!ix) return YSZCB_ERROR;
  if (ix->keys.empty()) {
    ix->valid = false;
    return YSZCB_EOI;
  }
  ix->cur = ix->keys.begin();
  ix->valid = true;
  ix->before = false;
  if (offset) *offset = ix->cur->second;
  return YSZCB_OK;
}

int yszcbnxt(YSZCB_HANDLE ix, uint32_t* offset) {
  if (!ix || !ix->valid) return YSZCB_ERROR;
  if (ix->before)
    ix->before = false;
  else if (ix->cur != ix->keys.end())
    ++ix->cur;
  if (ix->cur == ix->keys.end()) return YSZCB_EOI;
  if (offset) *offset = ix->cur->second;
  return YSZCB_OK;
}

int yszcbkey(YSZCB_HANDLE ix, char* buf, int bufLength) {
  if (!ix || !ix->valid || ix->cur == ix->keys.end() || !buf) return YSZCB_ERROR;
  const YszcbIndex::Key& k = ix->cur->first;
  if (bufLength < 0 || k.size() + 1 > size_t(bufLength)) return YSZCB_ERROR;
  std::memcpy(buf, k.data(), k.size());
  buf[k.size()] = '\0';
  return YSZCB_OK;
}

int yszcbmrk(YSZCB_HANDLE ix) {
  if (!ix || !ix->valid || ix->cur == ix->keys.end()) return YSZCB_ERROR;
  ix->mark.assign(ix->cur->first.data(), ix->cur->first.size());
  ix->markBefore = ix->before;
  ix->hasMark = true;
  return YSZCB_OK;
}

int yszcbfmk(YSZCB_HANDLE ix, uint32_t* offset) {
  if (!ix || !ix->hasMark) return YSZCB_ERROR;
  auto it = ix->keys.lower_bound(std::string_view(ix->mark));
  bool exact = it != ix->keys.end() && std::string_view(it->first) == ix->mark;
  ix->cur = it;
  ix->valid = true;
  ix->before = !exact || ix->markBefore;
  if (offset) *offset = it != ix->keys.end() ? it->second : 0;
  return YSZCB_OK;
}

long yszcbcnt(YSZCB_HANDLE ix) { return ix ? long(ix->keys.size()) : -1; }

int yszcbdmg(YSZCB_HANDLE ix, YszcbDamage* damage) {
  if (!ix) return YSZCB_ERROR;
  if (damage) *damage = ix->damage;
  return ix->damage.damagedRegions ? 1 : 0;
}
