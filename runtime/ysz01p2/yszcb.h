// Ordered on-disk key index with one cursor and one mark.
//
//   yszcbini(10, 4096);
//   YSZCB_HANDLE ix = yszcbopn("C:\\portal\\store.idx", 2, 0);
//   if (!ix) ix = yszcbcrt("C:\\portal\\store.idx", 0, 512);
//   yszcbins(ix, "A\"x", 3, 4096, 0);
//   uint32_t at; if (yszcbfnd(ix, "A\"x", 3, &at) == YSZCB_FOUND) ...
//   yszcbclo(ix);
//
// Keys are byte strings of 1 to 255 bytes, ordered bytewise (a key sorts before its own
// extensions); each maps to one 32-bit offset. The index is held in memory and kept on
// disk as a log of checksummed entries, one written per change before it takes effect, so
// a process that dies at any point leaves every completed change readable and nothing half
// applied; a log with many superseded entries is rewritten through a temporary copy when
// the index is flushed or closed. A handle is for one thread at a time.
//
// Gathered writes: after yszcbdly(ix, bytes) the entries are gathered in memory and written
// in blocks of about that size (also by yszcbwrt, yszcbfls and yszcbclo). A process that dies
// then loses the entries not yet written, never a part of one: the caller must be able to
// rebuild them (the record store does so from its data file) and must not reuse what a
// written entry still names before yszcbwrt has written the change that frees it.
//
// Opening tells a torn last entry (cut short by a dying writer: dropped and cut off) from
// damage (an entry that fails its check with sound entries after it, or a complete last
// entry that fails it): a damaged entry is skipped, reading goes on at the next sound one,
// nothing is cut away, and yszcbdmg reports it. The keys of damaged entries are lost to
// the index; a damaged log is not compacted, so the damaged bytes stay in the file.
//
// Cursor: yszcbfnd and yszcbhd place it, yszcbnxt advances it, yszcbkey reads its key.
// yszcbmrk remembers its key and yszcbfmk comes back to it; when that key was deleted in
// between, the cursor comes back just before the next greater key, so yszcbnxt lands there.
#pragma once

#include <cstdint>

struct YszcbIndex;
using YSZCB_HANDLE = YszcbIndex*;

constexpr int YSZCB_OK = 1;
constexpr int YSZCB_FOUND = 2;
constexpr int YSZCB_NOTFOUND = 3;  // cursor at the next greater key
constexpr int YSZCB_ERROR = -1;
constexpr int YSZCB_EOI = -3;      // no key at or after the one asked for
constexpr int YSZCB_MAXKEY = 255;

// Key length and cache size for indexes opened or created afterwards. The key length is
// recorded in a new index; keys of up to YSZCB_MAXKEY bytes are accepted regardless.
void yszcbini(int keyLength, int cacheSize);
// Opens an existing index (mode 2: read and write; otherwise read only); 0 when it does not
// exist or is not an index.
YSZCB_HANDLE yszcbopn(const char* path, int mode, int flags);
// Creates an index; 0 when it cannot, and for a path that already holds data.
YSZCB_HANDLE yszcbcrt(const char* path, int flags, int pageSize);
int yszcbfls(YSZCB_HANDLE ix);
// Gathers entries up to `bytes` before writing them (0: each entry written as it comes,
// the default). 1, or -1 on error.
int yszcbdly(YSZCB_HANDLE ix, long bytes);
// Writes the gathered entries: 1, or -1 when the write failed (they stay gathered).
int yszcbwrt(YSZCB_HANDLE ix);
int yszcbclo(YSZCB_HANDLE ix);

// 1 inserted, 0 the key exists, -1 error.
int yszcbins(YSZCB_HANDLE ix, const char* key, int keyLength, uint32_t offset, int flags);
// 2, 3, -3 or -1 as above; `offset` gets the offset at the cursor.
int yszcbfnd(YSZCB_HANDLE ix, const char* key, int keyLength, uint32_t* offset);
// Points `oldKey` (which must hold `oldOffset`) at `newOffset`, renamed to `newKey`: 1 done,
// 0 no such key or offset, -1 error.
int yszcbmod(YSZCB_HANDLE ix, const char* oldKey, int oldLength, uint32_t oldOffset, const char* newKey,
             int newLength, uint32_t newOffset, int flags);
// 1 deleted, 0 no such key with that offset, -1 error.
int yszcbdel(YSZCB_HANDLE ix, const char* key, int keyLength, uint32_t offset);
// 1 at the first key, -3 empty.
int yszcbhd(YSZCB_HANDLE ix, uint32_t* offset);
// 1 advanced, -3 past the last key, -1 no cursor.
int yszcbnxt(YSZCB_HANDLE ix, uint32_t* offset);
// Copies the cursor's key, terminated, into `buf`: 1, or -1 with no key there or no room.
int yszcbkey(YSZCB_HANDLE ix, char* buf, int bufLength);
int yszcbmrk(YSZCB_HANDLE ix);
int yszcbfmk(YSZCB_HANDLE ix, uint32_t* offset);
// Number of keys (tests and tools).
long yszcbcnt(YSZCB_HANDLE ix);

// What opening found wrong with the index file.
struct YszcbDamage {
  long damagedRegions = 0;   // stretches that failed their checks (their entries are lost)
  uint64_t damagedBytes = 0;
  uint64_t firstDamage = 0;  // file offset of the first
  bool tornTail = false;     // an incomplete last entry was dropped (not damage)
};
// 1 when the index is damaged, 0 when not (a torn last entry is not damage), -1 error.
int yszcbdmg(YSZCB_HANDLE ix, YszcbDamage* damage);
