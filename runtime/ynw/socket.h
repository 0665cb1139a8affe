// Socket addresses and their texts.
//
// The text form is family:host[port], the host either a name or "#" and a dotted
// address ("ip.pipe:#127.0.0.1[1918]"); the port part may be missing. Families are
// "ip" and "ip.pipe"; which of them this host may use comes from YNW_FAMILIES
// (for example "IP.PIPE PORT:1918 IP use:n"); unset means both.
//
//   socket__addr_t a; uint32_t len = sizeof a, st;
//   socket__from_name(socket__unspec, "ip:#127.0.0.1[5000]", 19, 0, &a, &len, &st);
#pragma once

#include "runtime/ynw/types.h"

// Families usable on this host, in the order the setting names them (capacity in, count out).
void socket__valid_families(uint32_t* count, uint16_t* families, uint32_t* status);
// Non-zero when the family may be used.
int socket__valid_family(uint16_t family, uint32_t* status);
// Family of a name ("ip", "IP.PIPE"), the first len characters of text.
uint16_t socket__family_from_name(const char* text, uint32_t len, uint32_t* status);
// The text of a family number ("ip.pipe").
void socket__family_to_name(uint16_t family, char* name, uint32_t* len, uint32_t* status);

// Parses family:host[port]. family 0 takes the family from the text (it must then have
// one); a non-zero port replaces the text's. len: capacity in, address length out.
void socket__from_name(uint16_t family, const char* name, uint32_t namelen, uint32_t port,
                       socket__addr_t* addr, uint32_t* len, uint32_t* status);
// family:#host, without the port, which is returned apart. namelen: capacity in, text length out.
void socket__to_numeric_name(const socket__addr_t* addr, uint32_t len, char* name, uint32_t* namelen,
                             uint32_t* port, uint32_t* status);
// family:hostname (a host name when one is known for the address, else the numeric form).
void socket__to_name(const socket__addr_t* addr, uint32_t len, char* name, uint32_t* namelen,
                     uint32_t* port, uint32_t* status);

uint32_t socket__inq_port(const socket__addr_t* addr, uint32_t len, uint32_t* status);
void socket__set_port(socket__addr_t* addr, uint32_t* len, uint32_t port, uint32_t* status);
// Sets the family's well-known port (slot 1: the PORT of YNW_FAMILIES, 1918 when unset).
void socket__set_wk_port(socket__addr_t* addr, uint32_t* len, uint32_t index, uint32_t* status);
// Same family, host and port.
bool socket__equal(const socket__addr_t* a, uint32_t alen, const socket__addr_t* b, uint32_t blen,
                   uint32_t* status);

// This host's address for the family: the address the runtime listens on (loopback
// unless YNW_LISTEN_ADDRESS says otherwise).
void socket__inq_my_netaddr(uint16_t family, socket__net_addr_t* net, uint32_t* status);
void socket__inq_netaddr(const socket__addr_t* addr, uint32_t len, socket__net_addr_t* net, uint32_t* status);
void socket__set_netaddr(socket__addr_t* addr, uint32_t* len, socket__net_addr_t net, uint32_t* status);
