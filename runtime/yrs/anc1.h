// Alias table: small nonzero numbers that stand for pointers, safe to hand to a peer and to
// check later. A released number is not handed out again until about 2^32 further
// reservations, so a stale number finds nothing rather than a newer object.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#define ANC1_NOT_FOUND 1
#define ANC1_BAD_ARGUMENT 2

// 0 and a nonzero handle for pointer; ANC1_BAD_ARGUMENT for a null handle out.
int ANC1_ReserveAlias(uint32_t* handle, void* pointer);
// 0 and the pointer; ANC1_NOT_FOUND (and null) when the handle is not reserved.
int ANC1_ConvertAlias(uint32_t handle, void** pointer);
// 0, or ANC1_NOT_FOUND.
int ANC1_ReleaseAlias(uint32_t handle);

#ifdef __cplusplus
}
#endif
