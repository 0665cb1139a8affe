/*
 * Maps the Winsock calls onto POSIX sockets and resolver calls. Start-ups are counted in one
 * shared atomic, and every socket call first checks that count. Errors are kept per thread in
 * Windows numbers, translated from errno. Host names and addresses are resolved first from the
 * local computer and the computer roots' platform.ini settings, and only then by the system
 * resolver, which the local root can turn off. gethostbyname builds its hostent in a thread-local
 * entry that each call on the same thread overwrites.
 */
#include "platform/winsock.h"

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/errors.h"
#include "platform/root.h"
#include "platform/strings.h"

namespace platform {
namespace {

std::atomic<int> g_startups{0};
// Per-thread, so one thread's failure does not change the error another thread reads.
thread_local int t_lastError = 0;

int Fail(int error) {
  t_lastError = error;
  return SOCKET_ERROR;
}

int FailErrno() { return Fail(WsaErrorFromErrno(errno)); }

bool Started() {
  if (g_startups.load() > 0) return true;
  t_lastError = WSANOTINITIALISED;
  return false;
}

struct HostEntry {
  hostent entry{};
  std::string name;
  std::vector<in_addr> addresses;
  std::vector<char*> addressList;
  char* noAliases[1] = {nullptr};
};
// Owns the storage that the returned hostent points into.
thread_local HostEntry t_host;

// Only "none" in any letter case turns the system resolver off; a missing setting counts as
// "system".
bool SystemResolver() { return !EqualsNoCase(RootSetting(LocalRoot(), "network", "resolver", "system"), "none"); }

}  // namespace

int WSAStartup(WORD versionRequested, WSADATA* data) {
  // The low byte is the major version: 0x0101 is 1.1 and is accepted, while 0x0001 is 1.0 and is
  // refused.
  BYTE major = versionRequested & 0xFF, minor = versionRequested >> 8;
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  if (!data) return WSAEFAULT;
  std::memset(data, 0, sizeof *data);
  // A request for 2.x or above is answered with 2.2; a 1.x request keeps its own number.
  data->wVersion = major >= 2 ? MAKEWORD(2, 2) : versionRequested;
  data->wHighVersion = MAKEWORD(2, 2);
  std::strcpy(data->szDescription, "WinSock 2.0");
  std::strcpy(data->szSystemStatus, "Running");
  ++g_startups;
  return 0;
}

int WSACleanup() {
  int open = g_startups.load();
  // Decrements only while the count is positive; a failed exchange reloads `open` and retries, so
  // concurrent clean-ups cannot drive the count below zero.
  while (open > 0 && !g_startups.compare_exchange_weak(open, open - 1)) {
  }
  if (open <= 0) return Fail(WSANOTINITIALISED);
  return 0;
}

int WSAGetLastError() { return t_lastError; }
void WSASetLastError(int error) { t_lastError = error; }

int WsaErrorFromErrno(int err) {
  switch (err) {
    case 0: return 0;
    case EINTR: return WSAEINTR;
    case EBADF: return WSAENOTSOCK;
    case ENOTSOCK: return WSAENOTSOCK;
    case EACCES: case EPERM: return WSAEACCES;
    case EFAULT: return WSAEFAULT;
    case EINVAL: return WSAEINVAL;
    case EMFILE: case ENFILE: return WSAEMFILE;
#if EAGAIN != EWOULDBLOCK
    case EAGAIN:
#endif
    case EWOULDBLOCK: return WSAEWOULDBLOCK;
    case EMSGSIZE: return WSAEMSGSIZE;
    case EAFNOSUPPORT: return WSAEAFNOSUPPORT;
    case EADDRINUSE: return WSAEADDRINUSE;
    case EADDRNOTAVAIL: return WSAEADDRNOTAVAIL;
    case ENETUNREACH: return WSAENETUNREACH;
    case ECONNRESET: return WSAECONNRESET;
    case ENOBUFS: case ENOMEM: return WSAENOBUFS;
    case ENOTCONN: return WSAENOTCONN;
    case ETIMEDOUT: return WSAETIMEDOUT;
    case ECONNREFUSED: return WSAECONNREFUSED;
    case EHOSTUNREACH: return WSAEHOSTUNREACH;
    default: return WSAEINVAL;
  }
}

SOCKET socket(int family, int type, int protocol) {
  if (!Started()) return INVALID_SOCKET;
  // SOCK_CLOEXEC keeps the descriptor from being inherited across exec.
  int s = ::socket(family, type | SOCK_CLOEXEC, protocol);
  if (s < 0) return FailErrno();
  return s;
}

int closesocket(SOCKET s) {
  if (!Started()) return SOCKET_ERROR;
  if (::close(s) != 0) return FailErrno();
  return 0;
}

int bind(SOCKET s, const sockaddr* address, socklen_t length) {
  if (!Started()) return SOCKET_ERROR;
  if (::bind(s, address, length) != 0) return FailErrno();
  return 0;
}

constexpr long kFionbio = static_cast<long>(0x8004667E);  // FIONBIO as Windows numbers it

int ioctlsocket(SOCKET s, long command, unsigned long* arg) {
  if (!Started()) return SOCKET_ERROR;
  // Only the non-blocking switch is supported, under either number.
  if ((command != kFionbio && command != FIONBIO) || !arg) return Fail(WSAEINVAL);
  int flags = ::fcntl(s, F_GETFL);
  if (flags < 0) return FailErrno();
  flags = *arg ? (flags | O_NONBLOCK) : (flags & ~O_NONBLOCK);
  if (::fcntl(s, F_SETFL, flags) != 0) return FailErrno();
  return 0;
}

int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, socklen_t toLength) {
  if (!Started()) return SOCKET_ERROR;
  if (length < 0) return Fail(WSAEINVAL);
  // MSG_NOSIGNAL makes a send on a broken connection fail with an error instead of raising
  // SIGPIPE.
  ssize_t n = ::sendto(s, buffer, size_t(length), flags | MSG_NOSIGNAL, to, toLength);
  if (n < 0) return FailErrno();
  return int(n);
}

int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, socklen_t* fromLength) {
  if (!Started()) return SOCKET_ERROR;
  if (length < 0 || (length > 0 && !buffer)) return Fail(WSAEFAULT);
  iovec iov{buffer, size_t(length)};
  msghdr msg{};
  msg.msg_iov = &iov;
  msg.msg_iovlen = 1;
  msg.msg_name = from;
  msg.msg_namelen = fromLength ? *fromLength : 0;
  // recvmsg is used instead of recvfrom because only msg_flags reveals MSG_TRUNC, the signal that
  // the datagram was longer than the buffer.
  ssize_t n = ::recvmsg(s, &msg, flags);
  if (n < 0) return FailErrno();
  // The address length is updated before the truncation check, so the sender is reported even when
  // the call fails with WSAEMSGSIZE.
  if (fromLength) *fromLength = msg.msg_namelen;
  if (msg.msg_flags & MSG_TRUNC) return Fail(WSAEMSGSIZE);
  return int(n);
}

int select(int, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout) {
  if (!Started()) return SOCKET_ERROR;
  timeval copy{};
  timeval* wait = nullptr;
  if (timeout) {
    // The caller's timeout is const, and the system select may change the structure it is given,
    // so it gets a copy.
    copy = *timeout;
    wait = &copy;
  }
  // FD_SETSIZE scans the whole set, since the Windows-style first argument carries no descriptor
  // count.
  int n = ::select(FD_SETSIZE, readSet, writeSet, exceptSet, wait);
  if (n < 0) return FailErrno();
  return n;
}

int gethostname(char* name, int length) {
  if (!Started()) return SOCKET_ERROR;
  std::filesystem::path root = LocalRoot();
  std::string host = RootSetting(root, "network", "hostname", "");
  if (host.empty() && !RootSetting(root, "system", "computername", "").empty()) host = LocalComputerName();
  if (host.empty()) {
    char buf[256] = "";
    // The buffer is zero-filled and one byte is held back, so the name stays terminated even if
    // the system cuts it.
    if (::gethostname(buf, sizeof buf - 1) != 0) return Fail(WSAEFAULT);
    host = buf;
  }
  // The name needs room for its terminator: "box" requires a length of at least 4.
  if (!name || length <= 0 || host.size() + 1 > size_t(length)) return Fail(WSAEFAULT);
  std::memcpy(name, host.c_str(), host.size() + 1);
  return 0;
}

hostent* gethostbyname(const char* name) {
  if (!Started()) return nullptr;
  if (!name) {
    t_lastError = WSAEFAULT;
    return nullptr;
  }
  HostEntry& h = t_host;
  h.addresses.clear();
  std::string text(name);
  std::filesystem::path other;
  // Only names the root can answer go through ResolveHostName here; if that fails, the system
  // resolver is still tried below.
  bool rootKnows = text.empty() || IsLocalComputer(text) || EqualsNoCase(text, "localhost") ||
                   ComputerRoot(text, other) == ERROR_SUCCESS;
  if (in_addr a{}; rootKnows && ResolveHostName(text, &a) == 0) {
    h.name = text;
    h.addresses.push_back(a);
  } else {
    if (!SystemResolver()) {
      t_lastError = WSAHOST_NOT_FOUND;
      return nullptr;
    }
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* res = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &res) != 0 || !res) {
      t_lastError = WSAHOST_NOT_FOUND;
      return nullptr;
    }
    h.name = res->ai_canonname ? res->ai_canonname : name;
    for (addrinfo* a = res; a; a = a->ai_next) h.addresses.push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
    ::freeaddrinfo(res);
  }
  // The pointer list is rebuilt after `addresses` is final, because growing that vector can move
  // its elements.
  h.addressList.clear();
  for (in_addr& a : h.addresses) h.addressList.push_back(reinterpret_cast<char*>(&a));
  h.addressList.push_back(nullptr);
  h.entry.h_name = h.name.data();
  h.entry.h_aliases = h.noAliases;
  h.entry.h_addrtype = AF_INET;
  h.entry.h_length = sizeof(in_addr);
  h.entry.h_addr_list = h.addressList.data();
  return &h.entry;
}

int ResolveHostName(std::string_view name, in_addr* address) {
  if (!address) return WSAEFAULT;
  std::string text(name);
  // An empty name, the local computer's name and "localhost" all map to 127.0.0.1.
  if (text.empty() || IsLocalComputer(text) || EqualsNoCase(text, "localhost")) {
    address->s_addr = htonl(INADDR_LOOPBACK);
    return 0;
  }
  // A dotted IPv4 literal is its own address.
  if (inet_pton(AF_INET, text.c_str(), address) == 1) return 0;
  std::filesystem::path other;
  if (ComputerRoot(text, other) == ERROR_SUCCESS) {
    std::string configured = RootSetting(other, "system", "address", "");
    if (!configured.empty() && inet_pton(AF_INET, configured.c_str(), address) == 1) return 0;
  }
  if (!SystemResolver()) return WSAHOST_NOT_FOUND;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  // The datagram hint keeps getaddrinfo to one entry per address; only the first is used.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  if (getaddrinfo(text.c_str(), nullptr, &hints, &found) != 0 || !found) return WSAHOST_NOT_FOUND;
  *address = reinterpret_cast<sockaddr_in*>(found->ai_addr)->sin_addr;
  freeaddrinfo(found);
  return 0;
}

bool ResolveHostAddress(in_addr address, std::string* name) {
  auto answer = [&](const std::string& found) {
    if (name) *name = found;
    return true;
  };
  if (address.s_addr == htonl(INADDR_LOOPBACK)) return answer("localhost");
  char dotted[INET_ADDRSTRLEN];
  inet_ntop(AF_INET, &address, dotted, sizeof dotted);
  std::error_code ec;
  // Each entry under the local root's network folder is a computer root, named by its folder; the
  // first whose [system] address equals the dotted form wins, and an unreadable folder simply
  // yields no entries.
  for (const auto& entry : std::filesystem::directory_iterator(LocalRoot() / "network", ec)) {
    std::string configured = RootSetting(entry.path(), "system", "address", "");
    if (configured == dotted) return answer(entry.path().filename().string());
  }
  // Other 127.x addresses, and every address once the resolver is off, have no name.
  if ((ntohl(address.s_addr) >> 24) == 127 || !SystemResolver()) return false;
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr = address;
  char host[NI_MAXHOST];
  // NI_NAMEREQD makes the look-up fail rather than return the numeric form when no name exists.
  if (getnameinfo(reinterpret_cast<sockaddr*>(&sa), sizeof sa, host, sizeof host, nullptr, 0, NI_NAMEREQD) != 0)
    return false;
  if (name) *name = host;
  return true;
}

}  // namespace platform
