#include "platform/winsock.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "platform/root.h"

namespace platform {

namespace {

std::atomic<int> g_started{0};
thread_local int t_lastError = 0;

int Fail(int code) {
  t_lastError = code;
  return SOCKET_ERROR;
}

struct HostEntry {
  hostent entry{};
  std::string name;
  std::vector<in_addr> addresses;
  std::vector<char*> addressList;
  char* noAliases[1] = {nullptr};
};
thread_local HostEntry t_host;

}  // namespace

int WSAStartup(WORD version, WSADATA* data) {
  BYTE major = BYTE(version & 0xFF), minor = BYTE(version >> 8);
  if (major < 1 || (major == 1 && minor < 1)) return WSAVERNOTSUPPORTED;
  if (!data) return WSAEFAULT;
  std::memset(data, 0, sizeof *data);
  data->wVersion = major >= 2 ? MAKEWORD(2, 2) : version;
  data->wHighVersion = MAKEWORD(2, 2);
  std::strcpy(data->szDescription, "WinSock 2.0");
  std::strcpy(data->szSystemStatus, "Running");
  ++g_started;
  return 0;
}

int WSACleanup() {
  if (g_started.load() <= 0) return Fail(WSANOTINITIALISED);
  --g_started;
  return 0;
}

int WSAGetLastError() { return t_lastError; }

int gethostname(char* name, int size) {
  if (g_started.load() <= 0) return Fail(WSANOTINITIALISED);
  std::string host = RootSetting(LocalRoot(), "network", "hostname", "");
  if (host.empty()) {
    char buf[256] = "";
    if (::gethostname(buf, sizeof buf - 1) != 0) return Fail(WSAEFAULT);
    host = buf;
  }
  if (!name || size <= 0 || host.size() + 1 > size_t(size)) return Fail(WSAEFAULT);
  std::memcpy(name, host.c_str(), host.size() + 1);
  return 0;
}

hostent* gethostbyname(const char* name) {
  if (g_started.load() <= 0) {
    t_lastError = WSANOTINITIALISED;
    return nullptr;
  }
  if (!name) {
    t_lastError = WSAEFAULT;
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
  HostEntry& h = t_host;
  h.name = res->ai_canonname ? res->ai_canonname : name;
  h.addresses.clear();
  for (addrinfo* a = res; a; a = a->ai_next)
    h.addresses.push_back(reinterpret_cast<sockaddr_in*>(a->ai_addr)->sin_addr);
  ::freeaddrinfo(res);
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

}  // namespace platform
