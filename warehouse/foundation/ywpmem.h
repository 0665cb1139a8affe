// Tracked memory: zero-filled heap blocks. Owner, source and tag are for tracing only.
#pragma once

#include <stddef.h>

void* VXMalloc(size_t size, const void* owner, const char* source, int line, const char* tag);
void VXFree(void* block);
char* VXStrdup(const char* text, const void* owner, const char* source, int line);
void* VXNew(size_t size);
void VXDelete(void* block);
void* VXZeroFill(void* block, size_t length);
template <class T>
inline T VXNewResult(T p) { return p; }
void showMemory();

// Objects of the exporter framework come zero-filled from the tracked allocator.
#define VX_TRACKED_OPERATORS                                             \
  static void* operator new(size_t size) {                               \
    void* p = VXNew(size);                                               \
    if (!p) throw std::bad_alloc();                                      \
    return p;                                                            \
  }                                                                      \
  static void* operator new(size_t size, const std::nothrow_t&) noexcept { return VXNew(size); } \
  static void operator delete(void* p) noexcept { VXDelete(p); }
