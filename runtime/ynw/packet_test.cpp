// The server's packet reader: a fixed corpus of malformed packets, mutations of good ones,
// and the same faults over a real connection.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/internal/io.h"
#include "runtime/ynw/internal/packet.h"
#include "runtime/ynw/ndr.h"
#include "runtime/ynw/test_util.h"
#include "runtime/ynw/testif.h"
#include "runtime/ynw/uuid.h"

using namespace ynw::internal;

namespace {

// Registration is process-wide and may already be in place, so already_registered is also
// accepted.
class PacketReader : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    ASSERT_FALSE(uuid__is_nil(&ynwtest::kSpec.id));
    uint32_t st;
    ynwtest::RegisterServer(&st);
    ASSERT_TRUE(st == 0 || st == ynw_s_already_registered);
  }
  // DispatchPacket sees this handle as a server's call. The last test also uses it to show that
  // rpc__free_handle refuses such a handle.
  PacketReader() { call.server_call = true; }

  // A request for op with body written by fill (native label unless given).
  std::vector<uint8_t> Request(uint16_t op, const std::function<void(NdrWriter&)>& fill,
                               uint32_t drep = YNWR1_NativeDrep()) {
    // The body is written with the given drep, and the header carries that same label, so the
    // server converts the body by the label it was written in.
    uint8_t body[512];
    NdrWriter w(body, sizeof body, drep);
    fill(w);
    Header h;
    h.drep = drep;
    h.if_id = ynwtest::kSpec.id;
    h.if_vers = ynwtest::kSpec.vers;
    h.opnum = op;
    h.call_id = 7;
    h.body_len = w.Size();
    std::vector<uint8_t> pkt(kHeaderSize + w.Size());
    EncodeHeader(h, pkt.data());
    memcpy(pkt.data() + kHeaderSize, body, w.Size());
    return pkt;
  }
  // Builds an op 1 body: a 16-bit maximum, a 16-bit count, then the values 1..values as 32-bit
  // numbers. The three are independent so mismatches can be built; (4, 5, 5) puts the count above
  // the maximum.
  static std::vector<uint8_t> SumRequestBody(PacketReader* t, uint16_t max, uint16_t count, int values) {
    return t->Request(1, [&](NdrWriter& w) {
      w.PutU16(max);
      w.PutU16(count);
      for (int i = 0; i < values; ++i) w.PutU32(static_cast<uint32_t>(i + 1));
    });
  }

  // Builds an op 2 body: a 32-bit maximum, a 32-bit count, then bytes 'a', 'b', and so on; bytes 5
  // gives "abcde".
  static std::vector<uint8_t> BlobRequest(PacketReader* t, uint32_t max, uint32_t count, uint32_t bytes) {
    return t->Request(2, [&](NdrWriter& w) {
      w.PutU32(max);
      w.PutU32(count);
      for (uint32_t i = 0; i < bytes; ++i) w.PutU8(static_cast<uint8_t>('a' + i));
    });
  }

  // Whatever the status, the reply must decode as a header; the status DispatchPacket returned is
  // handed back.
  uint32_t Dispatch(const std::vector<uint8_t>& pkt, Header* reply = nullptr) {
    Reply out;
    uint32_t st = DispatchPacket(pkt.data(), pkt.size(), &call, &out);
    Header h;
    EXPECT_EQ(DecodeHeader(out.data(), out.size(), &h), 0u) << "every packet gets a decodable reply";
    if (reply) *reply = h;
    return st;
  }

  ynw_binding call;
};

TEST_F(PacketReader, MalformedCorpusGivesStatuses) {
  // Maximum 4, count 3 and three values make the well-formed request that the header cases below
  // alter.
  auto good = SumRequestBody(this, 4, 3, 3);
  Header rh;
  ASSERT_EQ(Dispatch(good, &rh), 0u);
  EXPECT_EQ(rh.type, kResponse);

  auto with = [&](auto change) {
    auto p = good;
    change(p);
    return p;
  };
  // Writes least significant byte first, as the header fields are encoded.
  auto set32 = [](std::vector<uint8_t>& p, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[at + i] = static_cast<uint8_t>(v >> (8 * i));
  };
  struct Case {
    const char* what;
    std::vector<uint8_t> packet;
    uint32_t status;
    uint8_t replyType;
  } cases[] = {
      {"empty", {}, ynw_s_protocol_error, kReject},
      {"short header", std::vector<uint8_t>(good.begin(), good.begin() + 30), ynw_s_protocol_error, kReject},
      {"bad magic", with([](auto& p) { p[0] = 'X'; }), ynw_s_protocol_error, kReject},
      {"other version", with([](auto& p) { p[4] = 9; }), ynw_s_protocol_error, kReject},
      {"reply where a request belongs", with([](auto& p) { p[5] = kResponse; }), ynw_s_protocol_error, kReject},
      {"unknown data label", with([](auto& p) { p[6] = 0x0F; }), ynw_s_protocol_error, kReject},
      {"length beyond the body", with([&](auto& p) { set32(p, 52, static_cast<uint32_t>(p.size())); }),
       ynw_s_protocol_error, kReject},
      {"body longer than declared", with([](auto& p) { p.push_back(0); }), ynw_s_protocol_error, kReject},
      {"length above the limit", with([&](auto& p) { set32(p, 52, 0xFFFFFFF0u); }), ynw_s_too_big, kReject},
      {"count above maximum", SumRequestBody(this, 4, 5, 5), ynw_s_invalid_bound, kFault},
      {"maximum above the receiver's", SumRequestBody(this, 300, 3, 3), ynw_s_invalid_bound, kFault},
      {"count beyond the body", SumRequestBody(this, 20, 10, 2), ynw_s_invalid_bound, kFault},
      {"array count above its maximum", BlobRequest(this, 4, 5, 5), ynw_s_invalid_bound, kFault},
      {"array count beyond the body", BlobRequest(this, 16, 16, 3), ynw_s_invalid_bound, kFault},
      {"bad interface UUID", with([](auto& p) { p[8] ^= 0x55; }), ynw_s_unknown_if, kReject},
      {"other interface version", with([&](auto& p) { set32(p, 40, 99); }), ynw_s_wrong_if_version, kReject},
      {"operation out of range", with([](auto& p) { p[44] = 4; }), ynw_s_op_range, kReject},
      {"string above its maximum",
       Request(0,
               [](NdrWriter& w) {
                 // Op 0's leading scalars come in the order its stub reads them, followed by a
                 // string length of 200.
                 w.PutU16(1);
                 w.PutU32(2);
                 w.PutF32(3);
                 w.PutF64(4);
                 w.PutU16(200);  // a length the receiver's maximum refuses
               }),
       ynw_s_invalid_bound, kFault},
  };
  // The reply header repeats the returned status. Header errors give kReject and body errors give
  // kFault, and neither carries a body.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Header h;
    EXPECT_EQ(Dispatch(c.packet, &h), c.status);
    EXPECT_EQ(h.type, c.replyType);
    EXPECT_EQ(h.status, c.status);
    EXPECT_EQ(h.body_len, 0u);
  }
}

// The array of a reply that the stub left in the request is part of the packet handed back.
TEST_F(PacketReader, ArrayEchoedFromTheRequestIsInTheReply) {
  Reply out;
  // Maximum 8, count 5 and five bytes make a valid blob whose reply echoes it.
  auto pkt = BlobRequest(this, 8, 5, 5);
  ASSERT_EQ(DispatchPacket(pkt.data(), pkt.size(), &call, &out), 0u);
  // Zeroing the request after dispatch shows that the reply's bytes were copied out of it.
  pkt.assign(pkt.size(), 0);  // the reply no longer depends on the request
  Header h;
  ASSERT_EQ(DecodeHeader(out.data(), out.size(), &h), 0u);
  EXPECT_EQ(h.type, kResponse);
  // 9 bytes are the 4-byte count plus the five characters; tail_len 0 shows they sit in one
  // buffer.
  ASSERT_EQ(h.body_len, 9u);
  ASSERT_EQ(out.size(), kHeaderSize + 9);
  EXPECT_EQ(out.tail_len(), 0u);
  NdrReader r(out.data() + kHeaderSize, 9, h.drep);
  EXPECT_EQ(r.GetU32(), 5u);
  EXPECT_EQ(r.GetChars(5), "abcde");
}

TEST_F(PacketReader, MutatedPacketsNeverCrash) {
  std::vector<std::vector<uint8_t>> seeds = {
      SumRequestBody(this, 8, 3, 3),
      Request(0,
              [](NdrWriter& w) {
                w.PutU16(1);
                w.PutU32(2);
                w.PutF32(3);
                w.PutF64(4);
                w.PutString("text", 32);
              }),
      Request(2,
              [](NdrWriter& w) {
                w.PutU32(16);
                w.PutU32(16);
                w.PutBytes("0123456789abcdef", 16);
              }),
      Request(3, [](NdrWriter&) {}),
  };
  // The fixed seed makes every run apply the same mutations.
  std::mt19937 rng(12345);
  int answered = 0;
  for (int i = 0; i < 20000; ++i) {
    auto p = seeds[static_cast<size_t>(i) % seeds.size()];
    // Each copy of a seed gets 1 to 4 edits: overwrite a random byte, cut to a random shorter
    // length (possibly empty), or append a byte.
    int edits = 1 + static_cast<int>(rng() % 4);
    for (int e = 0; e < edits; ++e) {
      switch (rng() % 3) {
        case 0:
          if (!p.empty()) p[rng() % p.size()] = static_cast<uint8_t>(rng());
          break;
        case 1:
          if (!p.empty()) p.resize(rng() % p.size());
          break;
        default:
          p.push_back(static_cast<uint8_t>(rng()));
      }
    }
    Reply out;
    DispatchPacket(p.data(), p.size(), &call, &out);
    // Every mutated packet, even an empty one, must still get a reply.
    answered += !out.empty();
  }
  EXPECT_EQ(answered, 20000);
}

// Over a connection: a broken header is answered and the connection dropped; the server
// goes on serving.
TEST_F(PacketReader, ConnectionWithBrokenHeaderIsDroppedServerGoesOn) {
  ynwtest::InProcessListener listener;
  ASSERT_FALSE(listener.addresses().empty());
  const auto& a = listener.addresses()[0];
  uint32_t st;
  int fd = ConnectTo(&a.addr, a.len, 2000, &st);
  ASSERT_GE(fd, 0);
  auto bad = SumRequestBody(this, 4, 3, 3);
  // A changed second magic byte makes the header unreadable.
  bad[1] = 'Q';
  iovec iov{bad.data(), bad.size()};
  ASSERT_TRUE(WriteAll(fd, &iov, 1));
  uint8_t raw[kHeaderSize];
  ASSERT_EQ(ReadFull(fd, raw, sizeof raw), ReadResult::kOk);
  Header h;
  ASSERT_EQ(DecodeHeader(raw, sizeof raw, &h), 0u);
  EXPECT_EQ(h.type, kReject);
  EXPECT_EQ(h.status, ynw_s_protocol_error);
  uint8_t more;
  EXPECT_NE(ReadFull(fd, &more, 1), ReadResult::kOk);  // closed, or reset over the unread rest
  close(fd);

  // A peer that declares a large body, sends a little and goes away costs nothing lasting.
  fd = ConnectTo(&a.addr, a.len, 2000, &st);
  ASSERT_GE(fd, 0);
  auto half = SumRequestBody(this, 4, 3, 3);
  // Declares a body of 32 << 20 bytes in the little-endian length field, then sends only the short
  // real body and closes.
  for (int i = 0; i < 4; ++i) half[52 + i] = static_cast<uint8_t>((32u << 20) >> (8 * i));
  iovec iov2{half.data(), half.size()};
  ASSERT_TRUE(WriteAll(fd, &iov2, 1));
  close(fd);

  // A normal call after both broken connections shows the server still serves: 1 + 2 + 3 = 6.
  handle_t b;
  rpc__bind(&uuid__nil, &a.addr, a.len, &b, &st);
  ASSERT_EQ(st, 0u);
  int32_t sum = 0;
  EXPECT_EQ(ynw_protect([&] { sum = ynwtest::Sum(b, {1, 2, 3}); }), 0u);
  EXPECT_EQ(sum, 6);
  rpc__free_handle(b, &st);
}

// Registration: unregistered interfaces are refused; calls run concurrently.
TEST_F(PacketReader, UnregisterAndConcurrentCalls) {
  ynwtest::InProcessListener listener;
  const auto& a = listener.addresses()[0];
  uint32_t st;
  handle_t b;
  rpc__bind(&uuid__nil, &a.addr, a.len, &b, &st);
  ASSERT_EQ(st, 0u);
  // Once the interface is unregistered, calls are rejected with unknown_if, and a second
  // unregister reports not_registered.
  rpc__unregister(&ynwtest::kSpec, &st);
  ASSERT_EQ(st, 0u);
  EXPECT_EQ(ynw_protect([&] { ynwtest::Sum(b, {1}); }), ynw_s_unknown_if);
  rpc__unregister(&ynwtest::kSpec, &st);
  EXPECT_EQ(st, ynw_s_not_registered);
  // Registering again succeeds, and registering once more reports already_registered.
  ynwtest::RegisterServer(&st);
  ASSERT_EQ(st, 0u);
  ynwtest::RegisterServer(&st);
  EXPECT_EQ(st, ynw_s_already_registered);
  EXPECT_EQ(ynw_protect([&] { ynwtest::Sum(b, {1}); }), 0u);
  rpc__free_handle(b, &st);
  EXPECT_EQ(st, 0u);
  // Both a null handle and the server's call handle are refused as bad handles.
  rpc__free_handle(nullptr, &st);
  EXPECT_EQ(st, ynw_s_bad_handle);
  rpc__free_handle(&call, &st);  // a server's call handle is not the caller's to free
  EXPECT_EQ(st, ynw_s_bad_handle);

  // 8 threads make 50 calls each, and each sum t + i is checked, so all 400 must succeed.
  std::atomic<int> good{0};
  std::vector<std::thread> clients;
  for (int t = 0; t < 8; ++t) {
    clients.emplace_back([&, t] {
      uint32_t s;
      handle_t h;
      rpc__bind(&uuid__nil, &a.addr, a.len, &h, &s);
      for (int i = 0; i < 50; ++i) {
        int32_t sum = 0;
        if (ynw_protect([&] { sum = ynwtest::Sum(h, {t, i}); }) == 0 && sum == t + i) ++good;
      }
      rpc__free_handle(h, &s);
    });
  }
  for (auto& c : clients) c.join();
  EXPECT_EQ(good.load(), 400);
}

}  // namespace
