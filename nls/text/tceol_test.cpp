// Line ends: one table of searches over the code-page, UCS-2 and packed forms, and writing.
#include <string>
#include <vector>

#include "nls/testing/nls_testing.h"

namespace {


using LineEnds = nlstest::CodePageLocales;

TEST_F(LineEnds, SearchInEveryForm) {
  struct Row {
    const char* name;
    std::string text;
    int length, flags;
    int next;  // offset of the next line, -1 for none
    uint32_t form, eolLength;
  } rows[] = {
      {"pair by default", "ab\r\ncd", -1, 0, 4, 0x200, 2},
      {"line feed alone", "ab\r\ncd", -1, 0x100, 4, 0x100, 1},
      {"lone CR skipped", "a\rb\r\nc", -1, 0x200, 5, 0x200, 2},
      {"LF is not the pair", "a\rb\nc", -1, 0x200, -1, 0x80000030, 0},
      {"CR last within the length", "ab\r\n", 3, 0x200, -1, 0x80000030, 0},
      {"none", "abc", -1, 0x300, -1, 0x80000030, 0},
      {"invalid flags", "a\nb", -1, 0x10, -1, 0x80000031, 0},
      {"all forms, other bits unchecked", "a\nb", -1, 0xF10, 2, 0x100, 1},
      {"characters", "ab\ncd", 3, 0x4100, 3, 0x100, 1},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // Starting values that a search must overwrite: length 9 must become the real length or 0.
    uint32_t form = 0, length = 9;
    char* p = TCGetEol(en, r.text.c_str(), r.length, &form, &length, r.flags);
    EXPECT_EQ(r.next < 0 ? nullptr : r.text.c_str() + r.next, p);
    EXPECT_EQ(r.form, form);
    EXPECT_EQ(r.eolLength, length);
    // Error 2 is expected only for rejected flags; a search that finds nothing still succeeds.
    EXPECT_EQ(r.form == 0x80000031 ? 2 : 0, TCGetError(en));
    // The same text, widened unit by unit, feeds the UCS-2 and packed searches. The vector needs
    // its own terminator for the -1 rows.
    std::u16string u(r.text.begin(), r.text.end());
    std::vector<uint32_t> w(r.text.begin(), r.text.end());
    w.push_back(0);
    if (r.flags & 0x4000) continue;  // characters are counted by the code-page forms only
    const int count = r.length;
    form = 0;
    char16_t* pu = TCGetEolU(en, u.c_str(), count, &form, &length, r.flags);
    EXPECT_EQ(r.next < 0 ? nullptr : u.c_str() + r.next, pu);
    EXPECT_EQ(r.form, form);
    form = 0;
    uint32_t* pw = TCGetEolW(en, w.data(), count, &form, &length, r.flags);
    EXPECT_EQ(r.next < 0 ? nullptr : w.data() + r.next, pw);
    EXPECT_EQ(r.form, form);
  }
  // A line-feed byte behind a lead byte belongs to its character.
  uint32_t form, length;
  const std::string cut = "\x83\n";
  // 0x83 is a lead byte in this locale, so the following LF is its trail byte and not a line end.
  EXPECT_EQ(nullptr, TCGetEol(ja, cut.c_str(), -1, &form, &length, 0x100));
  const std::u16string sep = u"a\u2029b";
  EXPECT_EQ(sep.c_str() + 2, TCGetEolU(en, sep.c_str(), -1, &form, &length, 0x800));
  EXPECT_EQ(0x800u, form);
  // The shift-state search ends in single-byte state.
  const uint8_t* h = TCCp(eb->codePage);
  // Shift-out, a double-byte character, shift-in, the code page's CR LF, then one more byte. The
  // next line starts at offset 6.
  const std::string e = std::string("\x0E\x45\x41\x0F") + char(h[tccp::CR]) + char(h[tccp::LF]) + "\xC1";
  // A value the call must overwrite with 0.
  TCState st = 7;
  EXPECT_EQ(e.c_str() + 6, TCGetEolEx(eb, e.c_str(), 0, -1, &form, &length, &st, 0));
  EXPECT_EQ(0, st);
  EXPECT_EQ(0x200u, form);
}

TEST_F(LineEnds, Writing) {
  const uint8_t* h = TCCp(en->codePage);
  char out[8];
  // Flags 0 write the platform pair.
  EXPECT_EQ(out + 2, TCPutEol(en, out, 0));
  EXPECT_EQ(std::string("\r\n"), std::string(out, 2));
  // 0x900 is PS and LF, written in code-page order with PS first.
  EXPECT_EQ(out + 2, TCPutEol(en, out, 0x900));
  EXPECT_EQ(h[tccp::PS], uint8_t(out[0]));
  EXPECT_EQ(h[tccp::LF], uint8_t(out[1]));
  // 0x2000 lies outside the accepted bits.
  EXPECT_EQ(nullptr, TCPutEol(en, out, 0x2000));
  EXPECT_EQ(2, TCGetError(en));
  char16_t u[8];
  // Unit order puts LF before PS.
  EXPECT_EQ(u + 2, TCPutEolU(en, u, 0x900));
  EXPECT_EQ(u'\n', u[0]);
  EXPECT_EQ(0x2029, u[1]);
  uint32_t w[8];
  EXPECT_EQ(w + 3, TCPutEolW(en, w, 0x1100));  // line feed, then the pair
  EXPECT_EQ(uint32_t('\n'), w[0]);
  EXPECT_EQ(uint32_t('\r'), w[1]);
  TCState st = 7;
  const uint8_t* eh = TCCp(eb->codePage);
  // State 1 adds a shift-in before the pair, 3 bytes in all.
  EXPECT_EQ(out + 3, TCPutEolEx(eb, out, 1, &st, 0));
  EXPECT_EQ(std::string({char(0x0F), char(eh[tccp::CR]), char(eh[tccp::LF])}), std::string(out, 3));
  EXPECT_EQ(0, st);
  st = 7;
  // Flags 0x10 are outside the accepted bits, so the call fails.
  EXPECT_EQ(nullptr, TCPutEolEx(eb, out, 1, &st, 0x10));
  EXPECT_EQ(0, st);  // set also for invalid flags
}

}  // namespace
