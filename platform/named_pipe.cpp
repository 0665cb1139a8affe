/*
 * Emulates Windows named pipes with Unix-domain stream sockets in the root's pipes folder, one
 * listening socket per lowercased pipe name. Every connection opens with a question: one ask byte,
 * a two-byte length in host order, then the name. The server answers with five bytes: a verdict
 * byte followed by its four-byte default time-out. CreateNamedPipe binds the socket and starts a
 * PipeServer, whose own thread answers connections and keeps at most one as the connected client.
 * CreateFile and WaitNamedPipe put their questions through Ask. ReadFile and WriteFile move bytes
 * on the socket the handle's PipeEnd returns and complete any OVERLAPPED at once.
 */
#include "platform/named_pipe.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/clock.h"
#include "platform/errors.h"
#include "platform/internal/ipc_folder.h"
#include "platform/root.h"

namespace platform {

namespace {

// What a client asks when it connects, and what the server answers.
constexpr char kAskOpen = 'O';
// kAskWait only asks whether the instance is free. kFree is answered only to it, and kGranted only
// to kAskOpen.
constexpr char kAskWait = 'W';
constexpr char kGranted = 'C';
constexpr char kBusy = 'B';
constexpr char kFree = 'F';
constexpr char kDenied = 'D';
// Each wait for readable bytes of a question or an answer lasts at most this long.
constexpr int kAskTimeoutMs = 1000;
// Longest leaf accepted, in bytes; it also bounds the length a server will read.
constexpr size_t kMaxName = 256;

// The NAME of \\.\pipe\NAME, or nullopt-like empty with ok=false.
bool PipeLeaf(std::string_view name, std::string& leaf) {
  // The prefix is stored lowercase and each input byte is lowered before comparing. So
  // "\\.\PIPE\CollPipe" gives the leaf "collpipe". Leaves of 1 to 256 bytes pass.
  static constexpr std::string_view kPrefix = "\\\\.\\pipe\\";
  if (name.size() <= kPrefix.size() || name.size() - kPrefix.size() > kMaxName) return false;
  for (size_t i = 0; i < kPrefix.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != kPrefix[i]) return false;
  leaf.assign(name.substr(kPrefix.size()));
  for (char& c : leaf) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return true;
}

bool FillAddress(const std::string& path, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The path must leave room for the terminating zero the memset put in sun_path.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.data(), path.size());
  return true;
}

DWORD FromErrno(int e) {
  switch (e) {
    case ENOENT:
    // A socket file with no listener refuses connections, which is how a dead server's pipe looks,
    // so it counts as no such pipe.
    case ECONNREFUSED: return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EPIPE:
    case ECONNRESET: return ERROR_NO_DATA;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    default: return ERROR_INVALID_FUNCTION;
  }
}

bool WaitReadable(int fd, int ms) {
  pollfd p{fd, POLLIN, 0};
  int r;
  // Returns false on time-out or a poll error. An interrupted poll restarts with the full time.
  do r = ::poll(&p, 1, ms);
  while (r < 0 && errno == EINTR);
  return r > 0;
}

bool SendAll(int fd, const char* data, size_t n, int& err) {
  while (n > 0) {
    // MSG_NOSIGNAL turns a closed peer into EPIPE instead of a signal; short sends loop until
    // every byte has gone.
    ssize_t w = ::send(fd, data, n, MSG_NOSIGNAL);
    if (w < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    data += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Connects to the server of `leaf` and asks `ask`; the socket and the answer's first byte.
// Returns -1 with a Windows error in `error`.
int Ask(const std::string& leaf, char ask, char& answer, uint32_t* timeoutMs, DWORD& error) {
  internal::IpcFolder dir("pipes");
  if (!dir.ok()) {
    error = ERROR_ACCESS_DENIED;
    return -1;
  }
  sockaddr_un addr;
  if (!FillAddress(dir.Path(internal::ObjectKey(leaf)), addr)) {
    error = ERROR_INVALID_NAME;
    return -1;
  }
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    error = FromErrno(errno);
    return -1;
  }
  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    error = FromErrno(errno);
    ::close(fd);
    return -1;
  }
  std::string msg(1, ask);
  // The leaf is at most 256 bytes, so its length fits in two bytes. They go in host byte order,
  // which is how Serve reads them.
  uint16_t len = static_cast<uint16_t>(leaf.size());
  msg.append(reinterpret_cast<const char*>(&len), 2);
  msg += leaf;
  int err = 0;
  char reply[5] = {};
  size_t got = 0;
  if (SendAll(fd, msg.data(), msg.size(), err)) {
    // The answer is exactly five bytes, and each recv may bring only part of it.
    while (got < sizeof reply && WaitReadable(fd, kAskTimeoutMs)) {
      ssize_t r = ::recv(fd, reply + got, sizeof reply - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
  }
  if (got < sizeof reply) {
    // The server went away or a stale socket answered nothing.
    error = got == 0 ? ERROR_FILE_NOT_FOUND : ERROR_INVALID_FUNCTION;
    ::close(fd);
    return -1;
  }
  answer = reply[0];
  if (timeoutMs) std::memcpy(timeoutMs, reply + 1, 4);
  error = ERROR_SUCCESS;
  // The socket stays open for the caller; for kAskOpen it becomes the client end.
  return fd;
}

class PipeEnd : public KernelObject {
 public:
  // The connected socket, or -1.
  virtual int Socket() = 0;
};

// Owns the granted socket and closes it when the handle is destroyed.
class PipeClient : public PipeEnd {
 public:
  explicit PipeClient(int fd) : m_fd(fd) {}
  ~PipeClient() override { ::close(m_fd); }
  int Socket() override { return m_fd; }

 private:
  int m_fd;
};

// One pipe instance. It holds the listening socket and an eventfd that stops its accept thread.
// Under m_mutex it also holds the connected socket and any pending overlapped ConnectNamedPipe.
class PipeServer : public PipeEnd {
 public:
  PipeServer(int listenFd, std::string leaf, std::string socketPath, ino_t inode, DWORD timeout)
      : m_listen(listenFd), m_leaf(std::move(leaf)), m_path(std::move(socketPath)), m_inode(inode),
        m_timeout(timeout) {
    m_stop = ::eventfd(0, EFD_CLOEXEC);
    m_thread = std::thread([this] { Accept(); });
  }
  ~PipeServer() override {
    uint64_t one = 1;
    // Writing the eventfd wakes Accept's poll and ends the thread, so join does not block on an
    // idle listener.
    ssize_t ignored = ::write(m_stop, &one, sizeof one);
    (void)ignored;
    m_thread.join();
    {
      std::lock_guard lock(m_mutex);
      if (m_conn >= 0) ::close(m_conn);
      // A ConnectNamedPipe still waiting is completed with ERROR_BROKEN_PIPE.
      if (m_pending) CompleteOverlapped(m_pending, ERROR_BROKEN_PIPE, 0);
    }
    // Remove the socket only while it is still ours: a new server may have replaced it.
    internal::IpcFolder dir("pipes");
    struct stat st{};
    // m_inode was taken right after bind. A server that replaced the socket made a new file with a
    // different inode.
    if (dir.ok() && ::fstatat(dir.fd(), internal::ObjectKey(m_leaf).c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        st.st_ino == m_inode)
      ::unlinkat(dir.fd(), internal::ObjectKey(m_leaf).c_str(), 0);
    ::close(m_listen);
    ::close(m_stop);
  }

  int Socket() override {
    std::lock_guard lock(m_mutex);
    return m_conn;
  }

  BOOL Connect(LPOVERLAPPED ov) {
    std::unique_lock lock(m_mutex);
    // The accept thread may grant a client before ConnectNamedPipe is called, and then this call
    // reports ERROR_PIPE_CONNECTED.
    if (m_conn >= 0) {
      SetLastError(ERROR_PIPE_CONNECTED);
      return FALSE;
    }
    if (ov) {
      // Internal is written through atomic_ref because the accept thread completes the record from
      // its own thread.
      std::atomic_ref<uintptr_t>(ov->Internal).store(STATUS_PENDING);
      m_pending = ov;
      SetLastError(ERROR_IO_PENDING);
      return FALSE;
    }
    // Without a record, the caller blocks until Serve stores a connection and notifies.
    m_cv.wait(lock, [this] { return m_conn >= 0; });
    return TRUE;
  }

  BOOL Disconnect() {
    std::lock_guard lock(m_mutex);
    if (m_conn >= 0) {
      ::shutdown(m_conn, SHUT_RDWR);
      ::close(m_conn);
      m_conn = -1;
    }
    return TRUE;
  }

 private:
  void Accept() {
    for (;;) {
      pollfd p[2] = {{m_listen, POLLIN, 0}, {m_stop, POLLIN, 0}};
      if (::poll(p, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      // The stop event is checked first, so a waiting client does not delay shutdown.
      if (p[1].revents) return;
      if (!(p[0].revents & POLLIN)) continue;
      int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) continue;
      // Questions are served one at a time on this thread. A peer that sends nothing holds the
      // thread for up to a second per wait.
      Serve(fd);
    }
  }

  // Reads the client's question and answers it; keeps the socket when it becomes the client.
  void Serve(int fd) {
    char head[3];
    size_t got = 0;
    while (got < sizeof head && WaitReadable(fd, kAskTimeoutMs)) {
      ssize_t r = ::recv(fd, head + got, sizeof head - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    uint16_t len = 0;
    if (got == sizeof head) std::memcpy(&len, head + 1, 2);
    // A short head leaves len at 0, and a length over 256 is replaced by 0. Either way the leaf is
    // empty and the connection is dropped.
    std::string leaf(len <= kMaxName ? len : 0, '\0');
    got = 0;
    while (got < leaf.size() && WaitReadable(fd, kAskTimeoutMs)) {
      ssize_t r = ::recv(fd, leaf.data() + got, leaf.size() - got, 0);
      if (r <= 0) break;
      got += static_cast<size_t>(r);
    }
    // A question about another leaf is dropped unanswered.
    if (leaf.empty() || got < leaf.size() || leaf != m_leaf) {
      ::close(fd);
      return;
    }
    char answer = kBusy;
    ucred cred{};
    socklen_t cl = sizeof cred;
    // SO_PEERCRED gives the peer's uid. A peer not running as this process's effective user only
    // ever gets kDenied.
    bool own = ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &cl) == 0 && cred.uid == ::geteuid();
    bool keep = false;
    {
      std::lock_guard lock(m_mutex);
      // Answers: kDenied to another user. kAskWait gets kFree or kBusy. kAskOpen gets kGranted
      // while no client is connected, otherwise kBusy. Any other ask byte gets kBusy.
      if (!own) {
        answer = kDenied;
      } else if (head[0] == kAskWait) {
        answer = m_conn < 0 ? kFree : kBusy;
      } else if (head[0] == kAskOpen && m_conn < 0) {
        answer = kGranted;
        keep = true;
      }
      char reply[5] = {answer};
      std::memcpy(reply + 1, &m_timeout, 4);
      int err = 0;
      // A client that left before the answer arrived is not kept.
      if (!SendAll(fd, reply, sizeof reply, err)) keep = false;
      if (keep) {
        m_conn = fd;
        if (m_pending) {
          // The connection and the pending record change together under the lock, so Connect sees
          // both changes or neither.
          CompleteOverlapped(m_pending, ERROR_SUCCESS, 0);
          m_pending = nullptr;
        }
      }
    }
    if (keep)
      m_cv.notify_all();
    else
      ::close(fd);
  }

  int m_listen;
  int m_stop = -1;
  std::string m_leaf;
  std::string m_path;
  // Inode of the socket file this server bound, checked before the file is unlinked.
  ino_t m_inode;
  // Sent in every answer; WaitNamedPipe uses it for NMPWAIT_USE_DEFAULT_WAIT.
  DWORD m_timeout;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  int m_conn = -1;
  LPOVERLAPPED m_pending = nullptr;
  std::thread m_thread;
};

}  // namespace

std::string PipeSocketPath(std::string_view name) {
  std::string leaf;
  if (!PipeLeaf(name, leaf)) return {};
  return (LocalRoot() / "pipes" / internal::ObjectKey(leaf)).string();
}

HANDLE CreateNamedPipe(std::string_view name, DWORD, DWORD, DWORD, DWORD, DWORD, DWORD defaultTimeoutMs,
                       const _SECURITY_ATTRIBUTES*) {
  std::string leaf;
  if (!PipeLeaf(name, leaf)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  internal::IpcFolder dir("pipes");
  if (!dir.ok()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  const std::string key = internal::ObjectKey(leaf);
  sockaddr_un addr;
  FillAddress(dir.Path(key), addr);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    SetLastError(FromErrno(errno));
    return INVALID_HANDLE_VALUE;
  }
  // There are at most two binds: a name in use is probed once, and a second failure is reported.
  for (int attempt = 0;; ++attempt) {
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    if (errno != EADDRINUSE || attempt > 0) {
      SetLastError(FromErrno(errno));
      ::close(fd);
      return INVALID_HANDLE_VALUE;
    }
    // A live server holds the name: its one instance exists. A dead one left its socket.
    char answer = 0;
    DWORD error = 0;
    // Any five-byte answer, even kBusy or kDenied, shows a live server holding the name.
    int probe = Ask(leaf, kAskWait, answer, nullptr, error);
    if (probe >= 0) {
      ::close(probe);
      ::close(fd);
      SetLastError(ERROR_PIPE_BUSY);
      return INVALID_HANDLE_VALUE;
    }
    ::unlinkat(dir.fd(), key.c_str(), 0);
  }
  ::fchmodat(dir.fd(), key.c_str(), 0600, 0);
  // After bind the mode is narrowed to 0600 and the inode recorded for the destructor's ownership
  // check.
  struct stat st{};
  ::fstatat(dir.fd(), key.c_str(), &st, AT_SYMLINK_NOFOLLOW);
  // Connections queue here while the accept thread serves one question at a time.
  if (::listen(fd, 16) != 0) {
    SetLastError(FromErrno(errno));
    ::close(fd);
    return INVALID_HANDLE_VALUE;
  }
  return MakeHandle(std::make_unique<PipeServer>(fd, leaf, dir.Path(key), st.st_ino, defaultTimeoutMs));
}

BOOL ConnectNamedPipe(HANDLE pipe, LPOVERLAPPED overlapped) {
  auto* s = HandleAs<PipeServer>(pipe);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return s->Connect(overlapped);
}

BOOL DisconnectNamedPipe(HANDLE pipe) {
  auto* s = HandleAs<PipeServer>(pipe);
  if (!s) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return s->Disconnect();
}

HANDLE CreateFile(std::string_view name, DWORD, DWORD, const _SECURITY_ATTRIBUTES*, DWORD, DWORD, HANDLE) {
  std::string leaf;
  if (!PipeLeaf(name, leaf)) {
    SetLastError(ERROR_INVALID_NAME);
    return INVALID_HANDLE_VALUE;
  }
  char answer = 0;
  DWORD error = 0;
  int fd = Ask(leaf, kAskOpen, answer, nullptr, error);
  if (fd < 0) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  // The server sends kFree only to kAskWait, so here a refusal is kDenied or kBusy.
  if (answer != kGranted) {
    ::close(fd);
    SetLastError(answer == kDenied ? ERROR_ACCESS_DENIED : ERROR_PIPE_BUSY);
    return INVALID_HANDLE_VALUE;
  }
  return MakeHandle(std::make_unique<PipeClient>(fd));
}

namespace {
// WaitNamedPipe's pause starts at 20 microseconds and doubles up to 5 ms.
constexpr long kFirstBusyPauseUs = 20;
constexpr long kLastBusyPauseMs = 5;
}  // namespace

BOOL WaitNamedPipe(std::string_view name, DWORD ms) {
  std::string leaf;
  if (!PipeLeaf(name, leaf)) {
    SetLastError(ERROR_INVALID_NAME);
    return FALSE;
  }
  Clock& clock = GetClock();
  const bool real = clock.IsRealTime();
  const uint64_t start = clock.NowMs();
  // A server usually takes its next client within microseconds of the last one leaving: look
  // again soon, then less and less often.
  std::chrono::microseconds pause(kFirstBusyPauseUs);
  for (;;) {
    char answer = 0;
    DWORD error = 0;
    uint32_t serverTimeout = 0;
    // Each round is a fresh kAskWait connection, closed at once. A missing pipe fails on the first
    // round.
    int fd = Ask(leaf, kAskWait, answer, &serverTimeout, error);
    if (fd < 0) {
      SetLastError(error);
      return FALSE;
    }
    ::close(fd);
    if (answer == kFree) return TRUE;
    if (answer == kDenied) {
      SetLastError(ERROR_ACCESS_DENIED);
      return FALSE;
    }
    // 0 is replaced by the time-out carried in the server's answer.
    if (ms == NMPWAIT_USE_DEFAULT_WAIT) ms = serverTimeout;
    uint64_t elapsed = clock.NowMs() - start;
    if (ms != NMPWAIT_WAIT_FOREVER && elapsed >= ms) {
      SetLastError(ERROR_SEM_TIMEOUT);
      return FALSE;
    }
    // A wait forever proceeds in steps of at most a second; any other wait proceeds in steps of at
    // most the time left.
    uint64_t left = ms == NMPWAIT_WAIT_FOREVER ? 1000 : ms - elapsed;
    if (real) {
      // Example: pauses of 20, 40, 80 up to 2560 microseconds, then 5 ms each, never longer than
      // the time left.
      std::this_thread::sleep_for(std::min<std::chrono::microseconds>(pause, std::chrono::milliseconds(left)));
      pause = std::min<std::chrono::microseconds>(pause * 2, std::chrono::milliseconds(kLastBusyPauseMs));
    } else {
      // With a clock that is not real time, a short real sleep lets other threads run. The clock
      // is then asked to sleep at most a second.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      clock.SleepMs(std::min<uint64_t>(left, 1000));
    }
  }
}

BOOL ReadFile(HANDLE file, void* buffer, DWORD count, DWORD* read, LPOVERLAPPED overlapped) {
  if (read) *read = 0;
  auto* end = HandleAs<PipeEnd>(file);
  if (!end) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int fd = end->Socket();
  if (fd < 0) {
    SetLastError(ERROR_PIPE_NOT_CONNECTED);
    return FALSE;
  }
  ssize_t r;
  do r = ::recv(fd, buffer, count, 0);
  while (r < 0 && errno == EINTR);
  DWORD error = ERROR_SUCCESS;
  // recv returning 0 means the peer closed, unless zero bytes were asked for, which succeeds with
  // nothing read.
  if (r == 0 && count > 0)
    error = ERROR_BROKEN_PIPE;
  else if (r < 0)
    error = errno == ECONNRESET ? ERROR_BROKEN_PIPE : FromErrno(errno);
  DWORD n = r > 0 ? static_cast<DWORD>(r) : 0;
  if (read) *read = n;
  // The operation has already finished, so the record is completed here with its result.
  CompleteOverlapped(overlapped, error, n);
  if (error != ERROR_SUCCESS) {
    SetLastError(error);
    return FALSE;
  }
  return TRUE;
}

BOOL WriteFile(HANDLE file, const void* buffer, DWORD count, DWORD* written, LPOVERLAPPED overlapped) {
  if (written) *written = 0;
  auto* end = HandleAs<PipeEnd>(file);
  if (!end) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  int fd = end->Socket();
  if (fd < 0) {
    SetLastError(ERROR_PIPE_NOT_CONNECTED);
    return FALSE;
  }
  int err = 0;
  if (!SendAll(fd, static_cast<const char*>(buffer), count, err)) {
    // EPIPE or ECONNRESET from a closing peer becomes ERROR_NO_DATA.
    DWORD error = FromErrno(err);
    CompleteOverlapped(overlapped, error, 0);
    SetLastError(error);
    return FALSE;
  }
  if (written) *written = count;
  CompleteOverlapped(overlapped, ERROR_SUCCESS, count);
  return TRUE;
}

BOOL FlushFileBuffers(HANDLE file) {
  // Sockets hand written bytes to the peer at once; nothing waits in this process.
  if (!HandleAs<PipeEnd>(file)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // namespace platform
