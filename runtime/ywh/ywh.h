// Threads: POSIX threads with the product's error numbers.
//
// Every call returns 0 or an error number (never -1 with errno): 11 (YWH_TIMEDOUT) for a
// timed wait whose deadline passed, 4 for an interrupted wait, 16 for a busy mutex, 22 for a
// bad argument. The types are the POSIX ones, so static initialisers and cleanup handlers of
// <pthread.h> work with them.
//
// Timed waits take an absolute deadline on the clock of BSS1_GetTime (the installed clock of
// platform/clock.h): the wait ends with 11 once that clock reaches the deadline, also when a
// test moves a fake clock past it. Conditions keep the default clock attribute (a condition
// made with another clock is not supported by the timed wait).
#pragma once

#include <pthread.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

#define YWH_TIMEDOUT 11

typedef pthread_t ywh_t;
typedef pthread_attr_t ywh_attr_t;
typedef pthread_mutex_t ywh_mutex_t;
typedef pthread_mutexattr_t ywh_mutexattr_t;
typedef pthread_cond_t ywh_cond_t;
typedef pthread_condattr_t ywh_condattr_t;

#define YWH_MUTEX_INITIALIZER PTHREAD_MUTEX_INITIALIZER
#define YWH_COND_INITIALIZER PTHREAD_COND_INITIALIZER

int ywh_create(ywh_t* thread, const ywh_attr_t* attr, void* (*start)(void*), void* argument);
int ywh_detach(ywh_t thread);
int ywh_join(ywh_t thread, void** result);
ywh_t ywh_self(void);
int ywh_equal(ywh_t a, ywh_t b);
void ywh_yield(void);
[[noreturn]] void ywh_exit(void* result);

int ywh_attr_init(ywh_attr_t* attr);
int ywh_attr_destroy(ywh_attr_t* attr);

int ywh_mutex_init(ywh_mutex_t* mutex, const ywh_mutexattr_t* attr);
int ywh_mutex_destroy(ywh_mutex_t* mutex);
int ywh_mutex_lock(ywh_mutex_t* mutex);
int ywh_mutex_trylock(ywh_mutex_t* mutex);
int ywh_mutex_unlock(ywh_mutex_t* mutex);

int ywh_cond_init(ywh_cond_t* cond, const ywh_condattr_t* attr);
int ywh_cond_destroy(ywh_cond_t* cond);
int ywh_cond_wait(ywh_cond_t* cond, ywh_mutex_t* mutex);
// Waits until signalled or until the BSS1_GetTime clock reaches *deadline (then 11).
int ywh_cond_timedwait(ywh_cond_t* cond, ywh_mutex_t* mutex, const struct timespec* deadline);
int ywh_cond_signal(ywh_cond_t* cond);
int ywh_cond_broadcast(ywh_cond_t* cond);

#ifdef __cplusplus
}
#endif
