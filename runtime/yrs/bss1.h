// Base services: once-gates, locks, settings, time, sleep, tokenizer and per-process or
// per-thread data resolvers.
//
// Settings (BSS1_GetEnv): the process environment first (name exact, then without regard to
// case), then the environment files. The files are named by the process setting YRS_ENVFILE,
// a ';'-separated list of paths (Windows paths are mapped under the computer root), read in
// list order; the first file that sets a name gives its value. File format: NAME=VALUE lines;
// blank lines and lines starting with '*' or '#' are skipped; blanks around the name and
// trailing blanks and CR of the value are dropped; within one file the last line for a name
// counts; names compare without regard to case. The files are read on first use and again on
// yrs::ReloadSettings().
//
// Time (BSS1_GetTime, BSS1_Sleep) goes through the installed clock of platform/clock.h; under
// a fake clock the sub-second part is 0.
#pragma once

#include <pthread.h>
#include <stdint.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

// A once-gate word: 0 at start, positive while its routine runs, negative once done.
typedef int BSS1_OnceGate;
#define BSS1_ONCE_INIT 0

// Runs routine(argument) once per gate. Concurrent callers return after it has ended. When
// the routine ends by an exception, the gate opens again (a later caller runs it) and the
// exception goes on to the caller that ran it. Returns 0.
int BSS1_InitializeOnce(BSS1_OnceGate* gate, void (*routine)(void*), void* argument, const char* file,
                        int line);
#define BSS1_ONCE_DONE(gate) (__atomic_load_n(&(gate), __ATOMIC_ACQUIRE) < 0)
// Skips the call once the gate reads done.
#define BSS1_INITIALIZE_ONCE(gate, routine, argument) \
  (BSS1_ONCE_DONE(gate) ? 0 : BSS1_InitializeOnce(&(gate), (routine), (argument), __FILE__, __LINE__))

// A lock; the owning thread may take it again (it is released as often as taken).
typedef struct BSS1_Lock {
  pthread_mutex_t mutex;
} BSS1_Lock;
// Each returns 0, or the threads library's error number.
int BSS1_InitializeLock(BSS1_Lock* lock);
int BSS1_GetLock(BSS1_Lock* lock);
int BSS1_ReleaseLock(BSS1_Lock* lock);
int BSS1_DestroyLock(BSS1_Lock* lock);

// The setting's text, else defaultValue (which may be null). The text stays valid for the
// life of the process.
const char* BSS1_GetEnv(const char* name, const char* defaultValue);

// Calendar time: seconds since 1970 (UTC) and nanoseconds, the clock of YWH timed waits.
// Returns the seconds; out may be null.
time_t BSS1_GetTime(struct timespec* out);
void BSS1_Sleep(unsigned seconds);

// Next token of [*cursor, *cursor + *remaining): leading delimiters are skipped; the token
// ends at a delimiter, a NUL or the end. Sets *token and *tokenLength, moves the cursor past
// the token and its one ending delimiter (so the caller may overwrite that delimiter with a
// NUL) and returns 0; returns 1 when no token is left (then *tokenLength is 0).
int BSS1_Tokenize(char** cursor, int* remaining, char** token, int* tokenLength, const char* delimiters);

// 0 when the first length bytes of a and b are equal without regard to ASCII case
// (a NUL ends the comparison as in strncasecmp).
int BSS1_Match(const char* a, const char* b, int length);

// Control block of a data resolver, statically initialised as {size, init, term}.
typedef struct BSS1_ControlBlock {
  int size;                      // bytes of the data area
  void (*init)(void* data);      // called with the zero-filled area on first resolve
  void (*term)(void* data);      // called at process end (process) or thread end (thread)
  int gate;                      // resolver's word
  void* data;                    // process resolver: the area once initialised
  uintptr_t key;                 // resolver's word
} BSS1_ControlBlock;
// The process-wide data area of the block, initialised on the first call (once, like a
// once-gate). Null when the area cannot be allocated.
void* BSS1_ResolveProcess(BSS1_ControlBlock* block, const char* file, int line);
// The calling thread's data area of the block, initialised on the thread's first call; its
// term routine runs when the thread ends.
void* BSS1_ResolveThread(BSS1_ControlBlock* block, const char* file, int line);

#ifdef __cplusplus
}
#endif
