// MemPool: fixed-size elements carved from chunks of the general heap, handed out and taken
// back by a pointer swap under one lock. A pool only grows while it lives. Each thread keeps
// a few given-back elements of its own, which it takes again without the lock.
//
//   MemPool pool(sizeof(Node), 400);
//   void* p = pool.alloc();          // null when no chunk can be had
//   pool.unalloc(p);                 // p is the next element handed out
#pragma once

#include <stdint.h>

#include "runtime/yrs/bss1.h"

class MemPool {
 public:
  MemPool(unsigned long elementSize, unsigned long perChunk);
  ~MemPool();
  // A copy gets the shape (element size, per chunk) and no elements of its own yet: two
  // pools never share a free list.
  MemPool& operator=(const MemPool& other);

  void* alloc();
  void unalloc(void* element);

  unsigned long elementSize() const { return _size; }
  // Onto the shared free list, under the lock (the per-thread caches give elements back so).
  void giveBack(void* element);

 private:
  void grow();

  unsigned long _size;
  unsigned long _perChunk;
  void* _free;
  BSS1_Lock _lock;
  void* _chunks;  // chunks carved so far, freed with the pool
  uint64_t _id;   // for the per-thread caches
};
