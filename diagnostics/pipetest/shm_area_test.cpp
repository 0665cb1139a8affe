// The shared-memory areas in one process: names, field offsets, limits, late and stale data on
// the fake clock, blocks, and areas whose header a peer has damaged.
#include "diagnostics/pipetest/shm_area.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "diagnostics/pipetest/pipe_prims.h"
#include "platform/clock.h"
#include "platform/shared_memory.h"
#include "tests/support/test_root.h"

namespace {

// Reads a 4-byte int32 at a byte offset through memcpy, so the offset need not be aligned for
// int32_t; the bytes are taken in host order, as SetIntAt writes them.
int32_t IntAt(const unsigned char* v, size_t offset) {
  int32_t n;
  std::memcpy(&n, v + offset, 4);
  return n;
}
void SetIntAt(unsigned char* v, size_t offset, int32_t n) { std::memcpy(v + offset, &n, 4); }
// Stops at the first NUL within `width` bytes, or takes all `width` bytes when there is none; the
// damaged-header case relies on the second branch to see a whole unterminated field of 'x'.
std::string TextAt(const unsigned char* v, size_t offset, size_t width) {
  return std::string(reinterpret_cast<const char*>(v + offset), strnlen(reinterpret_cast<const char*>(v + offset), width));
}

class ShmAreas : public ::testing::Test {
 protected:
  // Each test gets a fresh id built from "a", the process id and a rising counter, so its areas
  // are never the ones an earlier test or another process opened; probe_mode is set before
  // init_shm opens them.
  void SetUp() override {
    probe_mode = 1;
    id = "a" + std::to_string(::getpid()) + std::to_string(++s_round);
    ASSERT_EQ(init_shm(id.c_str(), nullptr), 0);
  }
  // Releasing here lets the next test's init_shm create its areas anew instead of finding these.
  void TearDown() override { release_shm(); }
  unsigned char* Req() { return shm_request_area()->view(); }
  unsigned char* Data() { return shm_data_area()->view(); }

  vxtest::TestRoot root;
  std::string id;
  static inline int s_round = 0;
};

TEST(ShmNames, UniqueNamesCountUpFromTheClock) {
  vxtest::TestRoot root;
  platform::FakeClock fake(0, 86400);
  platform::ScopedClock use(fake);
  // With the fake clock at 86400 seconds the name is "ABC", a dash, the seconds in twelve digits,
  // a dash and a counter: 3 + 1 + 12 + 1 = 17 characters of prefix.
  std::string first = MakeUniqueName("ABC");
  ASSERT_EQ(first.substr(0, 17), "ABC-000000086400-");
  const int n = std::stoi(first.substr(17));
  char next[16];
  // The counter is printed as at least four digits and rises by one per call, so a first name
  // ending in "0007" is followed by one ending in "0008".
  std::snprintf(next, sizeof next, "%04d", n + 1);
  EXPECT_EQ(MakeUniqueName("ABC"), std::string("ABC-000000086400-") + next);
}

TEST_F(ShmAreas, ARequestLandsInItsFieldsCutToTheirLimits) {
  std::vector<std::string> params;
  // Seventeen parameters of 23 or more characters each, so both the slot count and the slot width
  // get cut.
  for (int i = 1; i <= 17; ++i) params.push_back("param-number-" + std::to_string(i) + "-too-long");
  std::string text = "select 1", unique;
  // A 15-letter cursor keeps 14 characters, each 20-byte parameter slot keeps 19 characters and a
  // terminator ("param-number-1-too-"), and the unique name keeps 49.
  ASSERT_EQ(shm_request_area()->SendRequest("FIFTEEN_LETTER_", params, unique, &text, 5), kShmOk);
  const unsigned char* v = Req();
  EXPECT_EQ(TextAt(v, shm_request::kCursor, shm_request::kCursorWidth), "FIFTEEN_LETTER");
  EXPECT_EQ(TextAt(v, shm_request::kUnique, shm_request::kUniqueWidth), unique.substr(0, 49));
  EXPECT_EQ(TextAt(v, shm_request::kParams, 20), "param-number-1-too-");
  EXPECT_EQ(TextAt(v, shm_request::kParams + 15 * 20, 20), "param-number-16-too");
  EXPECT_EQ(TextAt(v, shm_request::kText, shm_request::kTextWidth), "select 1");
  // The request written with a wait of 5 records a late limit of 45 seconds, which
  // RequestsOlderThanTheLateLimitAreDropped checks from both sides.
  EXPECT_EQ(IntAt(v, shm_request::kLateLimit), 45);

  std::string cursor, got, readText;
  std::vector<std::string> readParams;
  ASSERT_EQ(shm_request_area()->GetRequest(cursor, got, readParams, readText, 5), kShmOk);
  EXPECT_EQ(cursor, "FIFTEEN_LETTER");
  EXPECT_EQ(got, unique);
  EXPECT_EQ(readParams.size(), 16u) << "a 17th parameter is not written";
  EXPECT_EQ(readText, "select 1");

  // The next request without text does not carry the old one along.
  ASSERT_EQ(shm_request_area()->SendRequest("CPU", {}, unique, nullptr, 5), kShmOk);
  // Cleared first, so the empty result proves that GetRequest wrote an empty text and did not
  // leave the buffer untouched.
  readText.clear();
  ASSERT_EQ(shm_request_area()->GetRequest(cursor, got, readParams, readText, 5), kShmOk);
  EXPECT_EQ(readText, "");
  EXPECT_TRUE(readParams.empty());
}

TEST_F(ShmAreas, ASecondOpenerKeepsTheHeader) {
  // Header fields are set by hand before a second ShmArea opens the same kind and id; finding them
  // unchanged shows that opening an existing area does not reinitialise its header.
  SetIntAt(Req(), shm_request::kLateLimit, 50);
  SetIntAt(Req(), shm_request::kRequestTime, 1234);
  ShmArea again(kShmRequestKind, std::string(id.begin(), id.end()), nullptr);
  ASSERT_EQ(again.IsValid(), 1);
  EXPECT_TRUE(again.existed());
  EXPECT_EQ(IntAt(again.view(), shm_request::kLateLimit), 50);
  EXPECT_EQ(IntAt(again.view(), shm_request::kRequestTime), 1234);
}

TEST_F(ShmAreas, RequestsOlderThanTheLateLimitAreDropped) {
  struct Case {
    const char* name;
    uint64_t ageMs;
    int result;
  };
  // 45000 ms is still accepted and 46000 ms is refused with kShmFailed rather than a time-out: the
  // limit is 45 whole seconds.
  for (const Case& c : {Case{"45 seconds", 45000, kShmOk}, Case{"46 seconds", 46000, kShmFailed}}) {
    SCOPED_TRACE(c.name);
    platform::FakeClock fake(0, 1700000000);
    platform::ScopedClock use(fake);
    std::string unique, cursor, got, text;
    std::vector<std::string> params;
    ASSERT_EQ(shm_request_area()->SendRequest("CPU", {}, unique, nullptr, 5), kShmOk);
    fake.Advance(c.ageMs);
    EXPECT_EQ(shm_request_area()->GetRequest(cursor, got, params, text, 5), c.result);
  }
}

TEST_F(ShmAreas, NoRequestIsATimeOutOnTheClock) {
  platform::FakeClock fake(0, 1700000000);
  platform::ScopedClock use(fake);
  std::string cursor, got, text;
  std::vector<std::string> params;
  // With nothing written, GetRequest waits out its 5 seconds on the fake clock, so the clock moves
  // at least 5000 ms before it returns kShmTimeout.
  EXPECT_EQ(shm_request_area()->GetRequest(cursor, got, params, text, 5), kShmTimeout);
  EXPECT_GE(fake.NowMs(), 5000u);
  // A full area is a time-out for the next writer.
  std::string unique;
  ASSERT_EQ(shm_request_area()->SendRequest("A", {}, unique, nullptr, 5), kShmOk);
  // Request "A" was never taken, so the area is still full and the writer of "B" waits its 5
  // seconds and then times out.
  EXPECT_EQ(shm_request_area()->SendRequest("B", {}, unique, nullptr, 5), kShmTimeout);
}

TEST_F(ShmAreas, RowsTravelInBlocks) {
  struct Case {
    const char* name;
    int32_t rows, len;
    std::string expect;
  };
  // 250000 bytes cycling 'a' to 'z', so a block copied to the wrong place or dropped changes the
  // text that comes back.
  std::string big(250000, 0);
  for (size_t i = 0; i < big.size(); ++i) big[i] = char('a' + i % 26);
  const std::vector<Case> cases = {
      {"no rows", 0, 17, "NONE"},
      {"one block", 3, 5, big.substr(0, 15)},
      {"three blocks of 99000, 99000, 52000", 250, 1000, big},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int sent = -99;
    // SendData runs on its own thread because it hands over block after block while GetData takes
    // them here; rows times length is the byte count, 3 × 5 = 15 or 250 × 1000 = 250000.
    std::thread writer([&] { sent = shm_data_area()->SendData("U-1", c.rows, c.len, big.data(), 5); });
    std::string unique, data;
    int32_t rows = -1, len = -1;
    EXPECT_EQ(shm_data_area()->GetData("U-1", unique, rows, len, data, 5), kShmOk);
    writer.join();
    EXPECT_EQ(sent, kShmOk);
    EXPECT_EQ(unique, "U-1");
    EXPECT_EQ(rows, c.rows);
    EXPECT_EQ(len, c.len);
    EXPECT_EQ(data, c.expect);
    // After every delivery the data area's reader-done word is 1 and the request area's data time
    // is -1.
    EXPECT_EQ(IntAt(Data(), shm_data::kReaderDone), 1);
    EXPECT_EQ(IntAt(Req(), shm_request::kDataTime), -1);
  }
}

TEST_F(ShmAreas, ADamagedDataHeaderIsRefused) {
  struct Case {
    const char* name;
    int32_t rows, len;
  };
  const std::vector<Case> cases = {
      {"negative rows", -1, 10},
      {"negative row length", 10, -5},
      {"more than a delivery holds", 1 << 16, 1 << 16},
  };
  // The fill semaphore is opened by its name, the id plus "YQBDataSemFill", so one release can
  // tell GetData that a delivery is there with no writer behind it.
  HANDLE fill = platform::OpenSemaphore(platform::SEMAPHORE_ALL_ACCESS, FALSE, (id + "YQBDataSemFill").c_str());
  ASSERT_NE(fill, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetIntAt(Data(), shm_data::kRows, c.rows);
    SetIntAt(Data(), shm_data::kRowLength, c.len);
    std::memset(Data() + shm_data::kUnique, 'x', shm_data::kUniqueWidth);  // no terminator
    ASSERT_TRUE(platform::ReleaseSemaphore(fill, 1, nullptr));
    std::string unique, data;
    int32_t rows = 7, len = 7;
    // Each damaged header is refused; the unique name still comes back at the full field width,
    // the data stays empty and rows is set back from 7 to 0.
    EXPECT_EQ(shm_data_area()->GetData("U", unique, rows, len, data, 1), kShmFailed);
    EXPECT_EQ(unique, std::string(shm_data::kUniqueWidth, 'x')) << "a text ends with its field";
    EXPECT_TRUE(data.empty());
    EXPECT_EQ(rows, 0);
  }
  platform::CloseHandle(fill);
}

TEST_F(ShmAreas, DataNobodyReadIsCleanedAfterThirtySeconds) {
  platform::FakeClock fake(0, 1700000000);
  platform::ScopedClock use(fake);
  // The request time is set to now so that this delivery is not judged late.
  SetIntAt(Req(), shm_request::kRequestTime, int32_t(platform::Time()));
  ASSERT_EQ(shm_data_area()->SendData("OLD-1", 1, 3, "abc", 5), kShmOk);
  // Data delivered at the same second is not yet stale, so nothing is cleaned.
  EXPECT_EQ(shm_data_area()->CleanStaleData(), 0);
  fake.Advance(31000);
  // After 31 seconds the old block counts as stale; the request time is moved up too, so that the
  // new writer's rows are not judged late.
  SetIntAt(Req(), shm_request::kRequestTime, int32_t(platform::Time()));
  // The next writer cleans the block and delivers its own.
  ASSERT_EQ(shm_data_area()->SendData("NEW-2", 1, 3, "xyz", 5), kShmOk);
  std::string unique, data;
  int32_t rows, len;
  ASSERT_EQ(shm_data_area()->GetData("NEW-2", unique, rows, len, data, 5), kShmOk);
  EXPECT_EQ(unique, "NEW-2");
  EXPECT_EQ(data, "xyz");
}

TEST_F(ShmAreas, RowsForARequestPastItsLateLimitAreNotSent) {
  platform::FakeClock fake(0, 1700000000);
  platform::ScopedClock use(fake);
  // A request time 46 seconds back is past the 45-second limit: SendData still reports kShmOk but
  // delivers nothing, so the reader times out after its 1 second.
  SetIntAt(Req(), shm_request::kRequestTime, int32_t(platform::Time()) - 46);
  EXPECT_EQ(shm_data_area()->SendData("LATE-1", 1, 3, "abc", 5), kShmOk);
  std::string unique, data;
  int32_t rows, len;
  EXPECT_EQ(shm_data_area()->GetData("LATE-1", unique, rows, len, data, 1), kShmTimeout);
}

TEST(LocalChannelTest, QueuesRequestsInOrder) {
  LocalChannel& channel = local_channel();
  std::string u1, u2, cursor, unique, text = "t";
  std::vector<std::string> params;
  // The local channel serves requests first in, first out, and each unique name comes back with
  // its own request.
  ASSERT_EQ(channel.SendRequest("A", {"p"}, u1, nullptr, 0), kShmOk);
  ASSERT_EQ(channel.SendRequest("B", {}, u2, nullptr, 0), kShmOk);
  EXPECT_EQ(channel.GetRequest(cursor, unique, params, text, 0), kShmOk);
  EXPECT_EQ(cursor, "A");
  EXPECT_EQ(unique, u1);
  EXPECT_EQ(params, std::vector<std::string>{"p"});
  EXPECT_EQ(channel.GetRequest(cursor, unique, params, text, 0), kShmOk);
  EXPECT_EQ(unique, u2);
  // An empty queue gives kShmFailed at once and empties the text that came in as "t"; GetData on
  // this channel fails as well.
  EXPECT_EQ(channel.GetRequest(cursor, unique, params, text, 0), kShmFailed);
  EXPECT_EQ(text, "");
  int32_t rows = 0, len = 0;
  EXPECT_EQ(channel.GetData("", unique, rows, len, text, 0), kShmFailed);
}

}  // namespace
