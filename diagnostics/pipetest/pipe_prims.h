// The named-pipe layer under the channel's pipe transport: server pipes with their security,
// overlapped connects with a time limit, client opens that wait while a pipe is busy, reads,
// writes, closes and disconnects, each with its messages.
//
//   if (ServerCreatePipe(anchor, kRoleProbe) == 0 && AcceptConnection(anchor->probe_pipe, 600) == 0)
//     n = ReadPipe(anchor->probe_pipe, buf, sizeof buf);
#pragma once

#include <cstdint>

#include "diagnostics/pipetest/channel.h"

constexpr int kRoleCollector = 0;
constexpr int kRoleProbe = 1;
// ClientOpenPipe flag bit: read and write (otherwise read only).
constexpr int kOpenReadWrite = 2;

// Set by the probe program before it touches the channel.
extern int probe_mode;

int ServerCreatePipe(ipc_anchor* anchor, int role);
int AcceptConnection(HANDLE pipe, int seconds);
HANDLE ClientOpenPipe(const char* name, int flags);
int ReadPipe(HANDLE pipe, void* buffer, int count);
int WritePipe(HANDLE pipe, const void* buffer, int count);
void ClosePipeHandle(HANDLE handle);
void DisconnectPipe(HANDLE pipe);
// The process-wide descriptor with no access list. Pipes here stay owner-only whatever it
// says; it is kept for the callers that pass it.
struct NullDaclDescriptor {
  uint8_t revision;
  bool dacl_present;
  bool dacl_defaulted;
  const void* dacl;
};
int MakeNullDaclDescriptor(NullDaclDescriptor** out);
HANDLE GetPipeHandle(ipc_anchor* anchor, int which);
// "\\.\pipe\" + name, or empty when the result would not fit a pipe name.
bool OsPipeName(const char* name, char* out, size_t size);
