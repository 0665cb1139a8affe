// Resource registry: objects entered under a class and a handle, with use counts. Creating a
// handle counts one use (the creator's); RES1_Use adds one, RES1_Drop ends one. After
// RES1_Destroy no new use is granted, and the class's destroy routine gets the object once,
// when the last use ends. Handles are not reused soon (as alias numbers).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t RES1_Class;
typedef void (*RES1_DestroyRoutine)(void* object);

#define RES1_NOT_FOUND 1      // unknown handle or class
#define RES1_WRONG_CLASS 2    // the handle belongs to another class
#define RES1_DESTROYED 3      // the handle is marked destroyed
#define RES1_BAD_ARGUMENT 4

// A new class; 0 and its number.
int RES1_Register(RES1_Class* cls, RES1_DestroyRoutine destroy, const char* name, int nameLength);
// Enters object; 0 and its handle, with one use counted. flags is 0.
int RES1_Create(uint32_t* handle, RES1_Class cls, int flags, void* object);
// Counts a use and gives the object; fails once the handle is destroyed.
int RES1_Use(uint32_t handle, RES1_Class cls, void** object);
// Ends one use; the last use of a destroyed handle runs the destroy routine (on this thread).
int RES1_Drop(uint32_t handle);
// Marks the handle destroyed; with no use left the routine runs at once.
int RES1_Destroy(uint32_t handle);

#ifdef __cplusplus
}
#endif
