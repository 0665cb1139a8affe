#include "agent/messaging/ygtbumem.h"

#include <string.h>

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

}  // namespace

MemPool::MemPool(unsigned long elementSize, unsigned long perChunk)
    : _size((elementSize + 3) & ~3ul), _perChunk(perChunk), _free(nullptr), _chunks(nullptr) {
  RAS1_ENTRY("MemPool::MemPool");
  // A free element carries the free-list link, so it is at least a pointer wide.
  if (_size < sizeof(void*)) _size = sizeof(void*);
  BSS1_InitializeLock(&_lock);
  RAS1_LINE(RAS1_STATE, "New MemPool %d elements of size %d bytes.", static_cast<int>(_perChunk),
            static_cast<int>(_size));
}

MemPool::~MemPool() {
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
  BSS1_GetLock(&_lock);
  if (!_free) grow();
  void* element = _free;
  if (element) _free = LinkOf(element);
  BSS1_ReleaseLock(&_lock);
  return element;
}

void MemPool::unalloc(void* element) {
  if (!element) return;
  BSS1_GetLock(&_lock);
  SetLink(element, _free);
  _free = element;
  BSS1_ReleaseLock(&_lock);
}
