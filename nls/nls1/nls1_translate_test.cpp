// NLS1_TranslateString: the converter's edge cases, and whole code pages to UCS-2 and back
// (and MS932 to the EBCDIC double-byte code page) against iconv.
#include <iconv.h>

#include <string>
#include <vector>

#include "nls/nls1/nls1.h"
#include "nls/testing/nls_testing.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test gets the library's locale directory through NLS1_LOCALEDIR and keeps a TestRoot for
// its whole run.
class Translate : public ::testing::Test {
 protected:
  void SetUp() override {
    // Removes any TC_LOCALEDIR or TC_LANG left in the environment by the shell or an earlier test,
    // so the only locale setting each test starts from is the NLS1_LOCALEDIR set below.
    unsetenv("TC_LOCALEDIR");
    unsetenv("TC_LANG");
    // An assertion failing in SetUp ends the test before its body runs, so no conversion is tried
    // without a locale directory; setenv's last argument 1 replaces any earlier value.
    ASSERT_FALSE(nlstest::LocaleDir().empty());
    setenv("NLS1_LOCALEDIR", nlstest::LocaleDir().c_str(), 1);
  }
  vxtest::TestRoot root;
};

// Converts the whole of in with iconv and returns false when iconv cannot open the pair or any
// input fails, for example a unit the target cannot encode. Even on failure, out is left holding
// only the bytes written so far.
bool Iconv(const char* to, const char* from, const Bytes& in, Bytes& out) {
  iconv_t cd = iconv_open(to, from);
  if (cd == iconv_t(-1)) return false;
  // Room for four output bytes per input byte plus 16 for the closing reset sequence; one UCS-2
  // unit of 2 bytes gets 24.
  out.assign(in.size() * 4 + 16, 0);
  char* ip = reinterpret_cast<char*>(const_cast<uint8_t*>(in.data()));
  char* op = reinterpret_cast<char*>(out.data());
  size_t il = in.size(), ol = out.size();
  // The second call, with no input, writes the reset sequence of a stateful code page, such as the
  // shift-in that closes a double-byte run in IBM930; without it the expected EBCDIC would lack
  // its last byte. It runs only when the first call succeeded.
  bool ok = iconv(cd, &ip, &il, &op, &ol) != size_t(-1) && iconv(cd, nullptr, nullptr, &op, &ol) != size_t(-1);
  // ol is the space left, so out.size() - ol is the count of bytes written.
  out.resize(out.size() - ol);
  iconv_close(cd);
  return ok;
}

Bytes Units(const std::u16string& s) {
  Bytes b;
  for (char16_t u : s) {
    b.push_back(uint8_t(u));
    b.push_back(uint8_t(u >> 8));
  }
  return b;
}

// Every BMP unit that all the given code pages encode, one at a time.
std::u16string Encodable(std::initializer_list<const char*> names) {
  std::u16string text;
  // Starts at U+0001 and skips the surrogate block. Each unit is tried alone with a fresh
  // converter per name, so a stateful page starts each one from its initial state.
  for (unsigned u = 1; u < 0x10000; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF) continue;
    bool all = true;
    for (const char* n : names) {
      Bytes out;
      if (!Iconv(n, "UCS-2LE", Bytes{uint8_t(u), uint8_t(u >> 8)}, out)) all = false;
    }
    if (all) text += char16_t(u);
  }
  return text;
}

// Fills a buffer larger than targetSize with 0xEE but tells the converter only targetSize. A
// sourceLength of -2 becomes source.size(); -1 and other values pass through unchanged, as in the
// "terminated source" row.
Bytes Translated(int targetCp, int targetSize, int sourceCp, const Bytes& source, int* result, int* count, int* rc,
          unsigned flags = 0, int sourceLength = -2) {
  Bytes out(size_t(targetSize) * 4 + 8, 0xEE);
  *result = NLS1_TranslateString(targetCp, out.data(), targetSize, sourceCp, source.data(),
                                 sourceLength == -2 ? int(source.size()) : sourceLength, count, flags, rc);
  // A result of zero or less, an error, leaves an empty vector. In character mode the result
  // counts characters, so the bytes kept are fewer than were written.
  out.resize(*result > 0 ? size_t(*result) : 0);
  return out;
}

// id is the library's code page number, and iconvName is the name iconv knows it by; 57352 is
// paired with UTF-8.
struct WholeCase {
  int id;
  const char* iconvName;
};

class WholeCodePage : public Translate, public ::testing::WithParamInterface<WholeCase> {};

TEST_P(WholeCodePage, ToUcs2AndBackAsIconv) {
  const WholeCase c = GetParam();
  std::u16string text = Encodable({c.iconvName});
  Bytes units = Units(text), expect;
  ASSERT_TRUE(Iconv(c.iconvName, "UCS-2LE", units, expect));
  int result, count, rc;
  // The target size is exactly iconv's output size, so a single extra byte from the converter
  // would not fit. count is checked against the whole source in bytes, two per unit.
  Bytes mine = Translated(c.id, int(expect.size()), 1200, units, &result, &count, &rc);
  EXPECT_EQ(0, rc);
  EXPECT_EQ(int(units.size()), count);
  ASSERT_EQ(expect.size(), mine.size());
  EXPECT_TRUE(expect == mine);
  // Back: iconv's reading of the same bytes (some code pages give several units one form).
  Bytes read;
  ASSERT_TRUE(Iconv("UCS-2LE", c.iconvName, expect, read));
  // The result is compared with iconv's reading of the bytes rather than with the original units,
  // since where several units share one byte form only one of them can come back.
  Bytes back = Translated(1200, int(read.size()), c.id, expect, &result, &count, &rc);
  EXPECT_EQ(0, rc);
  EXPECT_EQ(int(expect.size()), count);
  ASSERT_EQ(read.size(), back.size());
  EXPECT_TRUE(read == back);
}

// Suite names come from the id: cp1252, cp932, cp930 and cp57352.
INSTANTIATE_TEST_SUITE_P(CodePages, WholeCodePage,
                         ::testing::Values(WholeCase{1252, "CP1252"}, WholeCase{932, "CP932"},
                                           WholeCase{930, "IBM930"}, WholeCase{57352, "UTF-8"}),
                         [](const auto& info) { return "cp" + std::to_string(info.param.id); });

TEST_F(Translate, Ms932ToTheEbcdicDoubleByteCodePageAsIconv) {
  // The units are the ones both CP932 and IBM930 encode, so iconv can make both the MS932 source
  // and the expected EBCDIC output without failing.
  Bytes units = Units(Encodable({"CP932", "IBM930"})), sjis, ebcdic;
  ASSERT_TRUE(Iconv("CP932", "UCS-2LE", units, sjis));
  ASSERT_TRUE(Iconv("IBM930", "CP932", sjis, ebcdic));
  int result, count, rc;
  // One byte more than iconv's output: room for a character is checked before its closing
  // shift-in is known to be needed.
  Bytes mine = Translated(930, int(ebcdic.size()) + 1, 932, sjis, &result, &count, &rc);
  EXPECT_EQ(0, rc);
  EXPECT_EQ(int(sjis.size()), count);
  ASSERT_EQ(ebcdic.size(), mine.size());
  EXPECT_TRUE(ebcdic == mine);
}

// result, count and rc are the expected return value, source bytes consumed and return code; out
// is compared only when result is positive.
struct EdgeRow {
  const char* name;
  int targetCp, targetSize, sourceCp;
  Bytes source;
  int sourceLength;  // -2: the source's size
  unsigned flags;
  int result, count, rc;
  Bytes out;
};

TEST_F(Translate, EdgeCases) {
  const Bytes ten = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
  const Bytes fourAndBlanks = {'a', 'b', 'c', 'd', ' ', ' ', ' ', ' ', ' ', ' '};
  // IBM930: A, a double-byte character (U+3042), B. SO 0x0E, SI 0x0F.
  Bytes sjisMixed = {'A', 0x82, 0xA0, 'B'}, ebcdicMixed;
  // The EBCDIC expectations come from iconv rather than written bytes, so they carry IBM930's
  // shift-out and shift-in around the double-byte character.
  ASSERT_TRUE(Iconv("IBM930", "CP932", sjisMixed, ebcdicMixed));
  // Traced: A (1 byte), then SO plus two bytes for each of two characters, then SI makes 7 bytes.
  // In the 6-byte row, the second character's two bytes would leave no room for SI, so the
  // converter stops at 5 bytes with count 3.
  Bytes sjisEnd = {'A', 0x82, 0xA0, 0x82, 0xA2}, ebcdicEnd;
  ASSERT_TRUE(Iconv("IBM930", "CP932", sjisEnd, ebcdicEnd));  // ends with the shift-in
  Bytes terminatedMixed = ebcdicMixed;
  terminatedMixed.push_back(0);
  const Bytes ucs = Units(u"abcd  ");
  const Bytes hundred(100, 'x');
  Bytes zeros(40, 'y');
  // With the length given explicitly, the zero byte at index 20 is copied like any other, so the
  // row expects all 40 bytes and rc 0.
  zeros[20] = 0;
  Bytes kana;  // MS932 double-byte characters, a long run
  // 40 pairs make 80 bytes. A 51-byte target takes 25 characters (50 bytes) without splitting one.
  // A 41-byte UCS-2 target takes 20 units (40 bytes) from 40 source bytes.
  for (int i = 0; i < 40; ++i) kana.insert(kana.end(), {0x82, 0xA0});
  // In these rows, rc 40 marks a source that did not fit, 37 an unknown code page and 2 a rejected
  // flag. Flag 8 reserves a terminator, 0x400000 fills with blanks, 0x4000 selects character mode,
  // and 0x800000 gives rc 0 when only blanks were dropped. An odd UCS-2 length consumes 4 of 5
  // bytes.
  const EdgeRow rows[] = {
      {"single-byte into a short target", 1252, 4, 1252, ten, -2, 0, 4, 4, 40, {'a', 'b', 'c', 'd'}},
      {"only blanks lost, tolerated", 1252, 4, 1252, fourAndBlanks, -2, 0x800000, 4, 4, 0, {'a', 'b', 'c', 'd'}},
      {"only blanks lost, not tolerated", 1252, 4, 1252, fourAndBlanks, -2, 0, 4, 4, 40, {'a', 'b', 'c', 'd'}},
      {"UCS-2 to UCS-2, blanks tolerated", 1200, 8, 1200, ucs, -2, 0x800000, 8, 8, 0, Units(u"abcd")},
      {"UCS-2 to UCS-2, short", 1200, 8, 1200, ucs, -2, 0, 8, 8, 40, Units(u"abcd")},
      {"shift-sensitive target", 930, 16, 932, sjisMixed, -2, 0, int(ebcdicMixed.size()), 4, 0, ebcdicMixed},
      {"ends inside a run", 930, 16, 932, sjisEnd, -2, 0, int(ebcdicEnd.size()), 5, 0, ebcdicEnd},
      {"closing shift-in in a full target", 930, 6, 932, sjisEnd, -2, 0, 5, 3, 40,
       {ebcdicEnd[0], 0x0E, ebcdicEnd[2], ebcdicEnd[3], 0x0F}},
      {"terminator reserved", 1252, 5, 1252, ten, -2, 8, 5, 4, 40, {'a', 'b', 'c', 'd', 0}},
      {"terminated source", 1252, 20, 1252, {'x', 'y', 0, 'z'}, -1, 0, 3, 2, 0, {'x', 'y', 0}},
      {"blank fill", 1252, 6, 1252, {'x', 'y'}, -2, 0x400000, 6, 2, 0, {'x', 'y', ' ', ' ', ' ', ' '}},
      {"long source, short target", 1252, 50, 1252, hundred, -2, 0, 50, 50, 40, Bytes(50, 'x')},
      {"long source with a zero byte", 1252, 50, 1252, zeros, -2, 0, 40, 40, 0, zeros},
      {"long double-byte source, odd target", 932, 51, 932, kana, -2, 0, 50, 50, 40, Bytes(kana.begin(), kana.begin() + 50)},
      {"long double-byte source into UCS-2", 1200, 41, 932, kana, -2, 0, 40, 40, 40, Units(std::u16string(20, u'\u3042'))},
      {"bad flag", 1252, 6, 1252, ten, -2, 0x10, -1, 0, 2, {}},
      {"terminate and character mode", 1252, 6, 1252, ten, -2, 8 | 0x4000, 6, 6, 40, {'a', 'b', 'c', 'd', 'e', 0}},
      // The result counts characters; the helper keeps that many leading bytes.
      // (The source is terminated: the core's character count looks one byte past the last
      // character for a shift byte.)
      {"character mode counts characters", 930, 16, 930, terminatedMixed, 3, 0x4000, 3, 3, 0,
       Bytes(ebcdicMixed.begin(), ebcdicMixed.begin() + 3)},
      {"unknown target", 4242, 6, 1252, ten, -2, 0, -1, 0, 37, {}},
      {"UCS-2 odd length", 1252, 6, 1200, {'a', 0, 'b', 0, 'c'}, -2, 0, 2, 4, 0, {'a', 'b'}},
      {"UCS-2 target too small", 1200, 1, 1252, ten, -2, 0, -1, 0, 40, {}},
      {"empty source, terminated", 1200, 4, 1252, ten, 0, 8, 2, 0, 0, {0, 0}},
  };
  for (const EdgeRow& r : rows) {
    SCOPED_TRACE(r.name);
    // count and rc start at -5, so a row passes only if the call writes both.
    int result = 0, count = -5, rc = -5;
    Bytes out = Translated(r.targetCp, r.targetSize, r.sourceCp, r.source, &result, &count, &rc, r.flags, r.sourceLength);
    EXPECT_EQ(r.result, result);
    EXPECT_EQ(r.count, count);
    EXPECT_EQ(r.rc, rc);
    if (r.result > 0) {
      EXPECT_TRUE(r.out == out) << std::string(out.begin(), out.end());
    }
  }
}

}  // namespace
