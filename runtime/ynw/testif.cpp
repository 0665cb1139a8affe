// The test interface's stubs and managers.
#include "runtime/ynw/testif.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/ndr.h"
#include "runtime/ynw/socket.h"
#include "runtime/ynw/uuid.h"

namespace ynwtest {

namespace {

// Both the maximum the client sends for Sum and the server's cap on it.
constexpr uint32_t kSumMax = 256;

rpc__if_spec_t MakeSpec() {
  // Value-initialization leaves every well-known port at 0. opcnt 4 matches the four entries of
  // kStubs.
  rpc__if_spec_t s{};
  s.vers = 3;
  s.opcnt = 4;
  uint32_t st;
  uuid__decode("7e11a5c20000.0d.00.00.7f.00.00.00.02", &s.id, &st);
  return s;
}

// The destructor frees the reply, so anything read through rep.r must be copied out before the
// Reply goes out of scope.
struct Reply {
  uint8_t out[1024];
  rpc__reply_t r{};
  ~Reply() { rpc__free_reply(&r); }
};

void Call(handle_t h, uint32_t op, const NdrWriter& w, const uint8_t* body, Reply* rep) {
  uint32_t st;
  rpc__sar(h, 0, &kSpec, op, body, w.Size(), rep->out, sizeof rep->out, &rep->r, &st);
}

// --- server stubs ---

void EchoStub(handle_t, rpc__call_t* call, const void*) {
  NdrReader r(call->in, call->in_len, call->drep);
  EchoOut o{};
  // Wraps: 32767 + 1 comes back as -32768.
  o.i16 = static_cast<int16_t>(static_cast<int16_t>(r.GetU16()) + 1);
  o.i32 = static_cast<int32_t>(r.GetU32() * 2u);  // wraps like the client's int32 would
  o.f32 = r.GetF32() * 2;
  o.f64 = r.GetF64() + 0.5;
  o.text = r.GetString(kStringMax);
  for (char& c : o.text) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
  NdrWriter w(call->out, call->out_max);
  w.PutU16(static_cast<uint16_t>(o.i16));
  w.PutU32(static_cast<uint32_t>(o.i32));
  w.PutF32(o.f32);
  w.PutF64(o.f64);
  w.PutString(o.text, kStringMax);
  // Returns the data label the request carried, which the client reads as seen_drep, followed by a
  // status of 0.
  w.PutU32(call->drep);
  w.PutU32(0);
  call->out_len = w.Size();
}

void SumStub(handle_t, rpc__call_t* call, const void*) {
  NdrReader r(call->in, call->in_len, call->drep);
  uint16_t max = r.GetU16();
  uint16_t count = r.GetU16();
  // Both limits are checked before any value is read. With max 256, a count of 257 is refused.
  if (count > max || max > kSumMax) ynw_raise(ynw_s_invalid_bound);
  uint32_t sum = 0;
  // The sum wraps modulo 2^32, and the client casts it to int32.
  for (uint16_t i = 0; i < count; ++i) sum += r.GetU32();
  NdrWriter w(call->out, call->out_max);
  w.PutU32(sum);
  call->out_len = w.Size();
}

void BlobStub(handle_t, rpc__call_t* call, const void*) {
  NdrReader r(call->in, call->in_len, call->drep);
  uint32_t max = r.GetU32();
  uint32_t count = r.GetU32();
  // Checking count against the bytes left keeps the tail pointer below inside the request.
  if (count > max || count > r.Remaining()) ynw_raise(ynw_s_invalid_bound);
  // The bytes go back as they stand in the request: no copy.
  NdrWriter w(call->out, call->out_max);
  w.PutU32(count);
  call->out_len = w.Size();
  // The tail points into the request buffer itself, behind the already-written count.
  call->out_tail = call->in + r.Pos();
  call->out_tail_len = count;
}

void WhoAmIStub(handle_t h, rpc__call_t* call, const void*) {
  socket__addr_t a;
  uint32_t len = sizeof a, st, port = 0;
  rpc__inq_binding(h, &a, &len, &st);
  if (st) ynw_raise(st);
  char name[socket__name_max];
  uint32_t nl = sizeof name;
  socket__to_numeric_name(&a, len, name, &nl, &port, &st);
  if (st) ynw_raise(st);
  NdrWriter w(call->out, call->out_max);
  // The bound 127 matches the client's GetString(127) in WhoAmI.
  w.PutString(std::string(name) + "[" + std::to_string(port) + "]", 127);
  call->out_len = w.Size();
}

// Indexed by operation number: Echo 0, Sum 1, Blob 2, WhoAmI 3.
const rpc__server_stub_t kStubs[] = {EchoStub, SumStub, BlobStub, WhoAmIStub};

}  // namespace

const rpc__if_spec_t kSpec = MakeSpec();

EchoOut Echo(handle_t h, const EchoIn& in) {
  uint8_t req[1024];
  NdrWriter w(req, sizeof req);
  w.PutU16(static_cast<uint16_t>(in.i16));
  w.PutU32(static_cast<uint32_t>(in.i32));
  w.PutF32(in.f32);
  w.PutF64(in.f64);
  w.PutString(in.text, kStringMax);  // refused here, before anything is sent
  Reply rep;
  Call(h, 0, w, req, &rep);
  NdrReader r(rep.r.body, rep.r.len, rep.r.drep);
  EchoOut o;
  o.i16 = static_cast<int16_t>(r.GetU16());
  o.i32 = static_cast<int32_t>(r.GetU32());
  o.f32 = r.GetF32();
  o.f64 = r.GetF64();
  o.text = r.GetString(kStringMax);
  o.seen_drep = r.GetU32();
  o.status = r.GetU32();
  return o;
}

int32_t Sum(handle_t h, const std::vector<int32_t>& values) {
  uint8_t req[1100];
  NdrWriter w(req, sizeof req);
  // The maximum is always 256. The size check follows the two header words, so 257 values raise
  // before any value is written or sent. A full request takes 4 + 256 * 4 = 1028 of the 1100
  // bytes.
  w.PutU16(static_cast<uint16_t>(kSumMax));
  w.PutU16(static_cast<uint16_t>(values.size()));
  if (values.size() > kSumMax) ynw_raise(ynw_s_invalid_bound);
  for (int32_t v : values) w.PutU32(static_cast<uint32_t>(v));
  Reply rep;
  Call(h, 1, w, req, &rep);
  NdrReader r(rep.r.body, rep.r.len, rep.r.drep);
  return static_cast<int32_t>(r.GetU32());
}

void Blob(handle_t h, const std::vector<uint8_t>& data, std::vector<uint8_t>* back) {
  uint32_t n = static_cast<uint32_t>(data.size());
  // Checked before anything is marshalled.
  if (data.size() > rpc__max_body) ynw_raise(ynw_s_too_big);
  uint8_t head[8];
  NdrWriter w(head, sizeof head);
  // The array's maximum and count are both n.
  w.PutU32(n);
  w.PutU32(n);
  // The array is sent from the caller's buffer and the echo read into back's.
  back->resize(n);
  uint8_t count_raw[4];
  rpc__iov_t in[2] = {{head, w.Size()}, {const_cast<uint8_t*>(data.data()), n}};
  rpc__iov_t out[2] = {{count_raw, sizeof count_raw}, {back->data(), n}};
  Reply rep;
  uint32_t st;
  // With no data, only the header vector is sent.
  rpc__sar_v(h, 0, &kSpec, 2, in, n ? 2 : 1, out, 2, &rep.r, &st);
  if (rep.r.pkt) {
    // Longer than what was sent: read from the packet, checked against its body.
    NdrReader r(rep.r.body, rep.r.len, rep.r.drep);
    uint32_t count = r.GetU32();
    if (count > r.Remaining()) ynw_raise(ynw_s_invalid_bound);
    const uint8_t* bytes = rep.r.body + r.Pos();
    back->assign(bytes, bytes + count);
    return;
  }
  // The reply was scattered: the first 4 bytes went to count_raw and the rest into back. When 10
  // bytes come back, len is 14, so the count of 10 fits in 14 - 4, and back is resized to it.
  NdrReader r(count_raw, std::min<uint32_t>(rep.r.len, sizeof count_raw), rep.r.drep);
  uint32_t count = r.GetU32();
  if (count > rep.r.len - sizeof count_raw) ynw_raise(ynw_s_invalid_bound);
  back->resize(count);
}

// Uses a fresh vector for each call.
std::vector<uint8_t> Blob(handle_t h, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> back;
  Blob(h, data, &back);
  return back;
}

std::string WhoAmI(handle_t h) {
  uint8_t req[8];
  NdrWriter w(req, sizeof req);
  Reply rep;
  Call(h, 3, w, req, &rep);
  NdrReader r(rep.r.body, rep.r.len, rep.r.drep);
  return r.GetString(127);
}

// Sends the given body to any operation number, including ones beyond opcnt. The reply and the
// status are discarded.
void CallRaw(handle_t h, uint32_t opnum, const void* body, uint32_t len) {
  Reply rep;
  uint32_t st;
  rpc__sar(h, 0, &kSpec, opnum, body, len, rep.out, sizeof rep.out, &rep.r, &st);
}

// Offers all four stubs under the nil object type.
void RegisterServer(uint32_t* status) { rpc__register_mgr(&uuid__nil, &kSpec, kStubs, nullptr, status); }

}  // namespace ynwtest
