// The export interfaces on the wire: both directions' stubs over a listener of this
// process, the layouts' edge cases, refused arguments, and a big-endian EBCDIC sender.
#include "warehouse/server/ywpxrpci.h"

#include <gtest/gtest.h>
#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/ndr.h"
#include "runtime/ynw/test_util.h"
#include "runtime/ynw/uuid.h"
#include "warehouse/foundation/ywpstat.h"
#include "warehouse/server/internal/ywpxndr.h"

// The corpus test at the end of this file calls the fuzz entry directly through this declaration.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// What the managers saw.
struct Seen {
  // These counters are reset for each test by SetUp, and for each row by the table tests, before
  // they are compared.
  int creates = 0, sends = 0, destroys = 0, posts = 0;
  uint32_t clientHandle = 0, exportType = 0, format = 0, rowLength = 0;
  std::string origin, notify, table, route1, route8;
  // This is kept apart from route8 because Text turns both a length of 0 and a null record's -1
  // into "".
  int routeLength8 = 0;
  // Both create versions store their entries here. The v100 path fills only type, length,
  // nameLength and the 32 name bytes.
  std::vector<YWP_Property_V101> props;
  // Only the header is kept. The row bytes are copied into data during the call.
  YWP_SendBuff buff{};
  std::vector<uint8_t> data;
  uint32_t postStatus = 0, postHandle = 0;
  int32_t postTextLength = 0;
};
// Create, CreateV101, SendData and PostStatus update g_seen under g_lock.
Seen g_seen;
std::mutex g_lock;

// A null pointer or a length of zero or less yields an empty string, so the text is never read in
// those cases.
std::string Text(const YWP_VarChar* v) { return v && v->length > 0 ? std::string(v->text, v->length) : ""; }

// route[7] is dereferenced for its length, so every test that calls create fills all eight routes.
uint32_t Create(handle_t, uint32_t clientHandle, uint16_t exportType, uint16_t format, uint32_t, uint32_t, uint16_t,
                uint16_t, uint16_t, uint16_t rowLength, YWP_VarChar* origin, YWP_VarChar* notify, YWP_VarChar*,
                YWP_VarChar*, YWP_VarChar* table, YWP_VarChar* route[8], YWP_PropertyList* list, YWP_VarChar*,
                uint32_t* requestHandle, uint32_t* status) {
  std::lock_guard<std::mutex> l(g_lock);
  ++g_seen.creates;
  g_seen.clientHandle = clientHandle;
  g_seen.exportType = exportType;
  g_seen.format = format;
  g_seen.rowLength = rowLength;
  g_seen.origin = Text(origin);
  g_seen.notify = Text(notify);
  g_seen.table = Text(table);
  g_seen.route1 = Text(route[0]);
  g_seen.route8 = Text(route[7]);
  g_seen.routeLength8 = route[7]->length;
  g_seen.props.clear();
  // lastIndex is the index of the last entry, so entries 0 through lastIndex are copied. A
  // lastIndex of -1 copies none.
  for (int i = 0; i <= list->lastIndex; ++i) {
    YWP_Property_V101 p{};
    p.type = list->entries[i].type;
    p.length = list->entries[i].length;
    p.nameLength = list->entries[i].nameLength;
    // All 32 bytes are copied, so a name that fills its field without a NUL arrives whole.
    memcpy(p.name, list->entries[i].name, 32);
    g_seen.props.push_back(p);
  }
  *requestHandle = 4711;
  *status = 0;
  return 0;
}

uint32_t CreateV101(handle_t, uint32_t clientHandle, uint16_t exportType, uint16_t format, uint32_t, uint32_t,
                    uint16_t, uint16_t, uint16_t, uint16_t rowLength, YWP_VarChar* origin, YWP_VarChar*, YWP_VarChar*,
                    YWP_VarChar*, YWP_VarChar* table, YWP_VarChar*[8], YWP_PropertyList_V101* list, YWP_VarChar*,
                    uint32_t* requestHandle, uint32_t* status) {
  std::lock_guard<std::mutex> l(g_lock);
  ++g_seen.creates;
  g_seen.clientHandle = clientHandle;
  g_seen.exportType = exportType;
  g_seen.format = format;
  g_seen.rowLength = rowLength;
  g_seen.origin = Text(origin);
  g_seen.table = Text(table);
  g_seen.props.assign(list->entries, list->entries + list->lastIndex + 1);
  *requestHandle = 4712;
  *status = 0;
  return 0;
}

uint32_t SendData(handle_t, YWP_SendBuff* b, uint32_t* status) {
  std::lock_guard<std::mutex> l(g_lock);
  ++g_seen.sends;
  g_seen.buff = *b;
  // For an empty buffer, lastByteIndex is 0xFFFFFFFF and n wraps to 0, so nothing is copied.
  uint32_t n = b->lastByteIndex + 1;
  g_seen.data.assign(b->data, b->data + n);
  *status = 0;
  return 0;
}

uint32_t Destroy(handle_t, uint32_t, uint32_t* status) {
  ++g_seen.destroys;
  *status = 0;
  return 0;
}

// QueryDestroyAndPostStatus expects this to arrive as 101.
uint32_t Query(handle_t, uint16_t* version, uint32_t* i1, uint32_t* i2, uint32_t* i3, YWP_VarChar**,
               uint32_t* status) {
  *version = YWP_SERVER_VERSION;
  *i1 = *i2 = *i3 = 0;
  *status = 0;
  return 0;
}

uint32_t PostStatus(handle_t, uint32_t clientHandle, uint32_t, uint32_t, uint16_t, uint16_t, uint32_t status,
                    uint32_t, uint32_t, YWP_VarChar* text, uint32_t* callStatus) {
  std::lock_guard<std::mutex> l(g_lock);
  ++g_seen.posts;
  g_seen.postHandle = clientHandle;
  g_seen.postStatus = status;
  // The length is kept signed, so a null record's -1 is visible to the test.
  g_seen.postTextLength = text->length;
  *callStatus = 0;
  return 0;
}

const YWP_EXPORT_v100_epv_t kManagers = {Create, SendData, Destroy, Query, CreateV101};
const YWP_EXPORT_CALLBACK_v100_epv_t kCallback = {PostStatus};

// Columns of the test request 4711 for the row conversion: int16, int32, a type the
// table does not know (copied), a C string, an excluded int32.
const YWP_ColumnLayout kColumns[] = {
    {2, 0, 2, false}, {4, 2, 4, false}, {1, 6, 4, false}, {460, 10, 6, false}, {4, 16, 4, true}};
// 20 is the last column's offset 16 plus its size 4.
constexpr int kRowLength = 20;
// Any other handle returns false. The SendData table shows that such a buffer still reaches the
// manager, without a row-length check.
bool Resolve(uint32_t handle, int* rowLength, const YWP_ColumnLayout** columns, int* count, void** ref) {
  if (handle != 4711) return false;
  *rowLength = kRowLength;
  *columns = kColumns;
  *count = 5;
  *ref = nullptr;
  return true;
}
// Resolve hands out a static table with a null ref, so there is nothing to release.
void Release(void*) {}

class WireTest : public ::testing::Test {
 protected:
  // Both interfaces are registered, so calls in either direction reach these managers through the
  // one in-process listener.
  static void SetUpTestSuite() {
    uint32_t st;
    rpc__register_mgr(&uuid__nil, &YWP_EXPORT_v100_s_ifspec, YWP_EXPORT_v100_server_epv(), &kManagers, &st);
    ASSERT_EQ(st, 0u);
    rpc__register_mgr(&uuid__nil, &YWP_EXPORT_CALLBACK_v100_s_ifspec, YWP_EXPORT_CALLBACK_v100_server_epv(),
                      &kCallback, &st);
    ASSERT_EQ(st, 0u);
    YWP_SetRequestResolver({Resolve, Release});
    listener = new ynwtest::InProcessListener();
  }
  static void TearDownTestSuite() { delete listener; }
  // Each test starts with empty records and a fresh binding to the listener's first address.
  void SetUp() override {
    g_seen = Seen{};
    uint32_t st;
    rpc__bind(&uuid__nil, &listener->addresses()[0].addr, listener->addresses()[0].len, &h, &st);
    ASSERT_EQ(st, 0u);
  }
  void TearDown() override {
    uint32_t st;
    rpc__free_handle(h, &st);
    // BigEndianEbcdicSenderIsUnderstood switches this process to big-endian EBCDIC. Without this
    // reset, later tests would send in that representation.
    YNWR1_SetLocalDrep(YNWR1_NativeDrep());
  }
  // A call in a region: 0 or the fault that ended it.
  template <class F>
  uint32_t Protected(F&& f) {
    return ynw_protect(f);
  }
  // Sends a hand-built body under the given op number, bypassing client marshalling, so malformed
  // layouts reach the server stub. The reply is copied out before it is freed.
  uint32_t SendRaw(uint32_t op, const std::vector<uint8_t>& body, std::vector<uint8_t>* reply = nullptr) {
    return Protected([&] {
      uint8_t out[1024];
      rpc__reply_t r{};
      uint32_t st;
      rpc__sar(h, 0, &YWP_EXPORT_v100_s_ifspec, op, body.data(), static_cast<uint32_t>(body.size()), out,
               sizeof out, &r, &st);
      if (reply) reply->assign(r.body, r.body + r.len);
      rpc__free_reply(&r);
    });
  }

  static ynwtest::InProcessListener* listener;
  handle_t h = nullptr;
};
ynwtest::InProcessListener* WireTest::listener = nullptr;

struct Texts {
  YWP_VarChar* origin = YWP_VarChar_new("node1");
  YWP_VarChar* notify = YWP_VarChar_new("ip:#127.0.0.1[1234]");
  YWP_VarChar* empty = YWP_VarChar_new("");
  YWP_VarChar* table = YWP_VarChar_new("DISKTAB");
  // Each test fills the routes it needs. The destructor frees whatever entries are set.
  YWP_VarChar* route[8] = {};
  ~Texts() {
    for (YWP_VarChar* v : {origin, notify, empty, table}) YWP_VarChar_free(v);
    for (YWP_VarChar* v : route) YWP_VarChar_free(v);
  }
};

TEST_F(WireTest, CreateCarriesEveryArgumentAndAFullNameWithoutNul) {
  Texts t;
  t.route[0] = YWP_VarChar_new("dw");
  // Routes 2 to 8 are empty texts, so routeLength8 must read 0.
  for (int i = 1; i < 8; ++i) t.route[i] = YWP_VarChar_new("");
  YWP_PropertyList* list = YWP_PropertyList_new(2);
  // 32 'N' bytes fill the name with no terminating NUL.
  list->entries[0] = {448, 16, 32, {}};
  memset(list->entries[0].name, 'N', 32);
  list->entries[1] = {4, 4, 4, {}};
  memcpy(list->entries[1].name, "BUSY", 4);
  uint32_t req = 0, st = 99;
  ASSERT_EQ(Protected([&] {
              EXPECT_EQ(YWP_CreateExportRequest(h, 77, YWP_EXPORT_ODBC, 2, 0, 0, 0, 0, 2, 20, t.origin, t.notify,
                                                t.empty, t.empty, t.table, t.route, list, t.empty, &req, &st),
                        0u);
            }),
            0u);
  free(list);
  EXPECT_EQ(req, 4711u);
  EXPECT_EQ(st, 0u);
  EXPECT_EQ(g_seen.clientHandle, 77u);
  EXPECT_EQ(g_seen.exportType, 2u);
  EXPECT_EQ(g_seen.rowLength, 20u);
  EXPECT_EQ(g_seen.origin, "node1");
  EXPECT_EQ(g_seen.notify, "ip:#127.0.0.1[1234]");
  EXPECT_EQ(g_seen.table, "DISKTAB");
  EXPECT_EQ(g_seen.route1, "dw");
  EXPECT_EQ(g_seen.routeLength8, 0);
  ASSERT_EQ(g_seen.props.size(), 2u);
  EXPECT_EQ(std::string(g_seen.props[0].name, 32), std::string(32, 'N'));
  EXPECT_EQ(g_seen.props[1].type, 4);
}

TEST_F(WireTest, LargeV101CreateTravelsInARuntimePacket) {
  Texts t;
  // At 85 bytes per entry the body is about 3400 bytes, more than the 1024-byte out buffers used
  // elsewhere.
  const int n = 40;  // 40 x 85 bytes: well above 1024
  YWP_PropertyList_V101* list = YWP_PropertyList_V101_new(n);
  for (int i = 0; i < n; ++i) {
    YWP_Property_V101& p = list->entries[i];
    p.type = 496;
    p.length = 4;
    p.scale = static_cast<int16_t>(i);
    p.precision = 10;
    std::string name = "COLUMN_WITH_A_LONG_NAME_NUMBER_" + std::to_string(i);
    p.nameLength = static_cast<int16_t>(name.size());
    memcpy(p.name, name.data(), name.size());
  }
  uint32_t req = 0, st = 99;
  ASSERT_EQ(Protected([&] {
              YWP_CreateExportRequest_V101(h, 5, YWP_EXPORT_ODBC, 2, 0, 0, 0, 0, n, n * 4, t.origin, t.notify,
                                           t.empty, t.empty, t.table, t.route, list, t.empty, &req, &st);
            }),
            0u);
  free(list);
  EXPECT_EQ(req, 4712u);
  ASSERT_EQ(g_seen.props.size(), static_cast<size_t>(n));
  // Entry 39 is the last one, so matching scale and name show the whole list arrived.
  EXPECT_EQ(g_seen.props[39].scale, 39);
  EXPECT_EQ(std::string(g_seen.props[39].name, g_seen.props[39].nameLength), "COLUMN_WITH_A_LONG_NAME_NUMBER_39");
}

// A request body of the create operation, laid out by hand from offset 24 on.
std::vector<uint8_t> CreateBody(uint16_t max, int32_t length, uint16_t count, int16_t nameLength = 4) {
  std::vector<uint8_t> b(1024, 0);
  NdrWriter w(b.data(), static_cast<uint32_t>(b.size()));
  // Six zero words fill the fixed arguments before the texts.
  for (int i = 0; i < 24; i += 4) w.PutU32(0);
  // origin node as given, then 13 empty texts and a list of one entry.
  w.PutU16(max);
  w.PutU32(static_cast<uint32_t>(length));
  w.PutU16(count);
  // The origin's characters are count-1 'x' bytes and a final NUL. Example: count 5 gives
  // "xxxx\0".
  for (uint16_t i = 0; i < count; ++i) w.PutU8(i + 1 == count ? 0 : 'x');
  // Each empty text has max 1, length 0, count 1 and one NUL byte.
  for (int i = 0; i < 12; ++i) {
    w.PutU16(1);
    w.PutU32(0);
    w.PutU16(1);
    w.PutU8(0);
  }
  // This is the list header, followed by one entry: type 448, length 4, the given name length, and
  // a 32-byte name.
  w.PutU16(1);
  w.PutU32(0);
  w.PutU16(1);
  w.PutU16(448);
  w.PutU16(4);
  w.PutU16(static_cast<uint16_t>(nameLength));
  w.PutChars("NAMEXXXXXXXXXXXXXXXXXXXXXXXXXXXX", 32);
  w.PutU16(1);
  w.PutU32(0);
  w.PutU16(1);
  w.PutU8(0);
  // The body is cut to exactly what was written, so it ends at the last text.
  b.resize(w.Size());
  return b;
}

// A count above max fails in unmarshalling, so no manager runs. Lengths that disagree with their
// count or field get VXX_ParmDataLengthError in the reply. Example: length 9 with count 5, or a
// name length of 33 against a 32-byte field.
TEST_F(WireTest, MalformedCreatesAreRefusedWithoutAManager) {
  struct Row {
    const char* name;
    uint16_t max;
    int32_t length;
    uint16_t count;
    int16_t nameLength;
    uint32_t fault;   // of the call
    uint32_t status;  // in the reply, when no fault
  } rows[] = {
      {"well formed", 5, 4, 5, 4, 0, 0},
      {"count above maximum", 3, 4, 5, 4, ynw_s_invalid_bound, 0},
      {"length beyond its count", 5, 9, 5, 4, 0, VXX_ParmDataLengthError},
      {"negative length", 5, -7, 5, 4, 0, VXX_ParmDataLengthError},
      {"name longer than its field", 5, 4, 5, 33, 0, VXX_ParmDataLengthError},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_seen.creates = 0;
    std::vector<uint8_t> reply;
    EXPECT_EQ(SendRaw(YWP_OP_CREATE, CreateBody(row.max, row.length, row.count, row.nameLength), &reply), row.fault);
    if (row.fault) {
      EXPECT_EQ(g_seen.creates, 0);
      continue;
    }
    // The reply holds three 4-byte values, and the status is the second one.
    ASSERT_EQ(reply.size(), 12u);
    uint32_t status;
    memcpy(&status, reply.data() + 4, 4);
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(g_seen.creates, row.status ? 0 : 1);
  }
}

std::vector<uint8_t> SendBody(uint32_t handle, int32_t rows, uint32_t lastByte, uint32_t sizeIndex, uint16_t max,
                              uint16_t count, uint32_t bytes) {
  // The header ends at byte 54: a U16 max, two alignment bytes, eight zero words, four words, and
  // the U16 count. Cutting the body at 54 + bytes makes bytes the data actually present.
  std::vector<uint8_t> b(54 + bytes + 8, 0);
  NdrWriter w(b.data(), static_cast<uint32_t>(b.size()));
  w.PutU16(max);
  for (int i = 0; i < 8; ++i) w.PutU32(0);
  w.PutU32(handle);
  w.PutU32(static_cast<uint32_t>(rows));
  w.PutU32(lastByte);
  w.PutU32(sizeIndex);
  w.PutU16(count);
  b.resize(54 + bytes);
  return b;
}

// Two rows of 20 bytes give 40 bytes, so lastByte and sizeIndex are 39 and max and count are 40.
// Each failing row breaks one of these agreements. Example: 3 rows × 20 = 60 does not equal 40.
TEST_F(WireTest, SendBuffersWhoseCountsDisagreeAreRefused) {
  struct Row {
    const char* name;
    uint32_t handle;
    int32_t rows;
    uint32_t lastByte, sizeIndex;
    uint16_t max, count;
    uint32_t bytes;
    uint32_t fault, status;
  } rows[] = {
      {"two rows of the request", 4711, 2, 39, 39, 40, 40, 40, 0, 0},
      {"empty buffer", 4711, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0, 0, 0, 0},
      {"unknown handle passes to the manager", 9, 1, 9, 9, 10, 10, 10, 0, 0},
      {"count above maximum", 4711, 2, 39, 39, 20, 40, 40, ynw_s_invalid_bound, 0},
      {"count beyond the packet", 4711, 2, 39, 39, 40, 40, 10, ynw_s_invalid_bound, 0},
      {"rows unlike the bytes", 4711, 3, 39, 39, 40, 40, 40, 0, VXX_ParmDataLengthError},
      {"index unlike the count", 4711, 2, 41, 39, 40, 40, 40, 0, VXX_ParmDataLengthError},
      {"size unlike the maximum", 4711, 2, 39, 99, 40, 40, 40, 0, VXX_ParmDataLengthError},
      {"too many rows", 4711, 40000, 39, 39, 40, 40, 40, 0, VXX_ParmDataLengthError},
      {"negative rows", 4711, -1, 39, 39, 40, 40, 40, 0, VXX_ParmDataLengthError},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    g_seen.sends = 0;
    std::vector<uint8_t> reply;
    EXPECT_EQ(SendRaw(YWP_OP_SENDDATA,
                      SendBody(row.handle, row.rows, row.lastByte, row.sizeIndex, row.max, row.count, row.bytes),
                      &reply),
              row.fault);
    if (row.fault) {
      EXPECT_EQ(g_seen.sends, 0);
      continue;
    }
    // The reply is the status followed by the return value.
    ASSERT_EQ(reply.size(), 8u);
    uint32_t status;
    memcpy(&status, reply.data(), 4);
    EXPECT_EQ(status, row.status);
    EXPECT_EQ(g_seen.sends, row.status ? 0 : 1);
  }
}

// One row of the test request's columns as a big-endian EBCDIC machine holds it.
std::vector<uint8_t> BigEndianRow() {
  std::vector<uint8_t> r(kRowLength, 0);
  r[0] = 0x01, r[1] = 0x02;                          // int16 0x0102
  r[2] = 0x0A, r[3] = 0x0B, r[4] = 0x0C, r[5] = 0x0D;  // int32
  r[6] = 0x11, r[7] = 0x22, r[8] = 0x33, r[9] = 0x44;  // copied
  // Bytes 13 to 15 stay zero and pad the 6-byte string column.
  r[10] = 0xC1, r[11] = 0xC2, r[12] = 0x00;          // "AB" in EBCDIC
  r[16] = 0x01, r[17] = 0x02, r[18] = 0x03, r[19] = 0x04;  // excluded: unchanged
  return r;
}

TEST_F(WireTest, BigEndianEbcdicSenderIsUnderstood) {
  // The client stub now marks its call with this representation, so the server converts the int
  // columns, translates the text, copies the unknown column and leaves the excluded one untouched.
  YNWR1_SetLocalDrep(ynw_drep_int_big | ynw_drep_char_ebcdic);
  std::vector<uint8_t> rows = BigEndianRow();
  std::vector<uint8_t> second = BigEndianRow();
  rows.insert(rows.end(), second.begin(), second.end());
  YWP_SendBuff b{};
  b.flags = YWP_SENDBUFF_LAST;
  b.requestHandle = 4711;
  b.rowCount = 2;
  // Two 20-byte rows give 39 for both indexes.
  b.lastByteIndex = b.sizeIndex = static_cast<uint32_t>(rows.size() - 1);
  b.data = rows.data();
  uint32_t st = 99;
  ASSERT_EQ(Protected([&] { YWP_SendData(h, &b, &st); }), 0u);
  EXPECT_EQ(st, 0u);
  EXPECT_EQ(g_seen.buff.flags, YWP_SENDBUFF_LAST);
  EXPECT_EQ(g_seen.buff.requestHandle, 4711u);
  EXPECT_EQ(g_seen.buff.rowCount, 2);
  ASSERT_EQ(g_seen.data.size(), 40u);
  for (int row = 0; row < 2; ++row) {
    const uint8_t* d = g_seen.data.data() + row * kRowLength;
    int16_t i16;
    int32_t i32, excluded;
    memcpy(&i16, d, 2);
    memcpy(&i32, d + 2, 4);
    memcpy(&excluded, d + 16, 4);
    EXPECT_EQ(i16, 0x0102);
    // The big-endian bytes 0A 0B 0C 0D must read as 0x0A0B0C0D in native order.
    EXPECT_EQ(i32, 0x0A0B0C0D);
    EXPECT_EQ(memcmp(d + 6, "\x11\x22\x33\x44", 4), 0);
    EXPECT_STREQ(reinterpret_cast<const char*>(d + 10), "AB");
    EXPECT_EQ(excluded, 0x04030201);  // the bytes as they came
  }
}

// Sender and receiver share the native representation here, so even request 4711's rows are not
// converted.
TEST_F(WireTest, SameRepresentationArrivesUnchanged) {
  std::vector<uint8_t> rows = BigEndianRow();
  YWP_SendBuff b{};
  b.requestHandle = 4711;
  b.rowCount = 1;
  b.lastByteIndex = b.sizeIndex = kRowLength - 1;
  b.data = rows.data();
  uint32_t st = 99;
  ASSERT_EQ(Protected([&] { YWP_SendData(h, &b, &st); }), 0u);
  EXPECT_EQ(g_seen.data, rows);
}

TEST_F(WireTest, QueryDestroyAndPostStatus) {
  uint16_t version = 0;
  uint32_t i1 = 9, i2 = 9, i3 = 9, st = 9, call = 9;
  YWP_VarChar* text = YWP_VarChar_new("");
  ASSERT_EQ(Protected([&] { YWP_QueryServerInfo(h, &version, &i1, &i2, &i3, &text, &st); }), 0u);
  EXPECT_EQ(version, 101);
  EXPECT_EQ(i1 + i2 + i3 + st, 0u);
  EXPECT_EQ(text->length, 0);
  YWP_VarChar_free(text);
  ASSERT_EQ(Protected([&] { YWP_DestroyExportRequest(h, 4711, &st); }), 0u);
  EXPECT_EQ(g_seen.destroys, 1);
  // A null record has length -1 and must keep that value across the call.
  YWP_VarChar* none = YWP_VarChar_new(nullptr, -1);
  ASSERT_EQ(Protected([&] { YWP_PostStatus(h, 77, 0, 0, 0, 0, 20, 0, 0, none, &call); }), 0u);
  YWP_VarChar_free(none);
  EXPECT_EQ(g_seen.posts, 1);
  EXPECT_EQ(g_seen.postHandle, 77u);
  EXPECT_EQ(g_seen.postStatus, 20u);
  EXPECT_EQ(g_seen.postTextLength, -1);
}

// Expected bytes: a U16 max, two alignment bytes, a U32 length, a U16 count, then the characters.
// The empty text has max 1, length 0, count 1 and one NUL. The null record has max 0, length
// 0xFFFFFFFF and count 0, with no characters.
TEST_F(WireTest, EmptyAndNullTextsTravelAsTheirLayoutSays) {
  struct Row {
    const char* name;
    YWP_VarChar* v;
    std::vector<uint8_t> wire;
  } rows[] = {
      {"empty", YWP_VarChar_new(""), {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0}},
      {"null record", YWP_VarChar_new(nullptr, -1), {0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0}},
  };
  for (Row& row : rows) {
    SCOPED_TRACE(row.name);
    uint8_t buf[64];
    // The writer is fixed to little-endian, so the expected bytes do not depend on the host.
    NdrWriter w(buf, sizeof buf, ynw_drep_int_little);
    ASSERT_EQ(Protected([&] { ywprpc::PutVarChar(w, row.v); }), 0u);
    EXPECT_EQ(std::vector<uint8_t>(buf, buf + w.Size()), row.wire);
    YWP_VarChar_free(row.v);
  }
}

TEST(WireFuzzCorpus, MutatedBodiesNeverCrash) {
  // Seeds: a well-formed create and send buffer, then every single-byte change of them.
  std::vector<std::vector<uint8_t>> seeds = {CreateBody(5, 4, 5), SendBody(4711, 2, 39, 39, 40, 40, 40)};
  int runs = 0;
  for (size_t s = 0; s < seeds.size(); ++s) {
    std::vector<uint8_t> in = seeds[s];
    // The seed index becomes the first byte, giving op 0 (create) and op 1 (send) in native
    // representation. Mutations start at index 1, so the op is kept.
    in.insert(in.begin(), static_cast<uint8_t>(s));
    for (size_t i = 1; i < in.size(); ++i) {
      for (uint8_t v : {uint8_t{0}, uint8_t{0xFF}, uint8_t{0x7F}}) {
        std::vector<uint8_t> m = in;
        m[i] = v;
        EXPECT_EQ(LLVMFuzzerTestOneInput(m.data(), m.size()), 0);
        ++runs;
      }
    }
    // Truncated inputs are tried every 7 bytes, starting with size 0, which the fuzz entry returns
    // from at once.
    for (size_t cut = 0; cut < in.size(); cut += 7) EXPECT_EQ(LLVMFuzzerTestOneInput(in.data(), cut), 0);
  }
  EXPECT_GT(runs, 100);
}

}  // namespace
