// Packet headers.
#include "runtime/ynw/internal/packet.h"

#include <cstring>

#include "runtime/ynw/ndr.h"


namespace ynw::internal {

namespace {

// Every packet starts with these four bytes; DecodeHeader refuses any other start.
constexpr uint8_t kMagic[4] = {'Y', 'N', 'W', 'P'};

// Put16 and Put32 write the least significant byte first whatever the host order, so header fields
// are always little-endian and the drep label governs only the body. Example: Put32 of 0x01020304
// writes 04 03 02 01.
void Put16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
// A UUID takes 16 bytes: time_high at 0-3, time_low at 4-5, reserved at 6-7, family at 8 and host
// at 9-15. GetUuid reads the same layout back.
void PutUuid(uint8_t* p, const uuid__t& u) {
  Put32(p, u.time_high);
  Put16(p + 4, u.time_low);
  Put16(p + 6, u.reserved);
  p[8] = u.family;
  memcpy(p + 9, u.host, 7);
}
uuid__t GetUuid(const uint8_t* p) {
  uuid__t u;
  u.time_high = Get32(p);
  u.time_low = Get16(p + 4);
  u.reserved = Get16(p + 6);
  u.family = p[8];
  memcpy(u.host, p + 9, 7);
  return u;
}

}  // namespace

// Fields sit at fixed offsets: magic 0, version 4, type 5, drep 6-7 (low 16 bits only), if_id 8,
// object 24, if_vers 40, opnum 44, call_id 48, body_len 52 and status 56. The memset leaves bytes
// 46-47 and any bytes past 60 as zero.
void EncodeHeader(const Header& h, uint8_t* out) {
  memset(out, 0, kHeaderSize);
  memcpy(out, kMagic, 4);
  out[4] = kVersion;
  out[5] = h.type;
  out[6] = static_cast<uint8_t>(h.drep & 0xFF);
  out[7] = static_cast<uint8_t>(h.drep >> 8);
  PutUuid(out + 8, h.if_id);
  PutUuid(out + 24, h.object);
  Put32(out + 40, h.if_vers);
  Put16(out + 44, h.opnum);
  Put32(out + 48, h.call_id);
  Put32(out + 52, h.body_len);
  Put32(out + 56, h.status);
}

// Checks length, magic, version, type, the drep's integer and character parts, and the body limit,
// and leaves *out untouched on any failure. n is only compared with the header size; body_len is
// checked against rpc__max_body, not against n.
uint32_t DecodeHeader(const uint8_t* p, size_t n, Header* out) {
  if (n < kHeaderSize || memcmp(p, kMagic, 4) != 0 || p[4] != kVersion) return ynw_s_protocol_error;
  uint8_t type = p[5];
  if (type != kRequest && type != kResponse && type != kFault && type != kReject) return ynw_s_protocol_error;
  Header h;
  h.type = type;
  h.drep = static_cast<uint32_t>(p[6]) | static_cast<uint32_t>(p[7]) << 8;
  // Only the two byte orders and the two character sets exist.
  if (ynw_drep_int_little < (h.drep & 0xF) || 0x10 < (h.drep & 0xF0)) return ynw_s_protocol_error;
  h.if_id = GetUuid(p + 8);
  h.object = GetUuid(p + 24);
  h.if_vers = Get32(p + 40);
  h.opnum = Get16(p + 44);
  h.call_id = Get32(p + 48);
  h.body_len = Get32(p + 52);
  h.status = Get32(p + 56);
  // A body_len such as 0xFFFFFFF0 exceeds the limit and gives too_big rather than a protocol
  // error.
  if (h.body_len > rpc__max_body) return ynw_s_too_big;
  *out = h;
  return ynw_s_ok;
}

// Builds a header-only reply that keeps the request's interface, object, version, opnum, call id
// and drep, and carries only the new type and status.
void StatusPacket(const Header& req, uint8_t type, uint32_t status, std::vector<uint8_t>* out) {
  Header h = req;
  h.type = type;
  h.body_len = 0;
  h.status = status;
  out->resize(kHeaderSize);
  EncodeHeader(h, out->data());
}

// Clearing first frees any packet the Reply held, so data() then points at buf.
void StatusPacket(const Header& req, uint8_t type, uint32_t status, Reply* out) {
  out->Clear();
  StatusPacket(req, type, status, &out->buf);
}

void Reply::Clear() {
  buf.clear();
  if (m_pkt) rpc__free_pkt(m_pkt);
  m_pkt = nullptr;
  m_pkt_size = 0;
  m_tail = nullptr;
  m_tail_len = 0;
}

// Copies the head (packet or buf) and the tail into a single buffer. Clear runs only after the
// copy, because it frees m_pkt and empties buf.
void Reply::Flatten() {
  if (!m_tail_len) return;
  std::vector<uint8_t> whole(data(), data() + size());
  whole.insert(whole.end(), m_tail, m_tail + m_tail_len);
  Clear();
  buf = std::move(whole);
}

// Takes ownership of pkt, which points at the body; Clear will later free it with rpc__free_pkt.
void Reply::TakePacket(void* pkt, uint32_t body_len) {
  Clear();
  m_pkt = pkt;
  m_pkt_size = kHeaderSize + body_len;
}

// A held packet's pointer addresses the body, and its header lies kHeaderSize bytes before it.
const uint8_t* Reply::data() const {
  return m_pkt ? static_cast<const uint8_t*>(m_pkt) - kHeaderSize : buf.data();
}

size_t Reply::size() const { return m_pkt ? m_pkt_size : buf.size(); }

}  // namespace ynw::internal
