// Layout of the runtime's socket-address block and the settings behind the families.
#pragma once

#include <netinet/in.h>

#include <string>
#include <vector>

#include "runtime/ynw/types.h"

namespace ynw::internal {

// Block: family (native), port (native), IPv4 address (network order), 8 zero bytes.
constexpr uint32_t kAddrLen = 16;

struct Addr {
  uint16_t family = 0;
  uint16_t port = 0;
  uint32_t net = 0;  // network order
};

bool KnownFamily(uint16_t family);
// Checks length and family; false for a block the runtime did not make.
bool Unpack(const socket__addr_t* a, uint32_t len, Addr* out);
void Pack(const Addr& in, socket__addr_t* a, uint32_t* len);
sockaddr_in ToSockaddr(const Addr& a);

struct FamilySetting {
  uint16_t family;
  uint32_t port;  // PORT: of the setting, 0 when not given
};
// The families of YNW_FAMILIES that are in use, in its order (both when unset).
std::vector<FamilySetting> FamilySettings();
// The family's configured port, else 1918.
uint32_t FamilyBasePort(uint16_t family);
// Address the runtime listens on (network order): YNW_LISTEN_ADDRESS, loopback by default.
uint32_t ListenNetAddr();

}  // namespace ynw::internal
