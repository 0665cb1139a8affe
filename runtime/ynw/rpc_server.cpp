// Server side: listen sockets, interface registry, the listener and call dispatch.
#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/internal/addr.h"
#include "runtime/ynw/internal/io.h"
#include "runtime/ynw/internal/packet.h"
#include "runtime/ynw/ndr.h"
#include "runtime/ynw/rpc.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"
#include "runtime/yrs/bss1.h"

namespace ynw::internal {

namespace {

// Past this many connections the one that has waited longest for its request is closed
// to make room, so peers that connect and stall cannot shut honest callers out.
constexpr size_t kMaxConnections = 1024;
constexpr uint32_t kReplyBuffer = 1024;  // what a stub is offered before it needs a packet
// A request must arrive whole within YNW_REQUEST_TIMEOUT seconds of its first byte; a
// connection that waits YNW_IDLE_TIMEOUT seconds between requests is closed (clients open
// a new one on their next call).
constexpr int64_t kRequestTimeoutMs = 10000;
constexpr int64_t kIdleTimeoutMs = 120000;

// Seconds, with up to three decimals ("0.25"), as milliseconds; `fallback` when unset or bad.
int64_t SettingMs(const char* name, int64_t fallback) {
  const char* text = BSS1_GetEnv(name, nullptr);
  if (!text || !*text) return fallback;
  int64_t whole = 0, frac = 0, scale = 1000;
  const char* p = text;
  for (; *p >= '0' && *p <= '9'; ++p) {
    whole = whole * 10 + (*p - '0');
    if (whole > 86400) return fallback;
  }
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p) {
      if (scale > 1) frac = frac * 10 + (*p - '0'), scale /= 10;
    }
  }
  if (*p || p == text) return fallback;
  int64_t ms = whole * 1000 + frac * scale;
  return ms > 0 ? ms : fallback;
}

struct ListenSocket {
  int fd;
  uint16_t family;
  uint16_t port;
};

struct Registration {
  rpc__if_spec_t spec;  // a copy: callers' records are constants, but need not stay
  uuid__t type;
  const rpc__server_stub_t* server_epv;
  const void* manager_epv;
};

struct Connection {
  int fd = -1;  // closed by the listener when it reaps the connection
  uint16_t family = 0;
  std::thread thread;
  std::atomic<bool> done{false};
  std::atomic<bool> in_call{false};
  std::atomic<int64_t> waiting_since{0};  // start of the current wait for a request
  bool evicted = false;                   // the listener cut it to make room
};

class Server {
 public:
  static Server& Get() {
    static Server* s = new Server;  // lives to process end: listener threads may still run at exit
    return *s;
  }

  std::mutex mu;  // registry and listen sockets
  std::vector<ListenSocket> sockets;
  std::vector<Registration> regs;
  std::vector<std::pair<uuid__t, uuid__t>> objects;  // object, type

  // Listening.
  std::mutex listen_mu;
  bool listening = false;
  bool stopping = false;
  int wake[2] = {-1, -1};
  std::list<Connection> conns;

  // Running calls.
  std::mutex calls_mu;
  std::condition_variable calls_cv;
  uint32_t max_calls = 1;
  uint32_t running = 0;

  bool FindManager(const Header& h, Registration* out, uint32_t* status) {
    std::lock_guard lock(mu);
    uuid__t type = uuid__nil;
    for (const auto& [obj, t] : objects) {
      if (uuid__equal(&obj, &h.object)) type = t;
    }
    bool interfaceKnown = false;
    for (const Registration& r : regs) {
      if (!uuid__equal(&r.spec.id, &h.if_id)) continue;
      interfaceKnown = true;
      if (r.spec.vers != h.if_vers) {
        *status = ynw_s_wrong_if_version;
        return false;
      }
      if (uuid__equal(&r.type, &type)) {
        *out = r;
        return true;
      }
    }
    *status = interfaceKnown ? ynw_s_unknown_type : ynw_s_unknown_if;
    return false;
  }
};

void ServeConnection(Connection* c);

// A request body arrives in steps so that a peer's declared length never makes us
// allocate more than it really sent. The buffer is kept from call to call.
class BodyBuffer {
 public:
  ReadResult Read(int fd, uint32_t len, int64_t deadline) {
    constexpr uint32_t kStep = 1u << 20;
    uint32_t got = 0;
    while (got < len) {
      uint32_t n = std::min(kStep, len - got);
      if (!Reserve(got + n)) return ReadResult::kError;
      if (ReadFullBy(fd, m_data.get() + got, n, deadline) != ReadResult::kOk) return ReadResult::kError;
      got += n;
    }
    // A buffer grown for one large call is not kept for the small ones after it.
    if (m_cap > (8u << 20) && len < (1u << 20)) {
      m_data.reset();
      m_cap = 0;
    }
    return ReadResult::kOk;
  }
  const uint8_t* data() const { return m_data ? m_data.get() : reinterpret_cast<const uint8_t*>(""); }

 private:
  bool Reserve(uint32_t need) {
    if (need <= m_cap) return true;
    uint32_t cap = std::max(need, m_cap * 2);
    std::unique_ptr<uint8_t[]> grown(new (std::nothrow) uint8_t[cap]);
    if (!grown) return false;
    if (m_cap) memcpy(grown.get(), m_data.get(), m_cap);
    m_data = std::move(grown);
    m_cap = cap;
    return true;
  }
  std::unique_ptr<uint8_t[]> m_data;
  uint32_t m_cap = 0;
};

void ServeConnection(Connection* c) {
  Server& s = Server::Get();
  ynw_binding call;
  call.server_call = true;
  sockaddr_in peer{};
  socklen_t pl = sizeof peer;
  if (getpeername(c->fd, reinterpret_cast<sockaddr*>(&peer), &pl) == 0) {
    Addr a{c->family, ntohs(peer.sin_port), peer.sin_addr.s_addr};
    Pack(a, &call.addr, &call.addr_len);
  }
  const int64_t requestMs = SettingMs("YNW_REQUEST_TIMEOUT", kRequestTimeoutMs);
  const int64_t idleMs = SettingMs("YNW_IDLE_TIMEOUT", kIdleTimeoutMs);
  // A peer that stops reading its reply cannot hold the thread either.
  timeval tv{time_t(requestMs / 1000), suseconds_t(requestMs % 1000 * 1000)};
  setsockopt(c->fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  BodyBuffer body;
  Reply reply;
  for (;;) {
    c->waiting_since = NowMs();
    if (!WaitReadableBy(c->fd, c->waiting_since + idleMs)) break;
    const int64_t deadline = NowMs() + requestMs;
    uint8_t raw[kHeaderSize];
    if (ReadFullBy(c->fd, raw, sizeof raw, deadline) != ReadResult::kOk) break;
    Header h;
    uint32_t st = DecodeHeader(raw, sizeof raw, &h);
    if (st == ynw_s_ok && h.type != kRequest) st = ynw_s_protocol_error;
    if (st != ynw_s_ok) {
      // The stream cannot be trusted any more: say why and drop it.
      StatusPacket(h, kReject, st, &reply);
      iovec iov{const_cast<uint8_t*>(reply.data()), reply.size()};
      WriteAll(c->fd, &iov, 1);
      break;
    }
    if (body.Read(c->fd, h.body_len, deadline) != ReadResult::kOk) break;
    c->in_call = true;
    {
      std::unique_lock lock(s.calls_mu);
      s.calls_cv.wait(lock, [&] { return s.running < s.max_calls; });
      ++s.running;
    }
    uint32_t callStatus = DispatchRequest(h, body.data(), &call, &reply);
    {
      std::lock_guard lock(s.calls_mu);
      --s.running;
    }
    s.calls_cv.notify_one();
    (void)callStatus;
    if (reply.empty()) break;
    // A tail in the request body stays valid: the next request is read only after this.
    iovec iov[2] = {{const_cast<uint8_t*>(reply.data()), reply.size()},
                    {const_cast<uint8_t*>(reply.tail()), reply.tail_len()}};
    if (!WriteAll(c->fd, iov, reply.tail_len() ? 2 : 1)) break;
    reply.Clear();
    c->in_call = false;
  }
  c->done = true;
}

void ReapConnections(bool all) {
  Server& s = Server::Get();
  for (auto it = s.conns.begin(); it != s.conns.end();) {
    if (all || it->done) {
      if (it->thread.joinable()) it->thread.join();
      close(it->fd);
      it = s.conns.erase(it);
    } else {
      ++it;
    }
  }
}

// Cuts the connection that has waited longest for a request (none in a call): false when
// every connection is in a call.
bool EvictLongestWaiting() {
  Server& s = Server::Get();
  Connection* oldest = nullptr;
  for (Connection& c : s.conns) {
    if (c.done || c.evicted || c.in_call) continue;
    if (!oldest || c.waiting_since < oldest->waiting_since) oldest = &c;
  }
  if (!oldest) return false;
  oldest->evicted = true;
  shutdown(oldest->fd, SHUT_RDWR);
  return true;
}

size_t LiveConnections() {
  size_t n = 0;
  for (const Connection& c : Server::Get().conns) n += !c.done && !c.evicted;
  return n;
}

}  // namespace

uint32_t DispatchRequest(const Header& h, const uint8_t* body, handle_t call, Reply* reply) {
  Server& s = Server::Get();
  Registration reg;
  uint32_t st = ynw_s_ok;
  if (!s.FindManager(h, &reg, &st)) {
    StatusPacket(h, kReject, st, reply);
    return st;
  }
  if (h.opnum >= reg.spec.opcnt || !reg.server_epv[h.opnum]) {
    StatusPacket(h, kReject, ynw_s_op_range, reply);
    return ynw_s_op_range;
  }
  YNWR1_InitData();
  // The reply is built behind room for its header; a stub that needs more brings a packet.
  reply->Clear();
  reply->buf.resize(kHeaderSize + kReplyBuffer);
  rpc__call_t c{};
  c.in = body;
  c.in_len = h.body_len;
  c.drep = h.drep;
  c.out = reply->buf.data() + kHeaderSize;
  c.out_max = kReplyBuffer;
  c.out_drep = YNWR1_StaticData.local_drep;
  rpc__server_stub_t stub = reg.server_epv[h.opnum];
  st = ynw_protect([&] { stub(call, &c, reg.manager_epv); });
  if (st != ynw_s_ok) {
    if (c.out_pkt) rpc__free_pkt(c.out_pkt);
    StatusPacket(h, kFault, st, reply);
    return st;
  }
  Header rh = h;
  rh.type = kResponse;
  rh.drep = c.out_drep;
  rh.status = 0;
  uint64_t whole = static_cast<uint64_t>(c.out_len) + c.out_tail_len;
  if (whole > rpc__max_body || (c.out_tail_len && !c.out_tail)) {
    if (c.out_pkt) rpc__free_pkt(c.out_pkt);
    StatusPacket(h, kFault, ynw_s_invalid_bound, reply);
    return ynw_s_invalid_bound;
  }
  rh.body_len = static_cast<uint32_t>(whole);
  if (c.out_pkt) {
    if (c.out_len > rpc__pkt_size(c.out_pkt)) {
      rpc__free_pkt(c.out_pkt);
      StatusPacket(h, kFault, ynw_s_invalid_bound, reply);
      return ynw_s_invalid_bound;
    }
    reply->TakePacket(c.out_pkt, c.out_len);
    EncodeHeader(rh, const_cast<uint8_t*>(reply->data()));
    reply->SetTail(c.out_tail, c.out_tail_len);
    return ynw_s_ok;
  }
  if (c.out_len > kReplyBuffer) {
    StatusPacket(h, kFault, ynw_s_invalid_bound, reply);
    return ynw_s_invalid_bound;
  }
  reply->buf.resize(kHeaderSize + c.out_len);
  EncodeHeader(rh, reply->buf.data());
  reply->SetTail(c.out_tail, c.out_tail_len);
  return ynw_s_ok;
}

uint32_t DispatchPacket(const uint8_t* data, size_t len, handle_t call, Reply* reply) {
  reply->Clear();
  Header h;
  uint32_t st = DecodeHeader(data, len, &h);
  if (st == ynw_s_ok && h.type != kRequest) st = ynw_s_protocol_error;
  // The body must be exactly what the header declares.
  if (st == ynw_s_ok && len - kHeaderSize != h.body_len) st = ynw_s_protocol_error;
  if (st != ynw_s_ok) {
    StatusPacket(h, kReject, st, reply);
    return st;
  }
  st = DispatchRequest(h, data + kHeaderSize, call, reply);
  reply->Flatten();
  return st;
}

}  // namespace ynw::internal

using namespace ynw::internal;

namespace {

void OpenListenSocket(uint16_t family, uint32_t port, socket__addr_t* addr, uint32_t* len, uint32_t* status) {
  if (!addr || !len || *len < kAddrLen) {
    *status = ynw_s_buffer_small;
    return;
  }
  uint32_t ignored;
  if (!KnownFamily(family) || !socket__valid_family(family, &ignored)) {
    *status = ynw_s_bad_family;
    return;
  }
  int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    *status = ynw_s_socket_failed;
    return;
  }
  if (port != 0) {
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  }
  Addr a{family, static_cast<uint16_t>(port), ListenNetAddr()};
  sockaddr_in sin = ToSockaddr(a);
  if (bind(fd, reinterpret_cast<sockaddr*>(&sin), sizeof sin) != 0) {
    *status = errno == EADDRINUSE || errno == EACCES ? ynw_s_addr_in_use : ynw_s_socket_failed;
    close(fd);
    return;
  }
  socklen_t sl = sizeof sin;
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  if (listen(fd, 128) != 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&sin), &sl) != 0) {
    *status = ynw_s_socket_failed;
    close(fd);
    return;
  }
  a.port = ntohs(sin.sin_port);
  {
    Server& s = Server::Get();
    std::lock_guard lock(s.mu);
    s.sockets.push_back({fd, family, a.port});
  }
  Pack(a, addr, len);
  *status = ynw_s_ok;
}

}  // namespace

void rpc__use_family(uint16_t family, socket__addr_t* addr, uint32_t* len, uint32_t* status) {
  OpenListenSocket(family, 0, addr, len, status);
}

void rpc__use_family_wk(uint16_t family, const rpc__if_spec_t* ifspec, socket__addr_t* addr, uint32_t* len,
                        uint32_t* status) {
  if (!ifspec || family >= socket__num_families || ifspec->port[family] == 0) {
    *status = ynw_s_no_wk_port;
    return;
  }
  OpenListenSocket(family, ifspec->port[family], addr, len, status);
}

void rpc__register_mgr(const uuid__t* type, const rpc__if_spec_t* ifspec, const rpc__server_stub_t* server_epv,
                       const void* manager_epv, uint32_t* status) {
  if (!ifspec || !server_epv) {
    *status = ynw_s_bad_parameter;
    return;
  }
  YNWR1_InitData();
  Server& s = Server::Get();
  std::lock_guard lock(s.mu);
  uuid__t t = type ? *type : uuid__nil;
  for (const Registration& r : s.regs) {
    if (uuid__equal(&r.spec.id, &ifspec->id) && uuid__equal(&r.type, &t)) {
      *status = ynw_s_already_registered;
      return;
    }
  }
  s.regs.push_back({*ifspec, t, server_epv, manager_epv});
  *status = ynw_s_ok;
}

void rpc__register_object(const uuid__t* object, const uuid__t* type, uint32_t* status) {
  if (!object || !type) {
    *status = ynw_s_bad_parameter;
    return;
  }
  Server& s = Server::Get();
  std::lock_guard lock(s.mu);
  for (auto& [o, t] : s.objects) {
    if (uuid__equal(&o, object)) {
      t = *type;
      *status = ynw_s_ok;
      return;
    }
  }
  s.objects.emplace_back(*object, *type);
  *status = ynw_s_ok;
}

void rpc__unregister(const rpc__if_spec_t* ifspec, uint32_t* status) {
  Server& s = Server::Get();
  std::lock_guard lock(s.mu);
  size_t before = s.regs.size();
  std::erase_if(s.regs, [&](const Registration& r) { return ifspec && uuid__equal(&r.spec.id, &ifspec->id); });
  *status = s.regs.size() == before ? ynw_s_not_registered : ynw_s_ok;
}

void rpc__listen(uint32_t max_calls, uint32_t* status) {
  Server& s = Server::Get();
  std::vector<ListenSocket> socks;
  {
    std::lock_guard lock(s.mu);
    socks = s.sockets;
  }
  {
    std::lock_guard lock(s.listen_mu);
    if (s.listening) {
      *status = ynw_s_already_listening;
      return;
    }
    if (socks.empty()) {
      *status = ynw_s_no_listen_sockets;
      return;
    }
    if (pipe2(s.wake, O_CLOEXEC) != 0) {
      *status = ynw_s_socket_failed;
      return;
    }
    s.listening = true;
    s.stopping = false;
  }
  {
    std::lock_guard lock(s.calls_mu);
    s.max_calls = max_calls ? max_calls : 1;
  }
  std::vector<pollfd> fds;
  fds.push_back({s.wake[0], POLLIN, 0});
  for (const auto& l : socks) fds.push_back({l.fd, POLLIN, 0});
  for (;;) {
    for (auto& p : fds) p.revents = 0;
    int r = poll(fds.data(), fds.size(), 1000);
    if (r < 0 && errno != EINTR) break;
    if (fds[0].revents) break;
    std::lock_guard lock(s.listen_mu);
    ReapConnections(false);
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      // Whatever waits in the backlog is taken at once (the listen sockets do not block),
      // so a burst of connections does not overflow it and leave callers retrying.
      for (int n = 0; n < 256; ++n) {
        int fd = accept4(fds[i].fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
          // Out of descriptors: make room, or wait a moment rather than spin on the backlog.
          if ((errno == EMFILE || errno == ENFILE) && !EvictLongestWaiting())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
          break;
        }
        if (LiveConnections() >= kMaxConnections && !EvictLongestWaiting()) {
          close(fd);
          continue;
        }
        SetNoDelay(fd);
        Connection& c = s.conns.emplace_back();
        c.fd = fd;
        c.family = socks[i - 1].family;
        try {
          c.thread = std::thread(ServeConnection, &c);
        } catch (const std::system_error&) {  // no thread to be had: refuse this one
          s.conns.pop_back();
          close(fd);
        }
      }
    }
  }
  {
    std::lock_guard lock(s.listen_mu);
    // Running calls end; idle connections are cut.
    for (auto& c : s.conns) {
      if (!c.done) shutdown(c.fd, SHUT_RDWR);
    }
    ReapConnections(true);
    close(s.wake[0]);
    close(s.wake[1]);
    s.wake[0] = s.wake[1] = -1;
    s.listening = false;
  }
  *status = ynw_s_ok;
}

void rpc__shutdown(uint32_t* status) {
  Server& s = Server::Get();
  std::lock_guard lock(s.listen_mu);
  if (!s.listening) {
    *status = ynw_s_not_listening;
    return;
  }
  s.stopping = true;
  char b = 1;
  ssize_t w = write(s.wake[1], &b, 1);
  (void)w;
  *status = ynw_s_ok;
}

void rpc__inq_binding(handle_t h, socket__addr_t* addr, uint32_t* len, uint32_t* status) {
  if (!h || h->magic != ynw_binding::kLive || !addr || !len) {
    *status = ynw_s_bad_handle;
    return;
  }
  if (h->addr_len == 0) {
    *status = ynw_s_bad_addr;
    return;
  }
  if (*len < h->addr_len) {
    *status = ynw_s_buffer_small;
    return;
  }
  memcpy(addr, &h->addr, h->addr_len);
  *len = h->addr_len;
  *status = ynw_s_ok;
}
