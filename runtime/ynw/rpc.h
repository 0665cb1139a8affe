// Client and server sides of a call.
//
// Server: rpc__use_family (or _wk) opens a listen socket, rpc__register_mgr makes an
// interface's server stubs reachable, rpc__listen serves until rpc__shutdown.
// Client: rpc__bind gives a handle on an address; rpc__sar sends a request body and
// returns the reply body. Failures of rpc__sar are set in *status and raised through the
// fault frames (ynw_raise), as are the faults a server stub raised.
//
//   handle_t h; rpc__bind(&uuid__nil, &addr, len, &h, &st);
//   uint8_t out[1024]; rpc__reply_t reply;
//   rpc__sar(h, 0, &spec, 3, req, reqLen, out, sizeof out, &reply, &st);
//   ... NdrReader r(reply.body, reply.len, reply.drep) ...
//   rpc__free_reply(&reply);
#pragma once

#include "runtime/ynw/types.h"

// Room before a packet's body that the runtime uses for its header.
constexpr uint32_t rpc__pkt_hdr_size = 64;
// Largest body a packet may carry (requests and replies).
constexpr uint32_t rpc__max_body = 64u * 1024 * 1024;

// A request as a server stub sees it, and where the stub puts its reply: in out (the
// runtime's buffer, out_max bytes) or in a packet of its own (rpc__alloc_pkt) that it
// names in out_pkt; the runtime frees that one after sending.
struct rpc__call_t {
  const uint8_t* in;
  uint32_t in_len;
  uint32_t drep;       // sender's label
  uint8_t* out;
  uint32_t out_max;
  uint32_t out_len;    // set by the stub
  void* out_pkt;       // set by the stub when it used its own packet
  uint32_t out_drep;   // label of the reply; the runtime sets the local one
  // Set by the stub: bytes sent after the out_len bytes of the reply, without a copy (a
  // large array as it stands in the request, or data the manager keeps). They must stay
  // valid until the reply is sent; in does.
  const uint8_t* out_tail;
  uint32_t out_tail_len;
};

typedef void (*rpc__server_stub_t)(handle_t h, rpc__call_t* call, const void* manager_epv);

// A piece of a request body to gather, or of room to scatter a reply body into.
struct rpc__iov_t {
  void* base;
  uint32_t len;
};
constexpr uint32_t rpc__max_iov = 16;

struct rpc__reply_t {
  const uint8_t* body;
  uint32_t len;
  uint32_t drep;       // the replying side's label
  void* pkt;           // a runtime packet holding the body, when it did not fit the caller's buffer
};

// Packets whose body is larger than a stub's own buffer (body pointer; header room before it).
void* rpc__alloc_pkt(uint32_t body_len);
void rpc__free_pkt(void* pkt);
// Body capacity of a packet from rpc__alloc_pkt.
uint32_t rpc__pkt_size(const void* pkt);
void rpc__free_reply(rpc__reply_t* reply);
void* rpc__malloc(size_t n);
void rpc__free(void* p);
void rpc__block_copy(const void* from, void* to, size_t n);

// Server side.
void rpc__use_family(uint16_t family, socket__addr_t* addr, uint32_t* len, uint32_t* status);
void rpc__use_family_wk(uint16_t family, const rpc__if_spec_t* ifspec, socket__addr_t* addr, uint32_t* len,
                        uint32_t* status);
void rpc__register_mgr(const uuid__t* type, const rpc__if_spec_t* ifspec, const rpc__server_stub_t* server_epv,
                       const void* manager_epv, uint32_t* status);
void rpc__register_object(const uuid__t* object, const uuid__t* type, uint32_t* status);
void rpc__unregister(const rpc__if_spec_t* ifspec, uint32_t* status);
// Serves calls on every listen socket with at most max_calls running at once; returns
// after rpc__shutdown, once the running calls have ended.
void rpc__listen(uint32_t max_calls, uint32_t* status);
void rpc__shutdown(uint32_t* status);
// The other end of a handle: the caller's address for a call handle, the server's for a binding.
void rpc__inq_binding(handle_t h, socket__addr_t* addr, uint32_t* len, uint32_t* status);

// Client side.
void rpc__bind(const uuid__t* object, const socket__addr_t* addr, uint32_t len, handle_t* h, uint32_t* status);
void rpc__set_binding(handle_t h, const socket__addr_t* addr, uint32_t len, uint32_t* status);
void rpc__free_handle(handle_t h, uint32_t* status);
// Options: none are defined; pass 0.
void rpc__sar(handle_t h, uint32_t options, const rpc__if_spec_t* ifspec, uint32_t opnum, const void* in,
              uint32_t in_len, void* out_buf, uint32_t out_max, rpc__reply_t* reply, uint32_t* status);
// The same with the request gathered from in_count pieces (a large array is sent straight
// from the caller's buffer) and the reply body read across the out pieces in order, so
// that an array lands straight where the caller wants it. A reply longer than the pieces
// together goes to a runtime packet (reply->pkt set, reply->body contiguous); otherwise
// reply->pkt is null and reply->body is the first piece. At most rpc__max_iov pieces each.
void rpc__sar_v(handle_t h, uint32_t options, const rpc__if_spec_t* ifspec, uint32_t opnum, const rpc__iov_t* in,
                uint32_t in_count, const rpc__iov_t* out, uint32_t out_count, rpc__reply_t* reply,
                uint32_t* status);
