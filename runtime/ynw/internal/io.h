// Blocking socket I/O that never raises SIGPIPE and survives EINTR.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "runtime/ynw/types.h"

namespace ynw::internal {

enum class ReadResult { kOk, kClosed, kError, kTimeout };

// Reads exactly n bytes. kClosed when the peer ended the stream before the first byte.
ReadResult ReadFull(int fd, void* buf, size_t n);
// The same, giving up with kTimeout when the bytes are not all there by `deadline`
// (CLOCK_MONOTONIC milliseconds, see NowMs).
ReadResult ReadFullBy(int fd, void* buf, size_t n, int64_t deadline);
// Waits until fd has something to read (or its peer closed): false when `deadline` passed first.
bool WaitReadableBy(int fd, int64_t deadline);
int64_t NowMs();
// Writes every byte of the vectors.
bool WriteAll(int fd, iovec* iov, int count);
// A connected stream socket to the address, waiting at most timeout_ms; -1 on failure.
int ConnectTo(const socket__addr_t* addr, uint32_t len, int timeout_ms, uint32_t* status);
void SetNoDelay(int fd);

}  // namespace ynw::internal

// A handle: a client binding, or the call handle the server hands to a stub.
struct ynw_binding {
  static constexpr uint32_t kLive = 0x594E5742;
  uint32_t magic = kLive;
  bool server_call = false;
  uuid__t object{};
  socket__addr_t addr{};   // the server (binding) or the caller (call handle)
  uint32_t addr_len = 0;
  std::mutex mu;           // one call at a time on a binding's connection
  int fd = -1;
  uint32_t next_call = 1;
};
