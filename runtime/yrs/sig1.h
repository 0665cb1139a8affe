// Signal handlers. The routine runs on a thread of the library, not in signal context, so it
// may take locks, trace and end the process.
//
// SIG1_TERMINATE (16) stands for "the process is asked to stop": SIGINT and SIGTERM. Any
// other number is the host's signal number.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

#define SIG1_TERMINATE 16

typedef void (*SIG1_Routine)(int signalNumber);
// Installs routine for the signal (null restores the default action); 0, or an error number.
int SIG1_Signal(int signalNumber, SIG1_Routine routine);

#ifdef __cplusplus
}
#endif
