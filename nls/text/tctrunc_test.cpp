// Truncation at character boundaries in MS1252, MS932 and the EBCDIC double-byte code page.
#include <string>

#include "nls/testing/nls_testing.h"

namespace {


using Truncation = nlstest::CodePageLocales;

// kStrip makes the rows strip single-byte blanks. kFull includes kStrip's bits, and the rows show
// that it also strips full-width blanks.
constexpr int kStrip = 0x800000;
constexpr int kFull = int(0x80000041u) | kStrip;

// Each row runs one call on a copy of its text. It checks the return value, the kept string, the
// room that string takes, the bytes past the original terminator, and that the locale reports no
// error afterwards.
TEST_F(Truncation, CasesOverTheCodePages) {
  const std::string jk = "\x93\xFA", fwBlank = "\x81\x40";  // a kanji and the full-width blank
  const std::string so = "\x0E", si = "\x0F", ek = "\x45\x41", ef = "\x40\x40";
  struct Row {
    const char* name;
    TCLocale** loc;
    bool ex;
    int state;
    std::string text;
    // length counts the terminator; result is what the call returns, 0 when the text fits and
    // nothing is stripped.
    int length, options, result;
    std::string kept;
  } rows[] = {
      {"cut to 4", &en, false, 0, "abcdef", 4, 0, 4, "abc"},
      {"fits", &en, false, 0, "abcdef", 7, 0, 0, "abcdef"},
      {"length 0", &en, false, 0, "abcdef", 0, 0, 1, ""},
      {"blanks stripped", &en, false, 0, "ab  ", 10, kStrip, 3, "ab"},
      {"only blanks", &en, false, 0, "   ", 10, kStrip, 1, ""},
      {"inner blank kept", &ja, false, 0, "ab c", 10, kStrip, 5, "ab c"},
      {"multi-byte blanks", &ja, false, 0, "ab  ", 10, kStrip, 3, "ab"},
      {"multi-byte only blanks", &ja, false, 0, "   ", 10, kStrip, 1, ""},
      {"full-width blank kept", &ja, false, 0, "ab" + fwBlank, 10, kStrip, 5, "ab" + fwBlank},
      {"full-width blank stripped", &ja, false, 0, "ab" + fwBlank + " ", 10, kFull, 3, "ab"},
      {"character across the length", &ja, false, 0, "a" + jk + "b", 3, 0, 2, "a"},
      {"characters", &ja, false, 0, jk + jk + jk + jk + jk, 3, 0x4000, 3, jk + jk},
      {"shift-in added", &eb, true, 0, "a" + so + ek + ek + si, 6, 0, 6, "a" + so + ek + si},
      {"shift-out dropped", &eb, true, 0, "a" + so + ek + si, 3, 0, 2, "a"},
      {"no room for shift-in", &eb, true, 0, "a" + so + ek + ek + si, 5, 0, 2, "a"},
      {"from double-byte state", &eb, true, 1, ek + ek + si, 4, 0, 4, ek + si},
      {"length 1 in double-byte state", &eb, true, 1, ek + si, 1, 0, 1, ""},
      {"length 2 in double-byte state", &eb, true, 1, ek + si, 2, 0, 2, si},
      {"EBCDIC blanks", &eb, true, 0, "\xC1\x40\x40", 10, kStrip, 2, "\xC1"},
      {"EBCDIC full-width blanks", &eb, true, 0, "\xC1" + so + ef + si, 10, kFull, 2, "\xC1"},
      {"EBCDIC full-width blank kept", &eb, true, 0, "\xC1" + so + ef + si, 10, kStrip, 6, "\xC1" + so + ef + si},
      {"EBCDIC characters", &eb, true, 0, "a" + so + ek + ek + si, 3, 0x4000, 3, "a" + so + ek + si},
      {"not shift-sensitive", &ja, true, 1, "abcdef", 4, 0, 4, "abc"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    std::string buf = r.text;
    // The eight spare bytes hold the original terminator and seven guard bytes after it.
    buf.resize(buf.size() + 8, '\0');
    // A length of 0 or less still leaves room for the one terminator the functions write.
    const size_t room = r.length > 0 ? size_t(r.length) : 1;
    // The guard bytes start just after the original terminator, so any write beyond the string,
    // even a shift-in, shows up in the check at the end of the loop.
    buf.replace(r.text.size() + 1, 7, std::string(7, '#'));  // bytes past the string must stay
    int got = r.ex ? TCTruncateStringEx(*r.loc, buf.data(), r.state, r.length, r.options)
                   : TCTruncateString(*r.loc, buf.data(), r.length, r.options);
    EXPECT_EQ(r.result, got);
    EXPECT_EQ(r.kept, std::string(buf.c_str()));
    // Rows with 0x4000 give the length in characters, as the "characters" rows show, so the byte
    // bound does not apply to them.
    if (!(r.options & 0x4000)) {
      // The kept string and its terminator must stay within the room the length allows.
      EXPECT_LE(std::string(buf.c_str()).size() + 1, std::max(room, r.kept.size() + 1));
    }
    EXPECT_EQ(std::string(7, '#'), buf.substr(r.text.size() + 1, 7));
    // Both functions clear lastError before returning, so a successful call leaves the error at 0.
    EXPECT_EQ(0, TCGetError(*r.loc));
  }
}

// However short the length, a shift-state string stays within it and ends in single-byte state.
TEST_F(Truncation, ShortLengthsInDoubleByteState) {
  // A shift-out, three two-byte characters and a shift-in, so every cut point inside a double-byte
  // run gets tested.
  const std::string text = "\x0E\x45\x41\x45\x42\x45\x43\x0F";
  for (int length = 1; length <= int(text.size()); ++length)
    for (int state = 0; state < 2; ++state) {
      std::string buf = text + '\0';
      // For state 1 the leading shift-out is removed, so the text already starts in double-byte
      // state.
      std::string start = state ? buf.substr(1) : buf;
      int got = TCTruncateStringEx(eb, start.data(), state, length, 0);
      const std::string kept = start.c_str();
      ASSERT_LE(int(kept.size()) + 1, std::max(length, 1)) << length << " " << state;
      // A nonzero return must equal the kept bytes plus the terminator.
      ASSERT_EQ(got == 0 ? 0 : int(kept.size()) + 1, got);
      int mode = state;
      // Replays the shift bytes from the start state to find the mode at the end of the kept text.
      for (char c : kept) mode = c == '\x0E' ? 1 : c == '\x0F' ? 0 : mode;
      if (!kept.empty()) {  // empty is the least that fits
        ASSERT_EQ(0, mode) << length << " " << state;
      }
    }
}

}  // namespace
