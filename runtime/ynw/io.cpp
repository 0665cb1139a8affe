// Socket I/O helpers.
#include "runtime/ynw/internal/io.h"

#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>

#include "runtime/ynw/internal/addr.h"

namespace ynw::internal {

// Partial reads accumulate and EINTR is retried. kClosed is returned only if no byte arrived; a
// stream that ends mid-message is kError. Example: 3 of 8 bytes, then the peer closes, gives
// kError.
ReadResult ReadFull(int fd, void* buf, size_t n) {
  auto* p = static_cast<uint8_t*>(buf);
  size_t got = 0;
  while (got < n) {
    ssize_t r = recv(fd, p + got, n - got, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && errno == EINTR) continue;
    if (r == 0 && got == 0) return ReadResult::kClosed;
    return ReadResult::kError;
  }
  return ReadResult::kOk;
}

int64_t NowMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Monotonic milliseconds, so deadlines do not move when the wall clock changes.
  return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

bool WaitReadableBy(int fd, int64_t deadline) {
  for (;;) {
    int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLIN, 0};
    // Each wait is capped at 60000 ms. The loop recomputes the time left, so a poll that times out
    // returns false at the next check.
    int r = poll(&p, 1, int(std::min<int64_t>(left, 60000)));
    if (r > 0) return true;
    if (r < 0 && errno != EINTR) return true;  // let the read report it
  }
}

ReadResult ReadFullBy(int fd, void* buf, size_t n, int64_t deadline) {
  auto* p = static_cast<uint8_t*>(buf);
  size_t got = 0;
  while (got < n) {
    if (!WaitReadableBy(fd, deadline)) return ReadResult::kTimeout;
    // MSG_DONTWAIT keeps a wake-up with no data from blocking past the deadline; EAGAIN just
    // returns to the wait.
    ssize_t r = recv(fd, p + got, n - got, MSG_DONTWAIT);
    if (r > 0) {
      got += static_cast<size_t>(r);
      continue;
    }
    if (r < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
    if (r == 0 && got == 0) return ReadResult::kClosed;
    return ReadResult::kError;
  }
  return ReadResult::kOk;
}

bool WriteAll(int fd, iovec* iov, int count) {
  while (count > 0) {
    msghdr msg{};
    msg.msg_iov = iov;
    msg.msg_iovlen = static_cast<size_t>(count);
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE.
    ssize_t w = sendmsg(fd, &msg, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    size_t done = static_cast<size_t>(w);
    // Drops the fully sent vectors and trims the partly sent one. Example: vectors of 64 and 100
    // bytes with 80 sent leave one vector starting 16 bytes in, with 84 to go. The caller's iovec
    // array is changed in place.
    while (count > 0 && done >= iov->iov_len) {
      done -= iov->iov_len;
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<uint8_t*>(iov->iov_base) + done;
      iov->iov_len -= done;
    }
  }
  return true;
}

void SetNoDelay(int fd) {
  int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int ConnectTo(const socket__addr_t* addr, uint32_t len, int timeout_ms, uint32_t* status) {
  Addr a;
  if (!Unpack(addr, len, &a)) {
    *status = ynw_s_bad_addr;
    return -1;
  }
  sockaddr_in sin = ToSockaddr(a);
  // The socket is non-blocking so the connect can be bounded by timeout_ms.
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) {
    *status = ynw_s_socket_failed;
    return -1;
  }
  int r = connect(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin);
  if (r < 0 && errno == EINPROGRESS) {
    pollfd p{fd, POLLOUT, 0};
    int pr;
    do {
      pr = poll(&p, 1, timeout_ms);
    } while (pr < 0 && errno == EINTR);
    int err = 0;
    socklen_t el = sizeof err;
    // Writability alone does not mean the connect worked; SO_ERROR holds the result. A poll
    // timeout leaves r nonzero.
    if (pr == 1 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &el) == 0 && err == 0) r = 0;
  }
  if (r != 0) {
    close(fd);
    *status = ynw_s_comm_failure;
    return -1;
  }
  // Switches back to blocking mode for ReadFull and WriteAll.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  SetNoDelay(fd);
  *status = ynw_s_ok;
  return fd;
}

}  // namespace ynw::internal
