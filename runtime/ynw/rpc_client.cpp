// Client side: bindings, packets and the send-and-receive of one call.
#include <errno.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/internal/addr.h"
#include "runtime/ynw/internal/io.h"
#include "runtime/ynw/internal/packet.h"
#include "runtime/ynw/ndr.h"
#include "runtime/ynw/rpc.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"

using namespace ynw::internal;

namespace {

constexpr int kConnectTimeoutMs = 10000;
// Set as SO_RCVTIMEO on each new connection. A reply slower than this makes the read fail with
// EAGAIN or EWOULDBLOCK, which rpc__sar_v reports as ynw_s_timeout.
constexpr int kReplyTimeoutSec = 300;
// Stamped into every packet handed out and cleared when it is freed, so rpc__free_pkt ignores
// foreign pointers and a second free.
constexpr uint32_t kPktMagic = 0x504B5459;

// A packet: [capacity, magic] [header room] [body].
struct PktPrefix {
  // The body bytes actually allocated. A packet reused from the cache keeps its first capacity,
  // which may exceed the length later asked for.
  uint32_t capacity;
  uint32_t magic;
};
// The body pointer handed out lies kPrefix bytes past the malloc'd block. The kHeaderSize bytes
// between the prefix and the body leave room for a header in front of the body.
constexpr size_t kPrefix = sizeof(PktPrefix) + kHeaderSize;

PktPrefix* PrefixOf(const void* body) {
  // Reverses rpc__alloc_pkt's offset, so it is only meaningful for pointers that function
  // returned.
  return reinterpret_cast<PktPrefix*>(static_cast<uint8_t*>(const_cast<void*>(body)) - kPrefix);
}

// Rejects null, freed handles (rpc__free_handle clears magic) and server call handles, which only
// describe a caller.
bool LiveBinding(handle_t h) { return h && h->magic == ynw_binding::kLive && !h->server_call; }

void CloseConnection(handle_t h) {
  if (h->fd >= 0) close(h->fd);
  // With fd at -1, the next call opens a new connection.
  h->fd = -1;
}

// Argument errors pass a null handle so a kept connection survives; I/O and protocol errors close
// it because the stream position is unknown. Fail always raises and never returns.
[[noreturn]] void Fail(handle_t h, uint32_t st, uint32_t* status) {
  if (h) CloseConnection(h);
  if (status) *status = st;
  ynw_raise(st);
}

}  // namespace

// Each thread keeps its last large packet: a call that carries megabytes then does not pay
// for fresh pages every time.
constexpr uint32_t kCacheMin = 64u << 10;
constexpr uint32_t kCacheMax = 8u << 20;

struct PktCache {
  PktPrefix* pkt = nullptr;
  ~PktCache() { free(pkt); }
};
// Per thread, so the cache needs no lock. The destructor frees the kept packet when the thread
// exits.
thread_local PktCache t_cache;

void* rpc__alloc_pkt(uint32_t body_len) {
  if (body_len > rpc__max_body) ynw_raise(ynw_s_too_big);
  PktPrefix* p = nullptr;
  // Reuse needs capacity between body_len and four times body_len. A cached 1 MB packet serves
  // requests from 256 KB up to 1 MB; a 100 KB request mallocs anew.
  if (t_cache.pkt && t_cache.pkt->capacity >= body_len && t_cache.pkt->capacity / 4 <= body_len) {
    p = t_cache.pkt;
    t_cache.pkt = nullptr;
  } else {
    p = static_cast<PktPrefix*>(malloc(kPrefix + body_len));
    if (!p) ynw_raise(ynw_s_fault_no_memory);
    p->capacity = body_len;
  }
  // Set on both paths, because rpc__free_pkt cleared it before caching the packet.
  p->magic = kPktMagic;
  return reinterpret_cast<uint8_t*>(p) + kPrefix;
}

void rpc__free_pkt(void* pkt) {
  if (!pkt) return;
  PktPrefix* p = PrefixOf(pkt);
  if (p->magic != kPktMagic) return;  // not one of ours: leave it rather than corrupt the heap
  p->magic = 0;
  // Packets of 64 KB to 8 MB take the cache slot, and the swap makes the packet cached before (or
  // null) the one freed. Freeing 1 MB while 2 MB is cached keeps the 1 MB packet and frees the 2
  // MB one.
  if (p->capacity >= kCacheMin && p->capacity <= kCacheMax) {
    std::swap(p, t_cache.pkt);
  }
  free(p);
}

uint32_t rpc__pkt_size(const void* pkt) { return pkt ? PrefixOf(pkt)->capacity : 0; }

// Only the packet is freed; a body in the caller's buffers is left alone. Resetting the fields
// makes a second call harmless.
void rpc__free_reply(rpc__reply_t* reply) {
  if (!reply) return;
  rpc__free_pkt(reply->pkt);
  reply->pkt = nullptr;
  reply->body = nullptr;
  reply->len = 0;
}

void* rpc__malloc(size_t n) {
  // Asking for at least one byte means a null result can only mean out of memory.
  void* p = malloc(n ? n : 1);
  if (!p) ynw_raise(ynw_s_fault_no_memory);
  return p;
}

void rpc__free(void* p) { free(p); }

// The arguments run source first, the reverse of memmove. memmove copies overlapping ranges
// correctly.
void rpc__block_copy(const void* from, void* to, size_t n) { memmove(to, from, n); }

// Errors here are returned in *status, not raised, and *h stays null on each failure after the
// check on h. No socket is opened here; rpc__sar_v connects on the first call.
void rpc__bind(const uuid__t* object, const socket__addr_t* addr, uint32_t len, handle_t* h, uint32_t* status) {
  if (!h) {
    *status = ynw_s_bad_parameter;
    return;
  }
  *h = nullptr;
  Addr a;
  uint32_t ignored;
  if (!Unpack(addr, len, &a)) {
    *status = ynw_s_bad_addr;
    return;
  }
  if (!socket__valid_family(a.family, &ignored)) {
    *status = ynw_s_bad_family;
    return;
  }
  auto* b = new (std::nothrow) ynw_binding;
  if (!b) {
    *status = ynw_s_no_memory;
    return;
  }
  // A null object becomes the nil UUID, which each request header then carries.
  b->object = object ? *object : uuid__nil;
  Pack(a, &b->addr, &b->addr_len);
  *h = b;
  *status = ynw_s_ok;
}

void rpc__set_binding(handle_t h, const socket__addr_t* addr, uint32_t len, uint32_t* status) {
  Addr a;
  uint32_t ignored;
  if (!LiveBinding(h)) {
    *status = ynw_s_bad_handle;
    return;
  }
  if (!Unpack(addr, len, &a)) {
    *status = ynw_s_bad_addr;
    return;
  }
  if (!socket__valid_family(a.family, &ignored)) {
    *status = ynw_s_bad_family;
    return;
  }
  // rpc__sar_v holds mu for a whole call, so this waits for a running call. The next call then
  // connects to the new address.
  std::lock_guard lock(h->mu);
  CloseConnection(h);
  Pack(a, &h->addr, &h->addr_len);
  *status = ynw_s_ok;
}

void rpc__free_handle(handle_t h, uint32_t* status) {
  if (!LiveBinding(h)) {
    *status = ynw_s_bad_handle;
    return;
  }
  {
    std::lock_guard lock(h->mu);
    CloseConnection(h);
    // magic is cleared under the lock, so LiveBinding rejects the handle from then on.
    h->magic = 0;
  }
  delete h;
  *status = ynw_s_ok;
}

void rpc__sar(handle_t h, uint32_t options, const rpc__if_spec_t* ifspec, uint32_t opnum, const void* in,
              uint32_t in_len, void* out_buf, uint32_t out_max, rpc__reply_t* reply, uint32_t* status) {
  // A null body with a nonzero length is reported as ynw_s_bad_handle. An empty request becomes
  // zero pieces.
  if (in_len && !in) Fail(nullptr, ynw_s_bad_handle, status);
  rpc__iov_t inv{const_cast<void*>(in), in_len};
  rpc__iov_t outv{out_buf, out_max};
  rpc__sar_v(h, options, ifspec, opnum, &inv, in_len ? 1 : 0, &outv, 1, reply, status);
}

void rpc__sar_v(handle_t h, uint32_t /*options*/, const rpc__if_spec_t* ifspec, uint32_t opnum, const rpc__iov_t* in,
                uint32_t in_count, const rpc__iov_t* out, uint32_t out_count, rpc__reply_t* reply,
                uint32_t* status) {
  // Argument errors pass a null handle to Fail, so any kept connection stays open.
  if (!LiveBinding(h) || !ifspec || !reply || in_count > rpc__max_iov || out_count > rpc__max_iov ||
      (in_count && !in) || (out_count && !out))
    Fail(nullptr, ynw_s_bad_handle, status);
  // The header carries opnum in 16 bits; without this check 0x10000 would go out as 0.
  if (opnum > 0xFFFF) Fail(nullptr, ynw_s_op_range, status);
  // The sum is kept in 64 bits: 16 pieces near 4 GB each would overflow 32 bits before the
  // rpc__max_body test.
  uint64_t in_len = 0;
  for (uint32_t i = 0; i < in_count; ++i) {
    if (in[i].len && !in[i].base) Fail(nullptr, ynw_s_bad_handle, status);
    in_len += in[i].len;
  }
  if (in_len > rpc__max_body) Fail(nullptr, ynw_s_too_big, status);
  // Pieces without a buffer offer no room; with no room at all the reply gets a packet.
  uint64_t out_room = 0;
  // A piece with a buffer but length 0 still counts, so an empty reply needs no packet.
  bool have_room = false;
  for (uint32_t i = 0; i < out_count; ++i) {
    if (!out[i].base) continue;
    out_room += out[i].len;
    have_room = true;
  }
  YNWR1_InitData();
  *reply = rpc__reply_t{};

  // Held for the whole call, so calls on one handle run one at a time and call ids go out in
  // order.
  std::unique_lock lock(h->mu);
  Header req;
  req.type = kRequest;
  req.drep = YNWR1_StaticData.local_drep;
  req.if_id = ifspec->id;
  req.object = h->object;
  req.if_vers = ifspec->vers;
  req.opnum = static_cast<uint16_t>(opnum);
  // The retry below resends this same header, so the reply must carry this id either way.
  req.call_id = h->next_call++;
  req.body_len = static_cast<uint32_t>(in_len);
  uint8_t hdr[kHeaderSize];
  EncodeHeader(req, hdr);

  // A connection kept from an earlier call may have been closed by the server meanwhile;
  // only then is the request sent once more, on a new connection.
  for (int attempt = 0;; ++attempt) {
    bool reused = h->fd >= 0;
    if (!reused) {
      uint32_t st;
      h->fd = ConnectTo(&h->addr, h->addr_len, kConnectTimeoutMs, &st);
      if (h->fd < 0) Fail(h, ynw_s_comm_failure, status);
      timeval tv{kReplyTimeoutSec, 0};
      setsockopt(h->fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    // WriteAll moves through the vectors, so they are laid anew for each attempt.
    iovec iov[1 + rpc__max_iov];
    int niov = 0;
    iov[niov++] = {hdr, sizeof hdr};
    for (uint32_t i = 0; i < in_count; ++i) {
      if (in[i].len) iov[niov++] = {in[i].base, in[i].len};
    }
    bool sent = WriteAll(h->fd, iov, niov);
    uint8_t raw[kHeaderSize];
    // A failed write counts as a close, so it too earns the one retry on a reused connection.
    ReadResult rr = sent ? ReadFull(h->fd, raw, sizeof raw) : ReadResult::kClosed;
    // The server closes idle connections; a request that met the close finds it reset.
    bool gone = rr == ReadResult::kClosed || (rr == ReadResult::kError && errno == ECONNRESET);
    // The request is resent at most once, and only on a connection kept from an earlier call. A
    // new connection that fails is reported at once.
    if (gone && reused && attempt == 0) {
      CloseConnection(h);
      continue;
    }
    if (rr != ReadResult::kOk) {
      bool timedOut = errno == EAGAIN || errno == EWOULDBLOCK;
      Fail(h, timedOut ? ynw_s_timeout : ynw_s_comm_failure, status);
    }
    Header rep;
    uint32_t st = DecodeHeader(raw, sizeof raw, &rep);
    // Any other type or a foreign call id means the stream is out of step, so the connection is
    // closed.
    if (st != ynw_s_ok || rep.type == kRequest || rep.call_id != req.call_id) Fail(h, ynw_s_protocol_error, status);
    if (rep.type != kResponse) {
      // A fault or a rejection carries its status and no body.
      if (rep.body_len != 0) Fail(h, ynw_s_protocol_error, status);
      // Only a reject closes the connection; after a fault it stays open. A zero status becomes
      // ynw_s_fault_unspec, so the raise never carries ok.
      if (rep.type == kReject) CloseConnection(h);
      Fail(nullptr, rep.status ? rep.status : ynw_s_fault_unspec, status);
    }
    bool ok = true;
    // Pieces of 100 and 200 bytes take a 250-byte reply as 100 + 150, with body at the first
    // piece. A 400-byte reply exceeds the 300-byte room and goes whole into a packet.
    if (rep.body_len > out_room || !have_room) {
      reply->pkt = rpc__alloc_pkt(rep.body_len);
      reply->body = static_cast<uint8_t*>(reply->pkt);
      // An empty body gets a packet but needs no read.
      ok = !rep.body_len || ReadFull(h->fd, reply->pkt, rep.body_len) == ReadResult::kOk;
    } else {
      reply->body = nullptr;
      uint32_t left = rep.body_len;
      for (uint32_t i = 0; i < out_count && ok; ++i) {
        if (!out[i].base) continue;
        if (!reply->body) reply->body = static_cast<const uint8_t*>(out[i].base);
        uint32_t n = std::min(left, out[i].len);
        ok = !n || ReadFull(h->fd, out[i].base, n) == ReadResult::kOk;
        left -= n;
      }
    }
    if (!ok) {
      // A partial read leaves the stream position unknown, so the packet is freed and Fail closes
      // the connection.
      rpc__free_reply(reply);
      Fail(h, ynw_s_comm_failure, status);
    }
    reply->len = rep.body_len;
    reply->drep = rep.drep;
    *status = ynw_s_ok;
    return;
  }
}
