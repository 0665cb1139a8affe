// Sockets the Windows way: start-up and clean-up, errors read with WSAGetLastError in their
// Windows numbers, a datagram read that reports a cut datagram as WSAEMSGSIZE, and host-name
// look-ups that know the computer root.
//
//   platform::WSADATA wsa;
//   platform::WSAStartup(0x0101, &wsa);
//   SOCKET s = platform::socket(AF_INET, SOCK_DGRAM, 0);
//   int n = platform::recvfrom(s, buf, sizeof buf, 0, (sockaddr*)&from, &fromLen);
//   if (n == SOCKET_ERROR && platform::WSAGetLastError() == WSAEMSGSIZE) { /* cut */ }
//
// gethostname gives [network] hostname of the computer root, else its computer name when
// [system] computername sets one, else the system's host name. gethostbyname and ResolveHostName find names:
// the local computer's name (and "localhost") is 127.0.0.1; another computer of the
// root (<root>/network/NAME) is the address in its platform.ini `[system] address=`, when it
// has one; every other name goes to the system's resolver, unless the local root's
// platform.ini says `[network] resolver=none` (tests), when it is not found. Addresses map
// back the same way: 127.0.0.1 is "localhost", a root computer's address its name; other
// loopback addresses have no name, and only the rest go to the resolver.
#pragma once

#include <netdb.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/select.h>
#include <sys/socket.h>

#include <string>
#include <string_view>

#include "platform/wintypes.h"

using SOCKET = int;
constexpr SOCKET INVALID_SOCKET = -1;
constexpr int SOCKET_ERROR = -1;

constexpr int WSAEINTR = 10004;
constexpr int WSAEBADF = 10009;
constexpr int WSAEACCES = 10013;
constexpr int WSAEFAULT = 10014;
constexpr int WSAEINVAL = 10022;
constexpr int WSAEMFILE = 10024;
constexpr int WSAEWOULDBLOCK = 10035;
constexpr int WSAENOTSOCK = 10038;
constexpr int WSAEMSGSIZE = 10040;
constexpr int WSAEAFNOSUPPORT = 10047;
constexpr int WSAEADDRINUSE = 10048;
constexpr int WSAEADDRNOTAVAIL = 10049;
constexpr int WSAENETUNREACH = 10051;
constexpr int WSAECONNRESET = 10054;
constexpr int WSAENOBUFS = 10055;
constexpr int WSAENOTCONN = 10057;
constexpr int WSAETIMEDOUT = 10060;
constexpr int WSAECONNREFUSED = 10061;
constexpr int WSAEHOSTUNREACH = 10065;
constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAHOST_NOT_FOUND = 11001;

namespace platform {

struct WSADATA {
  WORD wVersion;
  WORD wHighVersion;
  char szDescription[257];
  char szSystemStatus[129];
  unsigned short iMaxSockets;
  unsigned short iMaxUdpDg;
  char* lpVendorInfo;
};

inline WORD MAKEWORD(BYTE low, BYTE high) { return WORD(low | (WORD(high) << 8)); }

// 0, or WSAVERNOTSUPPORTED for a version below 1.1 (WSAEFAULT without `data`). Calls nest;
// each needs its clean-up.
int WSAStartup(WORD versionRequested, WSADATA* data);
// 0, or SOCKET_ERROR with WSANOTINITIALISED when no start-up is open.
int WSACleanup();
int WSAGetLastError();
void WSASetLastError(int error);
// The Windows number of a Unix errno value.
int WsaErrorFromErrno(int err);

// Without an open start-up these fail with WSANOTINITIALISED, as on Windows.
SOCKET socket(int family, int type, int protocol);
int closesocket(SOCKET s);
int bind(SOCKET s, const sockaddr* address, socklen_t length);
// FIONBIO (the host's or Windows's number): *arg nonzero makes reads and writes return WSAEWOULDBLOCK instead of waiting.
int ioctlsocket(SOCKET s, long command, unsigned long* arg);
int sendto(SOCKET s, const char* buffer, int length, int flags, const sockaddr* to, socklen_t toLength);
// A datagram longer than `length`: its first `length` bytes are in the buffer, the rest is
// lost, and the call answers SOCKET_ERROR with WSAEMSGSIZE.
int recvfrom(SOCKET s, char* buffer, int length, int flags, sockaddr* from, socklen_t* fromLength);
// The first argument is ignored, as on Windows. 0 on time-out, else the ready count.
int select(int ignored, fd_set* readSet, fd_set* writeSet, fd_set* exceptSet, const timeval* timeout);

// The host's name (above). SOCKET_ERROR with WSAEFAULT when it does not fit, with
// WSANOTINITIALISED before WSAStartup.
int gethostname(char* name, int length);
// The entry lives until the thread's next call; null (WSAHOST_NOT_FOUND) when the name does
// not resolve. A name the root answers is its own official name.
hostent* gethostbyname(const char* name);
// ERROR_SUCCESS (0) with the IPv4 address, or WSAHOST_NOT_FOUND.
int ResolveHostName(std::string_view name, in_addr* address);
// The name the resolver gives an address; false when it has none.
bool ResolveHostAddress(in_addr address, std::string* name);

}  // namespace platform
