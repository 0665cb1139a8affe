// The runtime's framing: a fixed 64-byte header, little-endian whatever the sender, then
// the body in the sender's data representation.
//
//   0 magic "YNWP"  4 version  5 type  6 label (integer | characters)  7 label (float)
//   8 interface UUID  24 object UUID  40 interface version  44 operation  46 reserved
//   48 call id  52 body length  56 status  60 reserved
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/ynw/rpc.h"

namespace ynw::internal {

constexpr size_t kHeaderSize = 64;
static_assert(kHeaderSize == rpc__pkt_hdr_size);
constexpr uint8_t kVersion = 1;

enum PacketType : uint8_t { kRequest = 0, kResponse = 2, kFault = 3, kReject = 4 };

struct Header {
  uint8_t type = kRequest;
  uint32_t drep = 0;
  uuid__t if_id{};
  uuid__t object{};
  uint32_t if_vers = 0;
  uint16_t opnum = 0;
  uint32_t call_id = 0;
  uint32_t body_len = 0;
  uint32_t status = 0;
};

void EncodeHeader(const Header& h, uint8_t* out);
// ynw_s_ok, or ynw_s_protocol_error for a short or foreign header, ynw_s_too_big for a
// body above the limit.
uint32_t DecodeHeader(const uint8_t* p, size_t n, Header* out);

// A packet to send: either in buf, or a runtime packet (rpc__alloc_pkt) whose header room
// holds the header; then the tail, bytes the stub left where they were (sent after data()).
class Reply {
 public:
  Reply() = default;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply() { Clear(); }
  void Clear();
  void TakePacket(void* pkt, uint32_t body_len);
  const uint8_t* data() const;
  size_t size() const;
  bool empty() const { return size() == 0; }
  void SetTail(const uint8_t* p, uint32_t n) {
    m_tail = p;
    m_tail_len = n;
  }
  const uint8_t* tail() const { return m_tail; }
  uint32_t tail_len() const { return m_tail_len; }
  // Copies the tail behind the rest, for a reply that must outlive the request.
  void Flatten();

  std::vector<uint8_t> buf;

 private:
  void* m_pkt = nullptr;
  size_t m_pkt_size = 0;
  const uint8_t* m_tail = nullptr;
  uint32_t m_tail_len = 0;
};

// The server's handling of one whole packet (header and body), as read from a connection.
// Fills reply with the packet to send back (empty when none can be sent; no tail) and
// returns the status the call ended with (0 for a reply of the operation).
uint32_t DispatchPacket(const uint8_t* data, size_t len, handle_t call, Reply* reply);

// The same for a header already decoded and its body; the reply's tail may point into body.
uint32_t DispatchRequest(const Header& h, const uint8_t* body, handle_t call, Reply* reply);

// A reply packet carrying only a status (fault or reject).
void StatusPacket(const Header& req, uint8_t type, uint32_t status, std::vector<uint8_t>* out);
void StatusPacket(const Header& req, uint8_t type, uint32_t status, Reply* out);

}  // namespace ynw::internal
