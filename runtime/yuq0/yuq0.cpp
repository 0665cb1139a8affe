/*
 * Backs the yuq0 base services with process-wide state: a table of product-specification items
 * filled from one setting, a shared host-name buffer, and a tokenizer position kept per thread.
 * YUQ0_QueryProductSpec fills the table through YUQ0_InitializeProductSpec the first time it meets
 * an empty item. The socket and name calls go through the platform socket layer.
 * YUQ0_LocalHostNameString starts that layer itself before it asks for the name.
 */
#include "runtime/yuq0/yuq0.h"

#include <arpa/inet.h>
#include <ctype.h>
#include <stdlib.h>

#include <cstring>
#include <string>

#include "runtime/yrs/bss1.h"

namespace {

constexpr int kSpecItems = 64;
// Rows 1 to 64 hold the items as decimal text of at most 15 characters. These functions never
// touch row 0. An empty row means initialisation has not yet succeeded.
char g_spec[kSpecItems + 1][16];
char g_hostName[256];
// Each thread keeps its own resume point for YUQ0_strtok; null means no text is in progress.
thread_local char* t_strtokPosition = nullptr;

// Succeeds only when strtol consumes the whole text and the number lies from 0 to 65535. "40"
// gives 40, while "4x", "" and "-1" fail and leave *value unchanged.
bool Decimal(const char* text, long* value) {
  if (!text || !*text) return false;
  char* end = nullptr;
  long v = strtol(text, &end, 10);
  if (*end != '\0' || v < 0 || v > 65535) return false;
  *value = v;
  return true;
}

}  // namespace

const char* YUQ0_GetEnv(const char* name, int) { return name ? BSS1_GetEnv(name, nullptr) : nullptr; }

int YUQ0_InitializeProductSpec(char* buffer) {
  long offset = 0;
  const char* setting = YUQ0_GetEnv("YUQ0_PRODUCT_SPEC_23", 0);
  // An absent setting keeps the offset at 0. A present but bad setting fails before any item is
  // written, so earlier values survive.
  if (setting && !Decimal(setting, &offset)) return 0;
  // Every item is set to "0" so that none stays empty and later queries do not run initialisation
  // again.
  for (int i = 1; i <= kSpecItems; ++i) std::strcpy(g_spec[i], "0");
  snprintf(g_spec[YUQ0_SPEC_CONSOLE_PORT_OFFSET], sizeof g_spec[0], "%ld", offset);
  // The short form is item 23 cut to 20 characters plus the terminator, which matches the caller's
  // 21-character buffer.
  if (buffer) snprintf(buffer, 21, "%.20s", g_spec[YUQ0_SPEC_CONSOLE_PORT_OFFSET]);
  return 1;
}

const char* YUQ0_QueryProductSpec(int item) {
  if (item < 1 || item > kSpecItems) return nullptr;
  // An empty item means initialisation has not succeeded yet, so it is tried again here. If it
  // fails again, the empty text is returned.
  if (!g_spec[item][0]) YUQ0_InitializeProductSpec(nullptr);
  return g_spec[item];
}

int YUQ0_WinSockInitialization() {
  platform::WSADATA data;
  return platform::WSAStartup(0x0101, &data) == 0;
}

SOCKET YUQ0_OpenLocalSocket(int kind, int port, sockaddr_in* address, int, int* error) {
  // Reports the socket layer's last error at the moment of failure, so each path sets or restores
  // that error before calling this.
  auto fail = [&] {
    if (error) *error = platform::WSAGetLastError();
    return INVALID_SOCKET;
  };
  // Only datagram sockets are supported; any other kind fails with WSAEINVAL.
  if (kind != YUQ0_DATAGRAM) {
    platform::WSASetLastError(WSAEINVAL);
    return fail();
  }
  SOCKET s = platform::socket(AF_INET, SOCK_DGRAM, 0);
  if (s == INVALID_SOCKET) return fail();
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_ANY);
  // Port 0 lets the system choose a port; getsockname below reports the one it chose.
  local.sin_port = htons(uint16_t(port));
  unsigned long on = 1;
  // FIONBIO with 1 makes receives return WSAEWOULDBLOCK instead of waiting.
  if (platform::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      platform::ioctlsocket(s, FIONBIO, &on) != 0) {
    // closesocket may change the last error, so the bind or ioctl error is saved and restored for
    // fail().
    int e = platform::WSAGetLastError();
    platform::closesocket(s);
    platform::WSASetLastError(e);
    return fail();
  }
  socklen_t len = sizeof local;
  getsockname(s, reinterpret_cast<sockaddr*>(&local), &len);
  // Receives the bound address with its actual port, which differs from port when port is 0.
  if (address) *address = local;
  if (error) *error = 0;
  return s;
}

const char* YUQ0_LocalHostNameString() {
  YUQ0_WinSockInitialization();
  // Each call overwrites the one shared buffer; on failure the buffer holds the empty string.
  if (platform::gethostname(g_hostName, sizeof g_hostName) != 0) g_hostName[0] = '\0';
  return g_hostName;
}

int YUQ0_ConvertNameToAddr(const char* name, int, sockaddr_in* address) {
  if (!name || !address) return 0;
  in_addr a{};
  if (platform::ResolveHostName(name, &a) != 0) return 0;
  address->sin_family = AF_INET;
  address->sin_addr = a;
  return 1;
}

int YUQ0_ConvertAddrToName(const sockaddr_in* address, char** name, int) {
  if (!address || !name) return 0;
  std::string found;
  if (!platform::ResolveHostAddress(address->sin_addr, &found)) return 0;
  *name = strdup(found.c_str());
  return *name != nullptr;
}

void YUQ0_FreeStorage(void* block) { free(block); }

char* YUQ0_strtok(char* text, const char* delimiters) {
  char* p = text ? text : t_strtokPosition;
  if (!p || !delimiters) return nullptr;
  // Leading delimiters are skipped: for "  0 6" the first call returns "0" and leaves the position
  // at "6".
  p += strspn(p, delimiters);
  if (!*p) {
    t_strtokPosition = nullptr;
    return nullptr;
  }
  char* end = p + strcspn(p, delimiters);
  // The delimiter after the token becomes a terminator and the scan resumes one past it. At the
  // end of the text the position is cleared, so the next null call returns null.
  if (*end) {
    *end = '\0';
    t_strtokPosition = end + 1;
  } else {
    t_strtokPosition = nullptr;
  }
  return p;
}

void YUQ0_ConvertStringToUpper(char* text, int) {
  // The cast keeps bytes above 127 from reaching toupper as negative values.
  for (; text && *text; ++text) *text = char(toupper(static_cast<unsigned char>(*text)));
}

void YUQ0_RemoveCRandLF(char* text, int) {
  if (!text) return;
  // Copies each kept character down over the removed ones: "show\r\n app\r\n" becomes "show app".
  char* out = text;
  for (char* in = text; *in; ++in)
    if (*in != '\r' && *in != '\n') *out++ = *in;
  *out = '\0';
}
