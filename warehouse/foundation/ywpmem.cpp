/*
 * Heap blocks come from calloc and are always zero-filled; a request for 0 bytes is rounded up to
 * 1 byte, so success never returns an empty block. The owner, source, line and tag arguments are
 * ignored here, and VXFree traces each non-null address before freeing it.
 */
#include "warehouse/foundation/ywpmem.h"

#include <stdlib.h>
#include <string.h>

#include "runtime/yrs/ras1.h"

RAS1_UNIT("ywpmem");

void* VXMalloc(size_t size, const void*, const char*, int, const char*) {
  return calloc(1, size ? size : 1);
}

void VXFree(void* block) {
  RAS1_ENTRY("VXFree");
  if (block) RAS1_LINE(RAS1_STATE, "Freeing 0x%p", block);
  free(block);
}

char* VXStrdup(const char* text, const void* owner, const char* source, int line) {
  if (!text) return nullptr;
  size_t n = strlen(text) + 1;
  char* p = static_cast<char*>(VXMalloc(n, owner, source, line, "@dup"));
  if (p) memcpy(p, text, n);
  return p;
}

// Serves the operators of VX_TRACKED_OPERATORS, with a fixed source and tag in place of the
// caller's.
void* VXNew(size_t size) { return VXMalloc(size, nullptr, "ywpmem", 172, "@new"); }
void VXDelete(void* block) { VXFree(block); }

void* VXZeroFill(void* block, size_t length) {
  if (block) memset(block, 0, length);
  return block;
}

// Only traces entry and exit; it reports nothing about the blocks.
void showMemory() {
  RAS1_ENTRY("showMemory");
  RAS1_ENTER();
  RAS1_EXIT_VOID();
}
