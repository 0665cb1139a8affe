// Text streams over a memory routine whose results are scripted call by call.
#include <deque>
#include <string>
#include <vector>

#include "nls/testing/nls_testing.h"

namespace {

constexpr uint8_t SO = 0x0E, SI = 0x0F;

// A memory peer. Each scripted entry is used for one call: above 0 at most that many bytes,
// otherwise the entry itself is the result. Without a script: as much as asked, -1 at the end.
struct Memory {
  std::string data;  // read: what is left to deliver; write: what was taken
  std::deque<int> script;
  int calls = 0;
  static int32_t Io(uintptr_t handle, void* buffer, int32_t count, bool write) {
    auto* m = reinterpret_cast<Memory*>(handle);
    ++m->calls;
    int limit = count;
    if (!m->script.empty()) {
      int s = m->script.front();
      m->script.pop_front();
      if (s <= 0) return s;
      if (s < limit) limit = s;
      if (write && s > count) {  // a routine that claims more than it was offered
        m->data.append(static_cast<char*>(buffer), size_t(count));
        return s;
      }
    }
    if (write) {
      m->data.append(static_cast<char*>(buffer), size_t(limit));
      return limit;
    }
    if (m->data.empty()) return -1;
    int n = std::min<int>(limit, int(m->data.size()));
    std::memcpy(buffer, m->data.data(), size_t(n));
    m->data.erase(0, size_t(n));
    return n;
  }
  static int32_t Read(uintptr_t h, void* b, int32_t n) { return Io(h, b, n, false); }
  static int32_t Write(uintptr_t h, void* b, int32_t n) { return Io(h, b, n, true); }
};

class Streams : public nlstest::CodePageLocales {
 protected:
  void TearDown() override {
    for (TCStream* s : open) TCCloseStream(s, en);
    CodePageLocales::TearDown();
  }
  TCStream* Reader(Memory& m, TCLocale* loc) {
    TCStream* s = TCOpenStream(loc, Memory::Read, reinterpret_cast<uintptr_t>(&m), TC_STREAM_READ);
    open.push_back(s);
    return s;
  }
  TCStream* Writer(Memory& m, TCLocale* loc) {
    return TCOpenStream(loc, Memory::Write, reinterpret_cast<uintptr_t>(&m), TC_STREAM_WRITE);
  }
  std::vector<TCStream*> open;
};

TEST_F(Streams, OpenFlushAndClose) {
  Memory m;
  EXPECT_EQ(nullptr, TCOpenStream(en, Memory::Read, 0, 0x80000052));
  EXPECT_EQ(2, TCGetError(en));
  TCStream* w = Writer(m, eb);
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(1, TCWriteCharW(w, eb, 0x4541, 0));
  EXPECT_EQ(1, TCCloseStream(w, eb));  // ends in double-byte mode: a shift-in goes out
  EXPECT_EQ(std::string("\x0E\x45\x41\x0F"), m.data);
  // A failed flush loses the held bytes and says so.
  Memory f;
  f.script = {-1, -1};
  w = Writer(f, ja);
  EXPECT_EQ(0, TCWriteChar(w, ja, "\x93\xFA"));
  EXPECT_EQ(65, TCGetError(ja));
  EXPECT_EQ(0, TCFlushStream(w, ja));
  EXPECT_EQ(62, TCGetError(ja));
  EXPECT_EQ(0, w->heldCount);
  EXPECT_EQ(1, TCCloseStream(w, ja));
  // Flushing a read stream discards what was pushed back.
  Memory r;
  r.data = "b";
  TCStream* s = Reader(r, en);
  EXPECT_EQ(1, TCUngetChar(s, en, "a"));
  EXPECT_EQ(1, TCFlushStream(s, en));
  EXPECT_EQ(uint32_t('b'), TCReadCharW(s, en));
}

TEST_F(Streams, ReadingCharactersWithScriptedResults) {
  Memory m;
  m.data = "\x93\xFA" "a\x96\x7B";
  m.script = {1, 1, 1, 1, 1};  // one byte per call
  TCStream* s = Reader(m, ja);
  EXPECT_EQ(0x93FAu, TCReadCharW(s, ja));
  EXPECT_EQ(uint32_t('a'), TCReadCharW(s, ja));
  m.script = {1, -1};  // the input ends inside a character
  m.data = "\x96";
  EXPECT_EQ(0xFFFFFFFFu, TCReadCharW(s, ja));
  EXPECT_EQ(61, TCGetError(ja));
  EXPECT_EQ(1, s->heldCount);
  m.data = "\x7B";
  EXPECT_EQ(0x967Bu, TCReadCharW(s, ja));  // more input completes it
  m.script = {1, -2};                     // "not now" inside a character
  m.data = "\x93\xFA";
  EXPECT_EQ(0xFFFFFFFFu, TCReadCharW(s, ja));
  EXPECT_EQ(63, TCGetError(ja));
  EXPECT_EQ(0x93FAu, TCReadCharW(s, ja));
  m.script = {0};  // nothing for a first byte
  EXPECT_EQ(0xFFFFFFFFu, TCReadCharW(s, ja));
  EXPECT_EQ(64, TCGetError(ja));
  EXPECT_EQ(0xFFFFFFFFu, TCReadCharW(s, ja));  // the end
  EXPECT_EQ(0, TCGetError(ja));

  // Shift states: the mode follows the shift bytes read; the end after a shift-in is clean.
  Memory e;
  e.data = "\x0E\x45\x41\x0F\xC1\x0F";
  TCStream* es = Reader(e, eb);
  EXPECT_EQ(0x4541u, TCReadCharW(es, eb));
  EXPECT_EQ(0xC1u, TCReadCharW(es, eb));
  EXPECT_EQ(0xFFFFFFFFu, TCReadCharW(es, eb));
  EXPECT_EQ(0, TCGetError(eb));
  e.data = "\x0E";
  EXPECT_EQ(0xFFFFFFFFu, TCReadCharW(es, eb));
  EXPECT_EQ(61, TCGetError(eb));

  // UCS-2 units in the machine's order.
  Memory u;
  const char16_t units[] = {u'A', 0x2029};
  u.data.assign(reinterpret_cast<const char*>(units), 4);
  u.script = {1};
  TCStream* us = Reader(u, en);
  EXPECT_EQ(0xFFFF, TCReadCharU(us, en));
  EXPECT_EQ(63, TCGetError(en));
  EXPECT_EQ(u'A', TCReadCharU(us, en));
  EXPECT_EQ(0x2029, TCReadCharU(us, en));
  EXPECT_EQ(0xFFFF, TCReadCharU(us, en));
  EXPECT_EQ(0, TCGetError(en));
}

TEST_F(Streams, ReadingLines) {
  struct Row {
    const char* name;
    std::string input;
    int size, flags, result;
    std::string stored;
  } rows[] = {
      {"pair kept", "ab\r\ncd", 16, 0x208, 5, std::string("ab\r\n\0", 5)},
      {"pair left out", "ab\r\ncd", 16, 0x8208, 3, std::string("ab\0", 3)},
      {"line feed alone", "ab\r\ncd", 16, 0x108, 5, std::string("ab\r\n\0", 5)},
      {"CR without LF", "a\rb\ncd", 16, 0x208, 7, std::string("a\rb\ncd\0", 7)},
      {"full buffer", "abc", 3, 8, 3, std::string("ab\0", 3)},
      {"characters", "\x93\xFA" "ab", 3, 0x4008, 3, std::string("\x93\xFA" "a\0", 4)},
      {"no room for a character", "a\x93\xFA", 3, 8, 2, std::string("a\0", 2)},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    Memory m;
    m.data = r.input;
    TCStream* s = Reader(m, ja);
    char buf[32];
    ASSERT_EQ(r.result, TCReadString(s, ja, buf, r.size, r.flags));
    EXPECT_EQ(r.stored, std::string(buf, r.stored.size()));
  }
  Memory m;
  m.data = "ab\r\ncd";
  TCStream* s = Reader(m, ja);
  char buf[16];
  EXPECT_EQ(3, TCReadString(s, ja, buf, 16, 0x8208));
  EXPECT_EQ(3, TCReadString(s, ja, buf, 16, 0x8208));  // the next read starts at "c"
  EXPECT_STREQ("cd", buf);
  EXPECT_EQ(-1, TCReadString(s, ja, buf, 16, 0x8208));
  EXPECT_EQ(0, TCGetError(ja));
  EXPECT_EQ(-2, TCReadString(s, ja, buf, 16, 0x10));
  EXPECT_EQ(2, TCGetError(ja));
  // The character that did not fit comes first next time.
  Memory p;
  p.data = "a\x93\xFA";
  s = Reader(p, ja);
  EXPECT_EQ(2, TCReadString(s, ja, buf, 3, 8));
  EXPECT_EQ(0x93FAu, TCReadCharW(s, ja));
  // A read error after some characters: the count so far, no terminator.
  Memory q;
  q.data = "ab";
  q.script = {1, 1, -2};
  s = Reader(q, ja);
  EXPECT_EQ(2, TCReadString(s, ja, buf, 16, 8));
  EXPECT_EQ(64, TCGetError(ja));  // nothing came for a character's first byte
  Memory w;
  TCStream* ws = Writer(w, ja);
  EXPECT_EQ(-2, TCReadString(ws, ja, buf, 16, 0));
  EXPECT_EQ(60, TCGetError(ja));
  EXPECT_EQ(1, TCCloseStream(ws, ja));
  // Shift-state buffers: shift bytes stored where the width changes, closed before the NUL.
  Memory e;
  e.data = "\xC1\x0E\x45\x41\x0F";
  s = Reader(e, eb);
  EXPECT_EQ(6, TCReadStringEx(s, eb, buf, 0, 16, 8));
  EXPECT_EQ(std::string("\xC1\x0E\x45\x41\x0F\0", 6), std::string(buf, 6));
  e.data = "\x0E\x45\x41\x45\x42";
  EXPECT_EQ(5, TCReadStringEx(s, eb, buf, 0, 5, 8));  // no room for the second: pushed back
  EXPECT_EQ(std::string("\x0E\x45\x41\x0F\0", 5), std::string(buf, 5));
  EXPECT_EQ(0x4542u, TCReadCharW(s, eb));
  // UCS-2 and packed lines.
  Memory u;
  const char16_t units[] = {u'a', 0x2029, u'b'};
  u.data.assign(reinterpret_cast<const char*>(units), 6);
  s = Reader(u, en);
  char16_t ub[8];
  EXPECT_EQ(3, TCReadStringU(s, en, ub, 8, 0x808));
  EXPECT_EQ(0x2029, ub[1]);
  EXPECT_EQ(2, TCReadStringU(s, en, ub, 8, 0x8808));
  Memory v;
  v.data = "\x93\xFA\nx";
  s = Reader(v, ja);
  uint32_t wb[8];
  EXPECT_EQ(2, TCReadStringW(s, ja, wb, 8, 0x8108));
  EXPECT_EQ(0x93FAu, wb[0]);
  EXPECT_EQ(0u, wb[1]);
}

TEST_F(Streams, WritingKeepsWhatTheRoutineDidNotTake) {
  Memory m;
  TCStream* w = Writer(m, ja);
  m.script = {-1};
  EXPECT_EQ(0, TCWriteChar(w, ja, "\x93\xFA"));
  EXPECT_EQ(65, TCGetError(ja));
  EXPECT_EQ(2, w->heldCount);
  EXPECT_EQ(1, TCWriteChar(w, ja, "a"));  // recovered: the held bytes go first
  EXPECT_EQ(std::string("\x93\xFA" "a"), m.data);
  // One that keeps taking nothing does not hang the write.
  m.data.clear();
  m.script.assign(200, 0);
  EXPECT_EQ(0, TCWriteChar(w, ja, "b"));
  EXPECT_EQ(65, TCGetError(ja));
  m.script.clear();
  // One that claims more than it was offered counts as having taken all.
  m.script = {9};
  EXPECT_EQ(1, TCWriteChar(w, ja, "\x96\x7B"));
  EXPECT_EQ(std::string("b\x96\x7B"), m.data);
  // The held buffer fills to 80 bytes and refuses more.
  m.script.assign(100, -1);
  for (int i = 0; i < 40; ++i) ASSERT_EQ(0, TCWriteChar(w, ja, "\x93\xFA")) << i;
  EXPECT_EQ(80, w->heldCount);
  EXPECT_EQ(0, TCWriteChar(w, ja, "a"));
  EXPECT_EQ(40, TCGetError(ja));
  EXPECT_EQ(80, w->heldCount);
  m.script.clear();
  m.data.clear();
  EXPECT_EQ(1, TCFlushStream(w, ja));
  EXPECT_EQ(80u, m.data.size());
  EXPECT_EQ(0, TCUngetChar(w, ja, "a"));
  EXPECT_EQ(60, TCGetError(ja));
  EXPECT_EQ(1, TCCloseStream(w, ja));

  // Shift bytes on the EBCDIC page: shift-out before double-byte, shift-in before single-byte.
  Memory e;
  w = Writer(e, eb);
  EXPECT_EQ(1, TCWriteCharEx(w, eb, "\x45\x41", 1, 0));
  EXPECT_EQ(1, TCWriteCharEx(w, eb, "\xC1", 0, 0));
  EXPECT_EQ(std::string("\x0E\x45\x41\x0F\xC1"), e.data);
  e.script = {-1};
  EXPECT_EQ(0, TCWriteCharEx(w, eb, "\x45\x42", 1, 0));  // the shift-out is kept with it
  EXPECT_EQ(3, w->heldCount);
  EXPECT_EQ(1, TCWriteCharW(w, eb, 0xC2, 0));
  EXPECT_EQ(std::string("\x0E\x45\x41\x0F\xC1\x0E\x45\x42\x0F\xC2"), e.data);
  EXPECT_EQ(1, TCCloseStream(w, eb));
  Memory u;
  w = Writer(u, en);
  EXPECT_EQ(1, TCWriteCharU(w, en, 0x2029));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(u"\u2029"), 2), u.data);
  EXPECT_EQ(1, TCCloseStream(w, en));
}

TEST_F(Streams, PushingBack) {
  Memory m;
  TCStream* s = Reader(m, en);
  for (int i = 0; i < 80; ++i) {
    const char c = char('A' + i % 26);
    ASSERT_EQ(1, TCUngetChar(s, en, &c)) << i;
  }
  EXPECT_EQ(0, TCUngetChar(s, en, "x"));
  EXPECT_EQ(40, TCGetError(en));
  EXPECT_EQ(80, s->heldCount);
  EXPECT_EQ(uint32_t('A' + 79 % 26), TCReadCharW(s, en));  // the last pushed back comes first
  EXPECT_EQ(0, TCWriteChar(s, en, "a"));
  EXPECT_EQ(60, TCGetError(en));
  // EBCDIC: a double-byte character in front of single-byte bytes gets a shift-in after it.
  Memory e;
  e.data = "";
  s = Reader(e, eb);
  EXPECT_EQ(1, TCUngetCharEx(s, eb, "\xC1", 0, 0));
  EXPECT_EQ(1, TCUngetCharEx(s, eb, "\x0E\x45\x41", 0, 0));  // the shift-out makes it double-byte
  EXPECT_EQ(std::string("\x45\x41\x0F\xC1"), std::string(reinterpret_cast<char*>(s->held), s->heldCount));
  EXPECT_EQ(1, s->heldState);
  EXPECT_EQ(1, TCUngetCharW(s, eb, 0xC2));
  EXPECT_EQ(std::string("\xC2\x0E\x45\x41\x0F\xC1"), std::string(reinterpret_cast<char*>(s->held), s->heldCount));
  EXPECT_EQ(0xC2u, TCReadCharW(s, eb));
  EXPECT_EQ(0x4541u, TCReadCharW(s, eb));
  EXPECT_EQ(0xC1u, TCReadCharW(s, eb));
  EXPECT_EQ(1, TCUngetCharU(s, eb, 0x4E00));
  EXPECT_EQ(2, s->heldCount);
}

// Text written character by character reads back line by line as the same bytes.
TEST_F(Streams, WrittenTextReadsBackLineByLine) {
  struct Case {
    TCLocale* loc;
    std::string line;
  } cases[] = {{ja, "a\x93\xFA\x96\x7B" "b\x83\x41\r\n"}, {eb, "\xC1\x0E\x45\x41\x45\x42\x0F\xC2\x0D\x25"}};
  for (const Case& c : cases) {
    Memory m;
    TCStream* w = Writer(m, c.loc);
    uint32_t values[32];
    int n = TCMbToWideEx(c.loc, values, 32, c.line.c_str(), 0, int(c.line.size()), 0);
    ASSERT_GT(n, 5);
    for (int round = 0; round < 3; ++round)
      for (int i = 0; i < n; ++i) ASSERT_EQ(1, TCWriteCharW(w, c.loc, values[i], 0));
    EXPECT_EQ(1, TCCloseStream(w, c.loc));
    EXPECT_EQ(c.line + c.line + c.line, m.data);
    m.script.assign(40, 1);  // and read back one byte per call
    TCStream* r = Reader(m, c.loc);
    char buf[64];
    for (int round = 0; round < 3; ++round) {
      int got = TCReadStringEx(r, c.loc, buf, 0, 64, 0x200);
      ASSERT_EQ(int(c.line.size()), got);
      EXPECT_EQ(c.line, std::string(buf, size_t(got)));
    }
  }
}

}  // namespace
