// Handing bytes to a write stream's I/O routine, shared by the writers, flush and close.
//
//   if (!tcstream::SendHeld(stream)) ...           // the routine failed; held keeps the rest
//   int sent = tcstream::Send(stream, bytes, n);    // n, or the bytes taken before a failure
#pragma once

#include "nls/ylg.h"

namespace tcstream {

// A routine that takes nothing this many times in a row counts as failed.
constexpr int kMaxIdleCalls = 64;

int Send(TCStream* stream, const uint8_t* bytes, int n);
bool SendHeld(TCStream* stream);

}  // namespace tcstream
