// Time parsing: the directives and their edge cases, the name match, nested date and time
// formats (and their refusal of %c, %x and %X), and every form and family reading the same
// fields from the same text.
#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>
#include <vector>

#include "nls/format/internal/tctimeparse.h"
#include "nls/format/tctimeparse_testing.h"
#include "nls/testing/decimal_comma.h"
#include "nls/testing/nls_testing.h"
#include "tests/support/scoped.h"

namespace {

using tctest::Bytes;
using tctest::Fields;
using tctest::Fresh;
using tctest::Packed;

// One parse's outcome: result, error and the fields written.
struct Outcome {
  int result, error;
  std::string fields;
  bool operator==(const Outcome&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Outcome& o) {
  return os << "{" << o.result << ", " << o.error << ", \"" << o.fields << "\"}";
}

class TimeParseTest : public nlstest::CodePageLocales {
 protected:
  void SetUp() override {
    CodePageLocales::SetUp();
    e939 = TCGetLocale("Japanese.IBM939", 0, nullptr);
    utf8 = TCGetLocale("Japanese.UTF-8", 0, nullptr);
    ASSERT_TRUE(e939 && utf8);
  }
  void TearDown() override {
    TCReleaseLocale(e939, 0);
    TCReleaseLocale(utf8, 0);
    CodePageLocales::TearDown();
  }
  // The text is copied to a block of exactly its length, so a read past it is caught.
  Outcome Plain(TCLocale* loc, const std::string& text, const std::string& format, uint32_t flags = 0) {
    std::vector<char> t(text.begin(), text.end());
    struct tm r = Fresh();
    const int n = TCStringToTime(loc, &r, t.data(), int(t.size()), format.data(), int(format.size()), flags);
    return {n, TCGetError(loc), Fields(r)};
  }
  Outcome Ex(TCLocale* loc, const std::string& text, TCState ts, const std::string& format, TCState fs,
             uint32_t flags = 0) {
    std::vector<char> t(text.begin(), text.end());
    struct tm r = Fresh();
    int tl = int(t.size()), fl = int(format.size());
    if (flags & 0x4000) {  // the lengths in characters
      tl = TCNumCharsEx(loc, t.data(), ts, tl, 0);
      fl = TCNumCharsEx(loc, format.data(), fs, fl, 0);
    }
    const int n = TCStringToTimeEx(loc, &r, t.data(), ts, tl, format.data(), fs, fl, flags);
    return {n, TCGetError(loc), Fields(r)};
  }
  Outcome U(TCLocale* loc, const std::u16string& text, const std::u16string& format, uint32_t flags = 0) {
    std::vector<char16_t> t(text.begin(), text.end());
    struct tm r = Fresh();
    const int n = TCStringToTimeU(loc, &r, t.data(), int(t.size()), format.data(), int(format.size()), flags);
    return {n, TCGetError(loc), Fields(r)};
  }
  Outcome W(TCLocale* loc, const std::vector<uint32_t>& text, const std::vector<uint32_t>& format) {
    std::vector<uint32_t> t(text);
    struct tm r = Fresh();
    const int n = TCStringToTimeW(loc, &r, t.data(), int(t.size()), format.data(), int(format.size()), 0);
    return {n, TCGetError(loc), Fields(r)};
  }
  // "{N}" in a template becomes the locale's own text item N.
  static std::u16string Expand(TCLocale* loc, const std::u16string& in) {
    std::u16string out;
    for (size_t i = 0; i < in.size(); ++i) {
      if (in[i] != u'{') {
        out += in[i];
        continue;
      }
      int item = 0;
      while (in[++i] != u'}') item = item * 10 + (in[i] - u'0');
      char16_t buf[64];
      const int n = TCGetLocaleTextInfoU(loc, item, buf, 64, 1);
      out.append(buf, size_t(n > 0 ? n - 1 : 0));
    }
    return out;
  }
  void Item(TCLocale* loc, int item, const char* v) { ASSERT_EQ(1, TCSetLocaleTextInfo(loc, item, v, -1, 0)); }
  void ItemU(TCLocale* loc, int item, const std::u16string& v) {
    ASSERT_EQ(1, TCSetLocaleTextInfoU(loc, item, v.data(), int(v.size()), 0));
  }
  TCLocale *e939 = nullptr, *utf8 = nullptr;
};

struct EdgeCase {
  const char* name;
  const char* text;
  const char* format;
  Outcome want;
};

// The English locale's own values: time "%#I:%M:%S %p", short date "%#m/%#d/%y", long date
// "%A, %B %#d, %Y".
const EdgeCase kEdgeCases[] = {
    {"time format, PM", "1:05:09 PM", "%X", {10, 0, "sec=9 min=5 hour=13"}},
    {"short date", "3/5/04", "%x", {6, 0, "mday=5 mon=2 year=4"}},
    {"long date", "Friday, March 5, 2004", "%#x", {21, 0, "mday=5 mon=2 year=104 wday=5"}},
    {"12 AM is hour 0", "12:00:00 AM", "%X", {11, 0, "sec=0 min=0 hour=0"}},
    {"12 PM is hour 12", "12:00:00 PM", "%X", {11, 0, "sec=0 min=0 hour=12"}},
    {"%p writes no field itself", "PM", "%p", {2, 0, ""}},
    {"%j 000 is 0", "000", "%j", {3, 0, "yday=0"}},
    {"%j 366 is the top", "366", "%j", {3, 0, "yday=366"}},
    {"%j 367", "367", "%j", {-1, 37, ""}},
    {"%m 00 is -1", "00", "%m", {2, 0, "mon=-1"}},
    {"%m 13", "13", "%m", {-1, 37, ""}},
    {"%I 13", "13", "%I", {-1, 37, ""}},
    {"%H 24", "24", "%H", {-1, 37, ""}},
    {"%w 7", "7", "%w", {-1, 37, ""}},
    {"%d reads two digits at most", "123", "%d", {2, 0, "mday=12"}},
    {"%d stops at a non-digit", "7x", "%d", {1, 0, "mday=7"}},
    {"no digit", "x5", "%d", {-1, 37, ""}},
    {"%y 04 is 1904", "04", "%y", {2, 0, "year=4"}},
    {"%Y reads four digits", "20045", "%Y", {4, 0, "year=104"}},
    {"%Y 0", "0", "%Y", {1, 0, "year=-1900"}},
    {"names and their index", "Thu Thursday Mar March", "%a %A %b %B", {22, 0, "mon=2 wday=4"}},
    {"a name that fails stores -1", "Thx", "%a", {-1, 37, "wday=-1"}},
    {"names are case-sensitive", "thu", "%a", {-1, 37, "wday=-1"}},
    {"text ends before the format", "12:3", "%H:%M:%S", {4, 0, "min=3 hour=12"}},
    {"format ends before the text", "12:34:56", "%H:%M", {5, 0, "min=34 hour=12"}},
    {"literal in another case", "12h", "%HH", {-1, 37, "hour=12"}},
    {"literal differs", "12-30", "%H:%M", {-1, 37, "hour=12"}},
    {"no blank skipping", " 12", "%H", {-1, 37, ""}},
    {"%%", "12%", "%d%%", {3, 0, "mday=12"}},
    {"%% against another character", "12x", "%d%%", {-1, 37, "mday=12"}},
    {"%# before a number is allowed", "5", "%#d", {1, 0, "mday=5"}},
    {"%c with any separator", "3/5/04T1:05:09 PM", "%c", {17, 0, "sec=9 min=5 hour=13 mday=5 mon=2 year=4"}},
    {"%#c takes the long date", "Friday, March 5, 2004 1:05:09 AM", "%#c",
     {32, 0, "sec=9 min=5 hour=1 mday=5 mon=2 year=104 wday=5"}},
    {"%c needs text after the date", "3/5/04", "%c", {-1, 37, "mday=5 mon=2 year=4"}},
    {"%c with the time cut short", "3/5/04 1:05", "%c", {11, 0, "min=5 hour=1 mday=5 mon=2 year=4"}},
    {"%U", "12", "%U", {-1, 51, ""}},
    {"%W", "12", "%W", {-1, 51, ""}},
    {"%Z", "UTC", "%Z", {-1, 51, ""}},
    {"%z", "+01", "%z", {-1, 51, ""}},
    {"%Q", "1", "%Q", {-1, 51, ""}},
    {"percent at the end", "12x", "%H%", {-1, 51, "hour=12"}},
    {"%# at the end", "12x", "%H%#", {-1, 51, "hour=12"}},
    {"directives after the text are not looked at", "12", "%H%Z", {2, 0, "hour=12"}},
    {"empty text", "", "%H", {0, 0, ""}},
    {"empty format", "12", "", {0, 0, ""}},
};

TEST_F(TimeParseTest, DirectivesAndEdgeCases) {
  for (const EdgeCase& c : kEdgeCases) EXPECT_EQ(c.want, Plain(en, c.text, c.format)) << c.name;
  // %p of the call applies to the hour at its end, whichever directive wrote the hour.
  struct tm r = Fresh();
  r.tm_hour = 5;
  EXPECT_EQ(2, TCStringToTime(en, &r, "PM", 2, "%p", 2, 0));
  EXPECT_EQ(17, r.tm_hour);
}

TEST_F(TimeParseTest, SameResultsUnderADecimalCommaProcessLocale) {
  nlstest::DecimalCommaLocale comma(LC_ALL, YLG_GLIBC_LOCPATH);
  ASSERT_TRUE(comma.Active());
  for (const EdgeCase& c : kEdgeCases) EXPECT_EQ(c.want, Plain(en, c.text, c.format)) << c.name;
}

TEST_F(TimeParseTest, FlagsLengthsAndCharacterCounts) {
  struct tm r = Fresh();
  EXPECT_EQ(-1, TCStringToTime(en, &r, "12", 2, "%H", 2, 0x0002));
  EXPECT_EQ(TCE_BADARG, TCGetError(en));
  EXPECT_EQ("", Fields(r));  // nothing read
  EXPECT_EQ(-1, TCStringToTimeW(en, &r, nullptr, 0, nullptr, 0, 0x8000));
  EXPECT_EQ(TCE_BADARG, TCGetError(en));
  EXPECT_EQ(-1, TCStringToTime(en, nullptr, "12", 2, "%H", 2, 0));
  EXPECT_EQ(TCE_BADARG, TCGetError(en));
  // Negative lengths run to the terminator.
  EXPECT_EQ(8, TCStringToTime(en, &r, "13:05:09 and more", -1, "%H:%M:%S", -1, 0));
  EXPECT_EQ("sec=9 min=5 hour=13", Fields(r));
  // Character counts: "2004年3月" is 7 characters in 9 bytes of code page 932; 6 characters
  // of the format stop before its last literal.
  const std::string text = Bytes(ja, u"2004年3月5日");
  const std::string format = Bytes(ja, u"%Y年%#m月");
  r = Fresh();
  EXPECT_EQ(7, TCStringToTime(ja, &r, text.data(), 9, format.data(), 7, 0x4000));
  EXPECT_EQ("mon=2 year=104", Fields(r));
  r = Fresh();
  EXPECT_EQ(6, TCStringToTime(ja, &r, text.data(), 9, format.data(), 6, 0x4000));
  EXPECT_EQ("mon=2 year=104", Fields(r));
  EXPECT_EQ(0, TCGetError(ja));
  r = Fresh();
  EXPECT_EQ(9, TCStringToTime(ja, &r, text.data(), int(text.size()), format.data(), int(format.size()), 0));
  // Shift bytes side by side belong to the character after them.
  const std::string shifted = std::string("\x0E\x0F", 2) + Bytes(e939, u"12");
  EXPECT_EQ((Outcome{2, 0, "hour=12"}), Ex(e939, shifted, 0, Bytes(e939, u"%H%M"), 0, 0x4000));
  // The U and W forms accept and ignore the bit.
  EXPECT_EQ((Outcome{2, 0, "hour=12"}), U(en, u"12", u"%H", 0x4001));
}

TEST_F(TimeParseTest, LongestNameWinsAndTheLowestOfEquals) {
  // The settable formats 79 to 81 stand in for a range of names.
  Item(en, 79, "ab");
  Item(en, 80, "abc");
  Item(en, 81, "ab");
  struct Row {
    const char* name;
    const char* text;
    int index, consumed;
  } rows[] = {{"longer wins", "abcd", 1, 3}, {"lowest of equals", "abx", 0, 2}, {"none", "a", -1, 0},
              {"text shorter than every name", "", -1, 0}};
  for (const Row& row : rows) {
    struct tm r = Fresh();
    TCTimeScan<char> s{};
    s.loc = en;
    s.time = &r;
    s.text = row.text;
    s.textLength = int(std::strlen(row.text));
    s.family = tcFamilyAscii;
    EXPECT_EQ(row.index, TCMatchTextItem(&s, tctime::kTimeFormat, 3)) << row.name;
    EXPECT_EQ(row.consumed, s.textAt) << row.name;
  }
  // The locale's own formats with flag 0x0001.
  EXPECT_EQ((Outcome{6, 0, "mday=5 mon=2 year=4"}), Plain(en, "3/5/04", "%x", 0x0001));
  EXPECT_EQ((Outcome{-1, 37, ""}), Plain(en, "3/5/04", "%x"));
}

// A date or time format that holds %c, %x or %X is refused inside the nested call, in every form.
TEST_F(TimeParseTest, NestedDirectivesInsideAFormatGive51) {
  struct Row {
    int item;
    const char* value;
    const char* format;
    const char* text;
  } rows[] = {{79, "%H %c", "%X", "12 3/5/04 1:00:00 AM"}, {80, "%d %x", "%x", "12 3/5/04"},
              {81, "%X", "%#x", "1:00:00 AM"},           {79, "%X", "%c", "3/5/04 1:00:00 AM"},
              {80, "%c", "%c", "3/5/04 1:00:00 AM"}};
  auto setItem = [&](int item, const std::u16string& v) {
    ItemU(en, item, v);
    ItemU(e939, item, v);
  };
  for (const Row& row : rows) {
    const std::string text = row.text, format = row.format;
    const std::u16string u16(text.begin(), text.end()), f16(format.begin(), format.end());
    setItem(row.item, std::u16string(row.value, row.value + std::strlen(row.value)));
    EXPECT_EQ((Outcome{-1, 51, Plain(en, text, format).fields}), Plain(en, text, format)) << row.value;
    EXPECT_EQ(51, U(en, u16, f16).error) << row.value;
    EXPECT_EQ(51, W(en, Packed(en, u16), Packed(en, f16)).error) << row.value;
    EXPECT_EQ(51, Ex(e939, Bytes(e939, u16), 0, Bytes(e939, f16), 0).error) << row.value;
    setItem(row.item, row.item == 79 ? u"%#I:%M:%S %p" : row.item == 80 ? u"%#m/%#d/%y" : u"%A, %B %#d, %Y");
  }
}

struct FormCase {
  const char* name;
  std::u16string format, text;  // {N} in the text is the locale's item N
  const char* fields;
};

const FormCase kFormCases[] = {
    {"full names and 12-hour clock", u"%A %B %#d, %Y %#I:%M:%S %p", u"{20} {32} 5, 2004 1:05:09 {57}",
     "sec=9 min=5 hour=13 mday=5 mon=2 year=104 wday=4"},
    {"short names and numbers", u"%a %b %d.%m.%y %j %w", u"{27} {45} 05.03.04 064 4",
     "mday=5 mon=2 year=4 wday=4 yday=64"},
    {"double-byte literals", u"%Y年%#m月%#d日 %H時%M分", u"2004年3月5日 13時05分",
     "min=5 hour=13 mday=5 mon=2 year=104"},
    {"names next to double-byte text", u"%B%#d日(%a)%p%#I時", u"{32}5日({27}){56}12時",
     "hour=0 mday=5 mon=2 wday=4"},
    {"date and time", u"%c|%%", u"3/5/04 1:05:09 {57}|%", "sec=9 min=5 hour=13 mday=5 mon=2 year=4"},
    {"long date and time format", u"%#x %X", u"{20}, {32} 5, 2004 11:59:59 {56}",
     "sec=59 min=59 hour=11 mday=5 mon=2 year=104 wday=4"},
};

// Every form and family reads the same fields from the same text: plain, Ex from state 0
// and 1, U and W, in a single-byte, a double-byte, a UTF-8 and two shift-state locales.
TEST_F(TimeParseTest, FormsAndFamiliesAgree) {
  struct Loc {
    const char* name;
    TCLocale* loc;
  } locales[] = {{"English", en}, {"Japanese", ja}, {"UTF-8", utf8}, {"IBM930", eb}, {"IBM939", e939}};
  for (const Loc& l : locales) {
    ItemU(l.loc, 79, u"%#I:%M:%S %p");
    ItemU(l.loc, 80, u"%#m/%#d/%y");
    ItemU(l.loc, 81, u"%A, %B %#d, %Y");
    const bool shift = l.loc->flags & TCLF_SHIFT;
    for (const FormCase& c : kFormCases) {
      const std::string where = std::string(l.name) + ": " + c.name;
      const std::u16string text = Expand(l.loc, c.text);
      const Outcome u = U(l.loc, text, c.format);
      EXPECT_EQ((Outcome{int(text.size()), 0, c.fields}), u) << where;
      EXPECT_EQ((Outcome{int(text.size()), 0, c.fields}), W(l.loc, Packed(l.loc, text), Packed(l.loc, c.format)))
          << where;
      const std::string bytes = Bytes(l.loc, text), format = Bytes(l.loc, c.format);
      if (!shift) {
        EXPECT_EQ((Outcome{int(bytes.size()), 0, c.fields}), Plain(l.loc, bytes, format)) << where;
        EXPECT_EQ((Outcome{int(bytes.size()), 0, c.fields}), Ex(l.loc, bytes, 1, format, 1)) << where;
        continue;
      }
      // The shift-in byte that closes the text stays unread when the format is done.
      auto consumed = [&](const std::string& b) { return int(b.size()) - (b.back() == char(TCCpSI(l.loc->codePage))); };
      EXPECT_EQ((Outcome{consumed(bytes), 0, c.fields}), Ex(l.loc, bytes, 0, format, 0)) << where;
      // From state 1: the text and the format begin double-byte.
      const std::string bytes1 = Bytes(l.loc, text, 1), format1 = Bytes(l.loc, c.format, 1);
      EXPECT_EQ((Outcome{consumed(bytes1), 0, c.fields}), Ex(l.loc, bytes1, 1, format1, 1)) << where;
      // In characters: shift bytes are none.
      const Outcome chars = Ex(l.loc, bytes, 0, format, 0, 0x4000);
      EXPECT_EQ((Outcome{int(text.size()), 0, c.fields}), chars) << where;
    }
  }
  // In the plain form %c takes any character between the date and the time; the U and W
  // forms only the blank (0x40 in an EBCDIC W text).
  EXPECT_EQ(0, Plain(en, "3/5/04_1:05:09 AM", "%c").error);
  EXPECT_EQ(37, U(en, u"3/5/04_1:05:09 AM", u"%c").error);
  EXPECT_EQ(37, W(en, Packed(en, u"3/5/04_1:05:09 AM"), Packed(en, u"%c")).error);
  EXPECT_EQ(0, W(e939, Packed(e939, Expand(e939, u"3/5/04 1:05:09 {56}")), Packed(e939, u"%c")).error);
  std::vector<uint32_t> ascii(u"3/5/04 1:05:09 AM", u"3/5/04 1:05:09 AM" + 17);
  EXPECT_EQ(37, W(e939, ascii, Packed(e939, u"%c")).error);
  // The plain form reads EBCDIC digits and directives; code page 930's %d there (EBCDIC
  // classes) is no directive, while the Ex form reads it.
  EXPECT_EQ((Outcome{14, 0, "min=5 hour=13 mday=5 mon=2 year=4"}),
            Plain(e939, Bytes(e939, u"05.03.04 13:05"), Bytes(e939, u"%d.%m.%y %H:%M")));
  // Code page 930's %d in the plain form (EBCDIC classes) is no directive; the Ex form reads it.
  EXPECT_EQ(51, Plain(eb, Bytes(eb, u"05"), Bytes(eb, u"%d")).error);
  EXPECT_EQ((Outcome{2, 0, "mday=5"}), Ex(eb, Bytes(eb, u"05"), 0, Bytes(eb, u"%d"), 0));
}

TEST_F(TimeParseTest, ShiftStatesOfTheExForm) {
  const char so = char(TCCpSO(eb->codePage)), si = char(TCCpSI(eb->codePage));
  const std::string year = Bytes(eb, u"年");  // SO, two bytes, SI
  ASSERT_EQ(4u, year.size());
  const std::string db = year.substr(1, 2);
  const std::string digits = Bytes(eb, u"2004");
  // A number in double-byte state, a double-byte literal against single-byte text.
  EXPECT_EQ(37, Ex(eb, digits, 1, Bytes(eb, u"%Y"), 0).error);
  EXPECT_EQ((Outcome{7, 0, "year=104"}), Ex(eb, digits + so + db, 0, Bytes(eb, u"%Y年"), 0));
  // A text that ends right after a shift byte, a double-byte literal cut by the text's end.
  EXPECT_EQ((Outcome{5, 0, "year=104"}), Ex(eb, digits + so, 0, Bytes(eb, u"%Y年"), 0));
  EXPECT_EQ((Outcome{5, 0, "year=104"}), Ex(eb, digits + so + db[0], 0, Bytes(eb, u"%Y年"), 0));
  EXPECT_EQ((Outcome{8, 0, "year=104"}), Ex(eb, digits + so + db + si, 0, Bytes(eb, u"%Y年%m"), 0));
  // The separator of %c after a date that ends double-byte: its shift-in byte, then one character.
  ItemU(eb, 80, u"%Y年");
  ItemU(eb, 79, u"%H時");
  const std::string text = digits + so + db + si + Bytes(eb, u" 13時");
  EXPECT_EQ((Outcome{int(text.size()) - 1, 0, "hour=13 year=104"}), Ex(eb, text, 0, Bytes(eb, u"%c"), 0));
}

}  // namespace
