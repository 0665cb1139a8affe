// The socket library's start-up and the host-name functions in Windows form.
//
// gethostname gives the host's own name ([network] hostname of the computer root, else the
// system's); gethostbyname resolves a name through the system's resolver and reports its
// canonical name as the official name.
//
//   platform::WSADATA wsa;
//   platform::WSAStartup(0x0202, &wsa);
//   char name[260];
//   platform::gethostname(name, sizeof name);
//   hostent* h = platform::gethostbyname(name);      // h->h_name: "host.example.org"
//   platform::WSACleanup();
#pragma once

#include <netdb.h>

#include "platform/wintypes.h"

namespace platform {

constexpr int WSASYSNOTREADY = 10091;
constexpr int WSAVERNOTSUPPORTED = 10092;
constexpr int WSANOTINITIALISED = 10093;
constexpr int WSAEFAULT = 10014;
constexpr int WSAHOST_NOT_FOUND = 11001;
constexpr int SOCKET_ERROR = -1;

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

// 0, or WSAVERNOTSUPPORTED for a version below 1.1. Calls count; WSACleanup ends one.
int WSAStartup(WORD version, WSADATA* data);
int WSACleanup();
int WSAGetLastError();

// 0, or SOCKET_ERROR (WSAEFAULT when the buffer is too small, WSANOTINITIALISED before
// WSAStartup).
int gethostname(char* name, int size);
// The entry lives until the thread's next call; nullptr when the name does not resolve.
hostent* gethostbyname(const char* name);

}  // namespace platform
