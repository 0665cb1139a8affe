// Status values of the RPC runtime. 0 is success; everything else lies in 0x1C0xxxxx.
// 0x1C00xxxx are faults of the network data representation, 0x1C01xxxx communication
// failures (callers test this range), 0x1C02xxxx local socket and registration errors,
// 0x1C03xxxx location-broker errors.
#pragma once

#include <cstdint>

constexpr uint32_t ynw_s_ok = 0;

// Faults raised while (un)marshalling, on either side of a call.
constexpr uint32_t ynw_s_fault_unspec = 0x1C000001;      // a server stub failed without a status
constexpr uint32_t ynw_s_fault_no_memory = 0x1C000002;
constexpr uint32_t ynw_s_invalid_bound = 0x1C000007;     // a count or length beyond its maximum or the packet

// Communication failures.
constexpr uint32_t ynw_s_comm_failure = 0x1C010001;      // no connection, or it broke
constexpr uint32_t ynw_s_op_range = 0x1C010002;          // operation number out of range
constexpr uint32_t ynw_s_unknown_if = 0x1C010003;        // interface not registered at the server
constexpr uint32_t ynw_s_protocol_error = 0x1C010004;    // malformed packet header
constexpr uint32_t ynw_s_timeout = 0x1C010005;           // no reply in time
constexpr uint32_t ynw_s_wrong_if_version = 0x1C010006;
constexpr uint32_t ynw_s_unknown_type = 0x1C010007;      // object's type has no manager
constexpr uint32_t ynw_s_too_big = 0x1C010008;           // packet above the runtime's size limit
constexpr uint32_t ynw_s_string_too_long = 0x1C010015;   // refused by the sender

// Local errors.
constexpr uint32_t ynw_s_bad_family = 0x1C020001;        // family unknown or not valid on this host
constexpr uint32_t ynw_s_bad_name = 0x1C020002;          // address text malformed
constexpr uint32_t ynw_s_unknown_host = 0x1C020003;
constexpr uint32_t ynw_s_bad_addr = 0x1C020004;          // address block or its length unusable
constexpr uint32_t ynw_s_buffer_small = 0x1C020005;
constexpr uint32_t ynw_s_no_wk_port = 0x1C020006;        // interface has no well-known port for the family
constexpr uint32_t ynw_s_addr_in_use = 0x1C020007;
constexpr uint32_t ynw_s_socket_failed = 0x1C020008;
constexpr uint32_t ynw_s_already_registered = 0x1C020009;
constexpr uint32_t ynw_s_not_registered = 0x1C02000A;
constexpr uint32_t ynw_s_already_listening = 0x1C02000B;
constexpr uint32_t ynw_s_no_listen_sockets = 0x1C02000C;
constexpr uint32_t ynw_s_bad_handle = 0x1C02000D;
constexpr uint32_t ynw_s_no_memory = 0x1C02000E;
constexpr uint32_t ynw_s_bad_uuid = 0x1C02000F;
constexpr uint32_t ynw_s_bad_parameter = 0x1C020010;
constexpr uint32_t ynw_s_not_listening = 0x1C020011;

// Location broker.
constexpr uint32_t ynw_s_lb_not_registered = 0x1C030001; // no such entry
constexpr uint32_t ynw_s_lb_no_sites = 0x1C030002;       // no global broker configured
constexpr uint32_t ynw_s_lb_full = 0x1C030003;
constexpr uint32_t ynw_s_lb_bad_entry = 0x1C030004;      // annotation too long, address unusable

// True for the range callers treat as a communication failure.
inline bool ynw_is_comm_failure(uint32_t st) { return (st & 0xFFFF0000u) == 0x1C010000u; }
