// Code pages against iconv, character by character and as strings, and the core's rules.
#include <iconv.h>

#include <vector>

#include "nls/testing/nls_testing.h"

namespace {

using nlstest::LibraryTest;
using Bytes = std::vector<uint8_t>;

bool Iconv(iconv_t cd, const Bytes& in, Bytes& out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  out.assign(in.size() * 4 + 16, 0);
  char* ip = reinterpret_cast<char*>(const_cast<uint8_t*>(in.data()));
  size_t il = in.size();
  char* op = reinterpret_cast<char*>(out.data());
  size_t ol = out.size();
  bool ok = iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && iconv(cd, nullptr, nullptr, &op, &ol) != size_t(-1);
  out.resize(out.size() - ol);
  return ok;
}

struct Case {
  uint16_t id;
  const char* iconvName;
};

class CodePageVsIconv : public LibraryTest, public ::testing::WithParamInterface<Case> {};

// Every byte sequence of the code page to UCS-2, and every UCS-2 unit back, as iconv does;
// what iconv cannot convert gives U+FFFD one way and the substitution byte the other.
TEST_P(CodePageVsIconv, WholeCodePageConvertsAsIconvDoes) {
  const Case c = GetParam();
  TCObject* cp = CodePage(c.id);
  ASSERT_NE(nullptr, cp);
  ASSERT_FALSE(cp->flags & TCOF_BUILTIN);
  iconv_t to = iconv_open("UCS-2LE", c.iconvName), from = iconv_open(c.iconvName, "UCS-2LE");
  ASSERT_NE(iconv_t(-1), to);
  const bool shift = TCCpShift(cp);
  const uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  auto unitOf = [&](const Bytes& in, char16_t* u) {
    Bytes out;
    if (!Iconv(to, in, out) || out.size() != 2) return false;
    *u = char16_t(out[0] | (out[1] << 8));
    return true;
  };
  int checked = 0;
  if (c.id != TC_UTF8_ID) {
    for (int b = 0; b < 256; ++b) {
      if (shift && (b == so || b == si)) continue;
      char16_t u;
      if (TCCpLen(cp, uint8_t(b)) == 1) {
        char16_t expect = unitOf(Bytes{uint8_t(b)}, &u) ? u : 0xFFFD;
        ASSERT_EQ(expect, TCCpToUcs(cp, uint8_t(b))) << "byte " << b;
        ++checked;
      }
    }
    for (int l = 0; l < 256; ++l)
      for (int t = 0; t < 256; ++t) {
        if (!shift && TCCpLen(cp, uint8_t(l)) != 2) continue;
        if (shift && TCCpMaxWidth(cp) != 2) continue;
        char16_t u;
        Bytes seq = shift ? Bytes{so, uint8_t(l), uint8_t(t), si} : Bytes{uint8_t(l), uint8_t(t)};
        char16_t expect = unitOf(seq, &u) ? u : 0xFFFD;
        const uint8_t pair[2] = {uint8_t(l), uint8_t(t)};
        ASSERT_EQ(expect, TCMbcharToUcs2(cp, pair)) << "bytes " << l << " " << t;
        ++checked;
      }
  }
  for (unsigned u = 0; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    Bytes out, expect;
    if (Iconv(from, Bytes{uint8_t(u), uint8_t(u >> 8)}, out)) {
      for (uint8_t b : out)
        if (!shift || (b != so && b != si)) expect.push_back(b);
    } else if (c.id == 367 && (u == 0x2028 || u == 0x2029)) {
      expect = {0x0A};  // line and paragraph separators end a line in US-ASCII
    } else {
      expect = {TCCp(cp)[tccp::SUBST]};
    }
    uint8_t mine[8];
    int n = TCUcs2ToMbchar(cp, char16_t(u), mine);
    ASSERT_EQ(expect, Bytes(mine, mine + n)) << "U+" << std::hex << u;
    if (c.id == TC_UTF8_ID && u >= 0x80) {
      // The algorithmic code page reads its own bytes back.
      ASSERT_EQ(char16_t(u), TCMbcharToUcs2(cp, mine));
    }
    ++checked;
  }
  EXPECT_GT(checked, 63000);
  iconv_close(to);
  iconv_close(from);
}

// Whole strings: UCS-2 text of every mappable unit to the code page and back, byte for byte
// as iconv writes it (for the shift-sensitive pages: its shift-out and shift-in bytes too).
TEST_P(CodePageVsIconv, StringsMatchIconvIncludingShiftBytes) {
  const Case c = GetParam();
  TCObject* cp = CodePage(c.id);
  ASSERT_NE(nullptr, cp);
  iconv_t from = iconv_open(c.iconvName, "UCS-2LE"), to = iconv_open("UCS-2LE", c.iconvName);
  std::u16string text;
  for (unsigned u = 1; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    Bytes out;
    if (Iconv(from, Bytes{uint8_t(u), uint8_t(u >> 8)}, out)) text += char16_t(u);
  }
  Bytes in;
  for (char16_t u : text) {
    in.push_back(uint8_t(u));
    in.push_back(uint8_t(u >> 8));
  }
  Bytes expect;
  ASSERT_TRUE(Iconv(from, in, expect));
  Bytes mine(text.size() * 4 + 8);
  int n = TCUcs2ToString(cp, text.data(), 0, int(text.size()), mine.data());
  mine.resize(size_t(n));
  ASSERT_EQ(expect.size(), mine.size());
  ASSERT_TRUE(expect == mine);
  // And back: iconv's reading of the same bytes.
  Bytes units;
  ASSERT_TRUE(Iconv(to, expect, units));
  std::u16string back(expect.size() + 1, u'\0');
  int m = TCStringToUcs2(cp, expect.data(), int(expect.size()), back.data());
  back.resize(size_t(m));
  ASSERT_EQ(units.size() / 2, back.size());
  for (size_t i = 0; i < back.size(); ++i) ASSERT_EQ(char16_t(units[2 * i] | (units[2 * i + 1] << 8)), back[i]) << i;
  iconv_close(from);
  iconv_close(to);
}

INSTANTIATE_TEST_SUITE_P(CodePages, CodePageVsIconv,
                         ::testing::Values(Case{1252, "CP1252"}, Case{932, "CP932"}, Case{930, "IBM930"},
                                           Case{939, "IBM939"}, Case{57352, "UTF-8"}, Case{367, "ANSI_X3.4-1968"}),
                         [](const auto& info) { return "cp" + std::to_string(info.param.id); });

// A first-layout object file is converted on load and then converts like its twin.
TEST_F(LibraryTest, FirstGenerationCodePagesConvertLikeTheirTwins) {
  // Reopen the first-generation pages in a second manager of the running library.
  int err;
  TCObjManager* g1 = TCInitObjManager(nlstest::FirstGenerationDir().c_str(), 0, &err);
  ASSERT_EQ(0, err);
  for (uint16_t id : {uint16_t(1252), uint16_t(932)}) {
    TCObject* a = CodePage(id);
    TCObject* b = TCGetObjFromID(g1, TCT_CODEPAGE, id, 0, &err);
    ASSERT_EQ(0, err);
    ASSERT_NE(nullptr, b);
    EXPECT_TRUE(b->flags & TCOF_ALLOC1);
    EXPECT_EQ(TCCpMaxWidth(a) > 1, (b->flags & TCOF_ALLOC2) != 0);
    for (int x = 0; x < 256; ++x) {
      ASSERT_EQ(TCCpToUcs(a, uint8_t(x)), TCCpToUcs(b, uint8_t(x)));
      ASSERT_EQ(TCCpLen(a, uint8_t(x)), TCCpLen(b, uint8_t(x)));
      ASSERT_EQ(TCCpClassWord(a, uint8_t(x)), TCCpClassWord(b, uint8_t(x)));
      if (TCCpLen(a, uint8_t(x)) == 2)
        for (int t = 0; t < 256; ++t) {
          const uint8_t pair[2] = {uint8_t(x), uint8_t(t)};
          ASSERT_EQ(TCMbcharToUcs2(a, pair), TCMbcharToUcs2(b, pair));
          const uint8_t* ra = TCCharTypeEntry(a, pair);
          const uint8_t* rb = TCCharTypeEntry(b, pair);
          ASSERT_EQ(0, std::memcmp(ra, rb, 8));
        }
    }
    for (unsigned u = 0; u < 0x10000; ++u) {
      uint8_t ma[8], mb[8];
      int na = TCUcs2ToMbchar(a, char16_t(u), ma), nb = TCUcs2ToMbchar(b, char16_t(u), mb);
      ASSERT_EQ(na, nb);
      ASSERT_EQ(0, std::memcmp(ma, mb, size_t(na)));
    }
  }
  EXPECT_EQ(0, TCTermObjManager(g1));
}

// The generated US-ASCII and the library's built-in one are one code page: the same header
// bytes, single-byte tables and conversion of every UCS-2 unit.
TEST_F(LibraryTest, GeneratedUsAsciiIsTheBuiltInOne) {
  TCObject* generated = CodePage(367);
  ASSERT_NE(nullptr, generated);
  ASSERT_FALSE(generated->flags & TCOF_BUILTIN);
  TCObject builtin{};
  builtin.id = 367;
  builtin.type = TCT_CODEPAGE;
  builtin.flags = TCOF_BUILTIN;
  builtin.part[0] = TCBuiltinCodepage(0);
  builtin.part[2] = TCBuiltinFromUnicode(0);
  const uint8_t* g = TCCp(generated);
  const uint8_t* b = TCCp(&builtin);
  for (int at : {tccp::SUBST, tccp::LF, tccp::CR, tccp::LS, tccp::PS, tccp::MAXW}) EXPECT_EQ(g[at], b[at]) << at;
  EXPECT_EQ(TCCpFlags(generated), TCCpFlags(&builtin));
  for (int x = 0; x < 256; ++x) {
    const uint8_t byte = uint8_t(x);
    EXPECT_EQ(TCCpLen(generated, byte), TCCpLen(&builtin, byte)) << x;
    EXPECT_EQ(TCCpToUcs(generated, byte), TCCpToUcs(&builtin, byte)) << x;
    EXPECT_EQ(g[tccp::UPPER + x], b[tccp::UPPER + x]) << x;
    EXPECT_EQ(g[tccp::LOWER + x], b[tccp::LOWER + x]) << x;
  }
  for (unsigned u = 0; u < 0x10000; ++u) {
    uint8_t mg[8], mb[8];
    int ng = TCUcs2ToMbchar(generated, char16_t(u), mg), nb = TCUcs2ToMbchar(&builtin, char16_t(u), mb);
    ASSERT_EQ(Bytes(mb, mb + nb), Bytes(mg, mg + ng)) << "U+" << std::hex << u;
  }
  uint8_t out[8];
  ASSERT_EQ(1, TCUcs2ToMbchar(generated, 0x2028, out));
  EXPECT_EQ(0x0A, out[0]);
}

TEST_F(LibraryTest, AsciiAndUtf8EdgeCases) {
  TCObject* ascii = CodePage(367);
  uint8_t out[8];
  EXPECT_EQ(0xFFFD, TCCpToUcs(ascii, 0x80));
  EXPECT_EQ(0xFFFD, TCCpToUcs(ascii, 0xFF));
  TCObject* utf8 = CodePage(TC_UTF8_ID);
  struct {
    char16_t u;
    Bytes bytes;
  } rows[] = {{0x7F, {0x7F}}, {0x80, {0xC2, 0x80}}, {0x800, {0xE0, 0xA0, 0x80}}, {0xFFFD, {0xEF, 0xBF, 0xBD}}};
  for (auto& r : rows) {
    int n = TCUcs2ToMbchar(utf8, r.u, out);
    EXPECT_EQ(r.bytes, Bytes(out, out + n));
  }
  EXPECT_EQ(0xC3A9u, TCUcs2ToPacked(utf8, 0xE9));
  EXPECT_EQ(0xE9, TCPackedToUcs2(utf8, 0xC3A9));
  // Packed values: a zero byte between non-zero ones is dropped.
  EXPECT_EQ(1, TCUnpackChar(out, 0x41));
  EXPECT_EQ(2, TCUnpackChar(out, 0x8140));
  EXPECT_EQ(2, TCUnpackChar(out, 0x8F0041));
  EXPECT_EQ(0x8F, out[0]);
  EXPECT_EQ(0x41, out[1]);
  EXPECT_EQ(4, TCPackedLength(0x01000000));
  EXPECT_EQ(1, TCPackedLength(0));
}

TEST_F(LibraryTest, ShiftRulesOfTheEbcdicDoubleByteCodePage) {
  TCObject* cp = CodePage(930);
  ASSERT_TRUE(TCCpShift(cp));
  const uint8_t so = TCCpSO(cp), si = TCCpSI(cp);
  EXPECT_EQ(0x0E, so);
  EXPECT_EQ(0x0F, si);
  uint8_t out[16];
  const char16_t kanji[] = {0x65E5, 0};  // one double-byte character
  int n = TCUcs2ToString(cp, kanji, 0, 1, out);
  ASSERT_EQ(4, n);
  EXPECT_EQ(so, out[0]);
  EXPECT_EQ(si, out[3]);
  const char16_t plain[] = {u'A', u'1', 0};
  n = TCUcs2ToString(cp, plain, 0, 2, out);
  EXPECT_EQ(2, n);  // no shift byte for single bytes
  // Starting shifted out: a single byte first needs a shift-in.
  n = TCUcs2ToString(cp, plain, 1, 2, out);
  EXPECT_EQ(3, n);
  EXPECT_EQ(si, out[0]);
  // Text that starts and stays shifted out is closed with a shift-in.
  const char16_t none[] = {0};
  EXPECT_EQ(1, TCUcs2ToString(cp, none, 1, 0, out));
  EXPECT_EQ(si, out[0]);

  uint8_t dbcs[5];
  TCUcs2ToString(cp, kanji, 0, 1, dbcs);
  EXPECT_EQ(3, TCCharsToBytes(cp, dbcs, 0, 1));  // the closing shift-in belongs to no character
  {
    // Exactly three bytes: nothing past the character is read (the sanitizer build checks).
    std::vector<uint8_t> exact(dbcs, dbcs + 3);
    EXPECT_EQ(3, TCCharsToBytes(cp, exact.data(), 0, 1));
    std::vector<uint8_t> two(dbcs + 1, dbcs + 3);
    EXPECT_EQ(2, TCCharsToBytes(cp, two.data(), 1, 1));
    std::vector<uint8_t> mixed = {0xC1, so, dbcs[1], dbcs[2]};
    EXPECT_EQ(4, TCCharsToBytes(cp, mixed.data(), 0, 2));
  }
  EXPECT_EQ(1, TCBytesToChars(cp, dbcs, 0, 4));
  // A shift-out right before the terminator ends the conversion without output.
  const uint8_t tail[] = {0xC1, so, 0};
  char16_t units[4];
  EXPECT_EQ(1, TCStringToUcs2(cp, tail, -1, units));
  EXPECT_EQ(u'A', units[0]);
  // A double-byte character cut by the given length is not read past it.
  EXPECT_EQ(1, TCStringToUcs2(cp, dbcs, 2, units));
  EXPECT_EQ(0xFFFD, units[0]);
}

TEST_F(LibraryTest, MultiByteCaseAndWidthTables) {
  TCObject* cp = CodePage(932);
  // Full-width A (U+FF21) and a (U+FF41) are case partners through the class records.
  uint32_t upperA = TCUcs2ToPacked(cp, 0xFF21), lowerA = TCUcs2ToPacked(cp, 0xFF41);
  ASSERT_GT(upperA, 0xFFu);
  EXPECT_EQ(lowerA, TCMapPacked(cp, upperA, 0x2));
  EXPECT_EQ(upperA, TCMapPacked(cp, lowerA, 0x4));
  EXPECT_EQ(upperA, TCMapPacked(cp, upperA, 0x4));  // not a lower-case letter: unchanged
  const uint8_t* rec = TCCharTypeEntryPacked(cp, upperA);
  EXPECT_TRUE(TCGet32(rec) & 0x2);
  // The width pair of 'A' is full-width A.
  const uint8_t* p1 = TCCp(cp);
  EXPECT_EQ(upperA, TCGet32(p1 + TCGet16(p1 + tccp::OFF_WIDTH) + 4 * 'A'));
  EXPECT_EQ(0, TCValidateCodepage(cp));
}

}  // namespace
