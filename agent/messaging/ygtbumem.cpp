#include "agent/messaging/ygtbumem.h"

#include <string.h>

#include <atomic>
#include <mutex>
#include <unordered_map>

#include "agent/messaging/internal/ygtballoc.h"
#include "runtime/yrs/ras1.h"

RAS1_UNIT("ygtbumem");

namespace {

// A chunk starts with the link to the previous chunk, padded so that elements stay aligned.
constexpr unsigned long kChunkHeader = 16;

// Free elements and chunks hold their link in their first word; element sizes are multiples of
// 4, so the word is read and written without assuming its alignment.
void* LinkOf(void* p) {
  void* next;
  memcpy(&next, p, sizeof next);
  return next;
}
void SetLink(void* p, void* next) { memcpy(p, &next, sizeof next); }

// ---- per-thread caches ----
//
// A thread that gives an element back and takes one again does so without the pool's lock.
// Each thread keeps a few elements of a few pools; a pool is known by an id that is never
// reused, so a cache of a pool that is gone is recognised and dropped without being touched.

constexpr int kSlots = 8;
constexpr int kPerSlot = 128;

std::atomic<uint64_t> g_nextId{1};

// Pools alive, by id; taken only when a cache is evicted or a thread ends.
std::mutex& RegistryMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::unordered_map<uint64_t, MemPool*>& Registry() {
  static auto* r = new std::unordered_map<uint64_t, MemPool*>;
  return *r;
}


struct Slot {
  uint64_t id;
  void* head;
  int count;
};

// Gives a slot's elements back to their pool when it is still alive.
void Flush(Slot& s) {
  if (s.id == 0) return;
  if (s.count > 0) {
    std::lock_guard lock(RegistryMutex());
    auto it = Registry().find(s.id);
    if (it != Registry().end()) {
      for (void* e = s.head; e;) {
        void* next = LinkOf(e);
        it->second->giveBack(e);
        e = next;
      }
    }
  }
  s = Slot{0, nullptr, 0};
}

// Plain data, so that reaching it costs no initialisation check; the guard below, made when
// a thread first keeps an element, flushes it when the thread ends.
struct Cache {
  Slot slots[kSlots];
  int nextVictim;
  bool guarded;
};

__attribute__((tls_model("initial-exec"))) thread_local Cache t_cache;

struct CacheGuard {
  ~CacheGuard() {
    for (Slot& s : t_cache.slots) Flush(s);
  }
};
thread_local CacheGuard t_guard;


uint64_t RegisterPool(MemPool* pool) {
  uint64_t id = g_nextId.fetch_add(1, std::memory_order_relaxed);
  std::lock_guard lock(RegistryMutex());
  Registry()[id] = pool;
  return id;
}

void UnregisterPool(uint64_t id) {
  std::lock_guard lock(RegistryMutex());
  Registry().erase(id);
}

void* TakeCached(uint64_t id) {
  for (Slot& s : t_cache.slots) {
    if (s.id != id || s.count == 0) continue;
    void* e = s.head;
    s.head = LinkOf(e);
    --s.count;
    return e;
  }
  return nullptr;
}

bool KeepCached(uint64_t id, void* element) {
  Slot* free = nullptr;
  for (Slot& s : t_cache.slots) {
    if (s.id == id) {
      if (s.count >= kPerSlot) return false;
      SetLink(element, s.head);
      s.head = element;
      ++s.count;
      return true;
    }
    if (!free && s.id == 0) free = &s;
  }
  if (!t_cache.guarded) {
    t_cache.guarded = true;
    (void)&t_guard;  // constructs it, so that it runs at the thread's end
  }
  if (!free) {
    free = &t_cache.slots[t_cache.nextVictim];
    t_cache.nextVictim = (t_cache.nextVictim + 1) % kSlots;
    Flush(*free);
  }
  free->id = id;
  SetLink(element, nullptr);
  free->head = element;
  free->count = 1;
  return true;
}


}  // namespace

MemPool::MemPool(unsigned long elementSize, unsigned long perChunk)
    : _size((elementSize + 3) & ~3ul), _perChunk(perChunk), _free(nullptr), _chunks(nullptr), _id(0) {
  RAS1_ENTRY("MemPool::MemPool");
  // A free element carries the free-list link, so it is at least a pointer wide.
  if (_size < sizeof(void*)) _size = sizeof(void*);
  BSS1_InitializeLock(&_lock);
  _id = RegisterPool(this);
  RAS1_LINE(RAS1_STATE, "New MemPool %d elements of size %d bytes.", static_cast<int>(_perChunk),
            static_cast<int>(_size));
}

MemPool::~MemPool() {
  UnregisterPool(_id);
  // Elements of a pool do not outlive it; giving its chunks back keeps short-lived pools from
  // leaking. The process-wide pools live as long as the process.
  for (void* c = _chunks; c;) {
    void* next = LinkOf(c);
    agtbase::internal::Release(c);
    c = next;
  }
  BSS1_DestroyLock(&_lock);
}

MemPool& MemPool::operator=(const MemPool& other) {
  if (this == &other) return *this;
  BSS1_GetLock(&_lock);
  if (!_free && !_chunks) {
    _size = other._size;
    _perChunk = other._perChunk;
  }
  BSS1_ReleaseLock(&_lock);
  return *this;
}

void MemPool::grow() {
  if (_perChunk == 0) return;
  unsigned long bytes = _perChunk * _size;
  if (bytes / _size != _perChunk || bytes > ~0ul - kChunkHeader) return;
  char* chunk = static_cast<char*>(agtbase::internal::Allocate(bytes + kChunkHeader, "MemPool"));
  if (!chunk) return;
  SetLink(chunk, _chunks);
  _chunks = chunk;
  char* first = chunk + kChunkHeader;
  for (unsigned long i = 0; i + 1 < _perChunk; ++i) SetLink(first + i * _size, first + (i + 1) * _size);
  SetLink(first + (_perChunk - 1) * _size, nullptr);
  _free = first;
}

void* MemPool::alloc() {
  if (void* cached = TakeCached(_id)) return cached;
  BSS1_GetLock(&_lock);
  if (!_free) grow();
  void* element = _free;
  if (element) _free = LinkOf(element);
  BSS1_ReleaseLock(&_lock);
  return element;
}

void MemPool::unalloc(void* element) {
  if (!element) return;
  if (KeepCached(_id, element)) return;
  giveBack(element);
}

void MemPool::giveBack(void* element) {
  BSS1_GetLock(&_lock);
  SetLink(element, _free);
  _free = element;
  BSS1_ReleaseLock(&_lock);
}
