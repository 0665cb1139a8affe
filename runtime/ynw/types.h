// Basic records of the RPC runtime: UUIDs, socket addresses, interface specifications,
// handles. The layouts are the ones the callers copy and compare.
#pragma once

#include <cstddef>
#include <cstdint>

#include "runtime/ynw/status.h"

// Address families: both are stream sockets here.
constexpr uint16_t socket__unspec = 0;
constexpr uint16_t socket__internet = 2;   // "ip"
constexpr uint16_t socket__ip_pipe = 34;   // "ip.pipe"
// The highest family number the runtime knows.
constexpr uint16_t socket__max_family = socket__ip_pipe;
// Slots of an interface's well-known port table, indexed by family number: one for every
// family the runtime knows, so ip.pipe (34) has its own port too.
constexpr int socket__num_families = socket__max_family + 1;

constexpr uint32_t socket__addr_max = 104;
constexpr uint32_t socket__name_max = 100;  // a name text with its terminator

// An opaque socket address. The family is the first 16-bit word (native order); what
// follows is the runtime's own.
struct socket__addr_t {
  uint16_t family;
  uint8_t data[socket__addr_max - 2];
};
static_assert(sizeof(socket__addr_t) == socket__addr_max);

// An IPv4 host address in network byte order.
typedef uint32_t socket__net_addr_t;

// 16 bytes: time-high, time-low, reserved (0), family, 7 host bytes.
struct uuid__t {
  uint32_t time_high;
  uint16_t time_low;
  uint16_t reserved;
  uint8_t family;
  uint8_t host[7];
};
static_assert(sizeof(uuid__t) == 16);

// "865fc14a0000.02.0a.09.fe.31.00.00.00" and its terminator.
typedef char uuid__string_t[37];

// One record per interface, handed to the runtime by server and client stubs.
struct rpc__if_spec_t {
  uint32_t vers;
  uint16_t port[socket__num_families];  // well-known port per family, 0 = none
  uint16_t opcnt;
  uuid__t id;
};

// A binding (client) or call (server) handle.
struct ynw_binding;
typedef ynw_binding* handle_t;
