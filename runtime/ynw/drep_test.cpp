// Data representation: array conversion and the marshalling helpers' bounds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "runtime/ynw/fault.h"
#include "runtime/ynw/ndr.h"

namespace {

// A foreign sender's label: big-endian integers and EBCDIC characters.
constexpr uint32_t kBigEbcdic = ynw_drep_int_big | ynw_drep_char_ebcdic;

// The test assumes a little-endian ASCII host; the ASSERT stops it elsewhere.
TEST(ConvertArray, BigEndianEbcdicElementsBecomeNative) {
  YNWR1_InitData();
  ASSERT_EQ(YNWR1_NativeDrep(), ynw_drep_int_little | ynw_drep_char_ascii);
  // A row as a big-endian EBCDIC sender lays it out: int16, int32, float, 3 chars, a
  // 6-byte NUL-terminated text, 2 raw bytes.
  uint8_t row[4 + 4 + 4 + 3 + 6 + 2] = {};
  uint8_t* p = row;
  *p++ = 0x12; *p++ = 0x34; *p++ = 0; *p++ = 0;          // a column of two int16: 0x1234, 0
  *p++ = 0x01; *p++ = 0x02; *p++ = 0x03; *p++ = 0x04;     // int32
  float f = 1.5f;
  uint32_t fb;
  memcpy(&fb, &f, 4);
  // The float is placed big-endian by reversing the host's little-endian bit pattern.
  fb = __builtin_bswap32(fb);
  memcpy(p, &fb, 4);
  p += 4;
  *p++ = 0xC1; *p++ = 0xC2; *p++ = 0xC3;                  // "ABC"
  *p++ = 0x88; *p++ = 0x89; *p++ = 0; *p++ = 0xC1; *p++ = 0xC1; *p++ = 0xC1;  // "hi", NUL, bytes after it
  *p++ = 0xC1; *p++ = 0xFF;                               // raw

  uint8_t out[sizeof row];
  // Filling with 0xEE exposes any output byte that a conversion skipped.
  memset(out, 0xEE, sizeof out);
  uint8_t* d = out;
  const uint8_t* s = row;
  // Two int16 elements cover the 4-byte column, so the returned pointer advances by 4 like the
  // source.
  d = YNWR1_ConvertArray(kBigEbcdic, ynw_conv_int16, 2, 2, s, d);  // the 4-byte column: two elements
  s += 4;
  d = YNWR1_ConvertArray(kBigEbcdic, ynw_conv_int32, 1, 4, s, d);
  s += 4;
  d = YNWR1_ConvertArray(kBigEbcdic, ynw_conv_float32, 1, 4, s, d);
  s += 4;
  d = YNWR1_ConvertArray(kBigEbcdic, ynw_conv_char, 3, 1, s, d);
  s += 3;
  // A 6-byte text slot: "hi" and its NUL are translated. The three 0xC1 bytes after it are copied
  // raw, although as EBCDIC they would otherwise be turned into letters.
  d = YNWR1_ConvertArray(kBigEbcdic, ynw_conv_cstring, 1, 6, s, d);
  s += 6;
  d = YNWR1_ConvertArray(kBigEbcdic, ynw_conv_byte, 2, 1, s, d);
  // The chained end pointers add up to the row size, so no column shifted the next one.
  ASSERT_EQ(d, out + sizeof out);  // every column keeps its offset

  uint16_t i16;
  memcpy(&i16, out, 2);
  EXPECT_EQ(i16, 0x1234);
  uint32_t i32;
  memcpy(&i32, out + 4, 4);
  EXPECT_EQ(i32, 0x01020304u);
  float g;
  memcpy(&g, out + 8, 4);
  EXPECT_EQ(g, 1.5f);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 12), 3), "ABC");
  EXPECT_STREQ(reinterpret_cast<char*>(out + 15), "hi");
  EXPECT_EQ(out[18], 0xC1);  // past the terminator the bytes are left alone
  // The raw byte column keeps 0xC1 and 0xFF as they are, with no character translation.
  EXPECT_EQ(out[21], 0xC1);
  EXPECT_EQ(out[22], 0xFF);
}

// With the native label on both sides nothing is swapped or translated, so every kind is a plain
// copy.
TEST(ConvertArray, EqualLabelsCopyUnchanged) {
  uint8_t src[8] = {1, 2, 3, 4, 0xC1, 0xC2, 7, 8}, dst[8];
  uint32_t native = YNWR1_NativeDrep();
  for (int kind : {ynw_conv_int16, ynw_conv_int32, ynw_conv_char, ynw_conv_byte}) {
    // Each kind covers the same 8 bytes: 4 int16, 2 int32, or 8 one-byte chars or bytes. size 1
    // matters only for the char and byte kinds.
    uint32_t count = kind == ynw_conv_int16 ? 4 : kind == ynw_conv_int32 ? 2 : 8;
    YNWR1_ConvertArray(native, kind, count, 1, src, dst);
    EXPECT_EQ(memcmp(src, dst, 8), 0) << kind;
  }
}

TEST(Ndr, WriterInForeignLabelReadsBackNative) {
  uint8_t buf[256];
  // A writer in the foreign label swaps integers and translates characters to EBCDIC as it writes.
  NdrWriter w(buf, sizeof buf, kBigEbcdic);
  w.PutU8(9);
  w.PutU16(0xBEEF);
  w.PutU32(0xDEADBEEF);
  w.PutF32(-2.25f);
  w.PutF64(1e300);
  w.PutString("Hello, World!", 32);
  w.PutCounted("\x01\x02\x03", 3, 10);
  // Integers went out big-endian and aligned from the body start.
  EXPECT_EQ(buf[2], 0xBE);
  EXPECT_EQ(buf[4], 0xDE);
  NdrReader r(buf, w.Size(), kBigEbcdic);
  // A reader given the same foreign label must swap back to native.
  EXPECT_TRUE(r.Swap());
  EXPECT_EQ(r.GetU8(), 9);
  EXPECT_EQ(r.GetU16(), 0xBEEF);
  EXPECT_EQ(r.GetU32(), 0xDEADBEEFu);
  EXPECT_EQ(r.GetF32(), -2.25f);
  EXPECT_EQ(r.GetF64(), 1e300);
  EXPECT_EQ(r.GetString(32), "Hello, World!");
  uint8_t bytes[10];
  EXPECT_EQ(r.GetCounted(bytes, sizeof bytes, 10), 3u);
  // Zero remaining shows the reader consumed exactly the bytes written, padding and terminators
  // included.
  EXPECT_EQ(r.Remaining(), 0u);
}

TEST(Ndr, LimitsRaiseTheirStatuses) {
  uint8_t buf[64];
  // Wraps ynw_protect: 0 when the body returns, else the raised status.
  auto raised = [](auto body) { return ynw_protect(body); };

  // The sender refuses a text above its maximum before writing anything.
  NdrWriter w(buf, sizeof buf);
  // 33 characters against a maximum of 32 raise before anything is written, which the Size check
  // below confirms.
  EXPECT_EQ(raised([&] { w.PutString(std::string(33, 'x'), 32); }), ynw_s_string_too_long);
  EXPECT_EQ(w.Size(), 0u);
  // Exactly the maximum is accepted; it takes 2 + 32 + 1 = 35 bytes.
  EXPECT_EQ(raised([&] { w.PutString(std::string(32, 'x'), 32); }), 0u);
  // 64 more bytes do not fit in the 29 left after the 35 already written, so Room raises.
  EXPECT_EQ(raised([&] { w.PutBytes(buf, 64); }), ynw_s_invalid_bound);  // past the buffer

  struct Case {
    const char* what;
    std::vector<uint8_t> body;  // little-endian
    uint32_t status;
  } cases[] = {
      {"string longer than its maximum", {40, 0, 'a'}, ynw_s_invalid_bound},
      {"string beyond the body", {10, 0, 'a', 'b'}, ynw_s_invalid_bound},
      {"string without its terminator", {2, 0, 'a', 'b', 'c'}, ynw_s_invalid_bound},
      {"count above the transmitted maximum", {2, 0, 3, 0, 1, 2, 3}, ynw_s_invalid_bound},
      {"count above the receiver's maximum", {20, 0, 12, 0}, ynw_s_invalid_bound},
      {"count beyond the body", {8, 0, 8, 0, 1}, ynw_s_invalid_bound},
      {"a word cut short", {1}, ynw_s_invalid_bound},
  };
  // i picks the call: cases 0 to 2 use GetString(16), 3 to 5 use GetCounted(out, 16, 10), and 6
  // uses GetU32.
  int i = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Worked cases: length 40 > 16; length 10 with only 2 bytes left; a terminator byte 'c' that
    // is not 0; count 3 above the sent maximum 2; count 12 above the receiver's 10; count 8 with 1
    // byte left; and 1 byte where a u32 needs 4.
    NdrReader r(c.body.data(), static_cast<uint32_t>(c.body.size()), ynw_drep_int_little);
    uint8_t out[16];
    uint32_t st = raised([&] {
      if (i < 3)
        r.GetString(16);
      else if (i < 6)
        r.GetCounted(out, sizeof out, 10);
      else
        r.GetU32();
    });
    EXPECT_EQ(st, c.status);
    ++i;
  }
}

}  // namespace
