// The text, time, path and file routines as tables of their edge cases.
#include <gtest/gtest.h>

#include <cstring>
#include <ctime>

#include "diagnostics/collector/internal/coll_test_fixture.h"

namespace {

class CollText : public CollTest {};

TEST_F(CollText, PrintRecordShrinksRunsAndBarsLines) {
  // Each row: data, the exact stdout and the count returned. In "marks" the second NUL and the
  // second blank print nothing and the newline prints "\", six characters in all.
  struct {
    const char* name;
    std::string data;
    std::string out;
    int count;
  } rows[] = {
      {"marks", std::string("ab\0\0c\n  ", 8), "ab~c\\ |\n", 6},
      {"other bytes", std::string("\x01\x02z\x7f", 4), ".z.|\n", 3},
      {"two lines", std::string(80, 'q'), std::string(78, 'q') + "|\nqq|\n", 80},
      {"empty", "", "", 0},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    ::testing::internal::CaptureStdout();
    int n = coll_print_record(r.data.data(), int(r.data.size()));
    std::fflush(stdout);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), r.out);
    EXPECT_EQ(n, r.count);
  }
  // Null data prints nothing and returns 0.
  EXPECT_EQ(coll_print_record(nullptr, 5), 0);
}

TEST_F(CollText, PrintableRenderings) {
  // Mode 'c' or 'C' shrinks runs and may fall back to hex; 'x' marks every byte.
  struct {
    const char* name;
    std::string data;
    char mode;
    std::string out;
  } rows[] = {
      {"text kept", "name = 'x'\t(1)", 'c', "name = 'x' (1)"},
      {"runs shrink in mode c", std::string("ab\0\0\0  cd", 9), 'C', "ab.cd"},
      {"every byte marked otherwise", std::string("ab\0\0  cd", 8), 'x', "ab..  cd"},
      {"binary becomes hex", std::string("\x01\x02\x03\x04\x05\x06\x07\x08\x09", 9), 'c', "01020304 05060708 09"},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    char out[kCollPrintableMax];
    EXPECT_STREQ(coll_printable(out, r.data.data(), int(r.data.size()), r.mode), r.out.c_str());
  }
  // Forty bytes with no marks fall back to hex of only the first 32.
  std::string binary(40, '\x01');
  char out[kCollPrintableMax];
  EXPECT_STREQ(coll_printable(out, binary.data(), 40, 'c'),
               "01010101 01010101 01010101 01010101 01010101 01010101 01010101 01010101");
  std::string zeros(1000, '\0');
  // 1000 NULs in mode 'x' each give '.', so only the 255-character limit ends the rendering.
  EXPECT_EQ(std::strlen(coll_printable(out, zeros.data(), 1000, 'x')), kCollPrintableMax - 1);
  EXPECT_EQ(coll_printable(out, nullptr, 3, 'c'), nullptr);
}

TEST_F(CollText, HexDumpRows) {
  std::filesystem::create_directories(m_root.Drive('C') / "d");
  Set("COLL_NUMOUTBAK", "0");
  // The dump goes to a message file so its rows can be read back.
  coll_open_outfile("C:\\d\\dump.out");
  std::string data = "0123456789abcdef\x01Z";
  // 18 bytes make two rows, the second at offset 010 hex holding the last two bytes.
  coll_hex_dump(nullptr, data.data(), int(data.size()));
  // A zero length writes no row, so the file holds just two lines.
  coll_hex_dump("abc0001", data.data(), 0);
  // The lines show the default id upper-cased with T after it, each ending in CR LF.
  EXPECT_EQ(FileText("C:\\d\\dump.out"),
            "UPX0100T 000: 30313233 34353637 38396162 63646566 *0123456789abcdef*\r\n"
            "UPX0100T 010: 015A                                *.Z*\r\n");
}

TEST_F(CollText, KeywordLookup) {
  const char* table[] = {"osv", "cpu", "pct", "pss", nullptr};
  const char* sorted[] = {"aaa", "ccc", "eee", ""};
  std::string longWord = std::string(59, 'k') + "EXTRA-IGNORED";
  std::string key59(59, 'k');
  const char* keyTable[] = {key59.c_str(), nullptr};
  // The word is lowered and matches "pct", the third entry.
  EXPECT_EQ(coll_lookup_keyword("PCT", table, 0, 0), 3);
  EXPECT_EQ(coll_lookup_keyword("PCT", table, 0, kCollKeywordExactCase), 0);
  // A size of 3 hides the fourth entry.
  EXPECT_EQ(coll_lookup_keyword("pss", table, 3, 0), 0);
  // The empty entry ends the sorted table.
  EXPECT_EQ(coll_lookup_keyword("ccc", sorted, 0, kCollKeywordSorted), 2);
  EXPECT_EQ(coll_lookup_keyword("bbb", sorted, 0, kCollKeywordSorted), 0);
  // Only the first 59 characters of the word are compared.
  EXPECT_EQ(coll_lookup_keyword(longWord.c_str(), keyTable, 0, 0), 1);
}

TEST_F(CollText, OptionMatch) {
  // Rows of argument, name, compare length, minimum length and result. "-x" against a 32-character
  // name gets 300, and "-f" with minimum 3 gets 301.
  struct {
    const char* arg;
    const char* name;
    int n, min, result;
  } rows[] = {{"-fi", "-filein", 0, 3, 0},   {"-FILE", "-filein", 0, 3, 0}, {"-filein", "-filein", 0, 3, 0},
              {"-f", "-filein", 0, 3, 301},  {"-f", "-filein", 0, 2, 0},    {"-f", "-filein", 0, -1, 0},
              {"-fx", "-filein", 0, 3, 1},   {"-dbtype", "-db", 3, 0, 0},   {"-da", "-db", 3, 0, -1},
              {"-x", "-abcdefghijklmnopqrstuvwxyz01234", 0, 0, 300}};
  for (const auto& r : rows) {
    SCOPED_TRACE(std::string(r.arg) + " " + r.name);
    int got = coll_option_match(r.arg, r.name, r.n, r.min);
    // A 0 or 300-plus result must match exactly; any other result is checked by sign only.
    if (r.result == 0 || r.result >= 300) EXPECT_EQ(got, r.result);
    else EXPECT_EQ(got > 0, r.result > 0) << got;
  }
}

TEST_F(CollText, StripCaseAndSubstrings) {
  // Mode NUL strips trailing blanks, lowercase 'b' counts as 'B', an unknown 'Q' leaves the text,
  // and all blanks strip to an empty string.
  struct {
    const char* text;
    char mode;
    const char* set;
    const char* out;
  } rows[] = {{"  ab  ", 'B', nullptr, "ab"}, {"  ab  ", 'L', "", "ab  "}, {"  ab  ", '\0', nullptr, "  ab"},
              {"xxabyy", 'b', "xy", "ab"},   {"  ab", 'Q', nullptr, "  ab"}, {"    ", 'B', nullptr, ""}};
  for (const auto& r : rows) {
    char buf[32];
    std::strcpy(buf, r.text);
    EXPECT_STREQ(coll_strip(buf, r.mode, r.set), r.out) << r.text << " " << r.mode;
  }
  EXPECT_EQ(coll_strip(nullptr, 'B', nullptr), nullptr);
  char word[] = "MiXed";
  EXPECT_STREQ(coll_str_upper(word), "MIXED");
  EXPECT_STREQ(coll_str_lower(word), "mixed");
  EXPECT_EQ(coll_str_upper(nullptr), nullptr);

  struct {
    const char* text;
    int start, most;
    const char* out;
  } subs[] = {{"abcdef", 2, 3, "cde"}, {"abcdef", 4, 10, "ef"}, {"abc", 3, 1, nullptr},
              {"abc", -1, 2, nullptr}, {"abc", 0, 0, ""}};
  // Start 3 in "abc" is the end and gives null; a zero count at start 0 gives an empty owned
  // string.
  for (const auto& s : subs) {
    char* got = coll_substr(s.text, s.start, s.most);
    if (s.out) EXPECT_STREQ(got, s.out);
    else EXPECT_EQ(got, nullptr);
    coll_free(got, __FILE__, __LINE__, "got");
  }
}

TEST_F(CollText, SplitPath) {
  // The quoted, blank-padded path is stripped before splitting; "\top" and ".profile" show the
  // leading separator and leading dot cases.
  struct {
    const char* path;
    const char *dir, *dirSep, *base, *ext, *file;
  } rows[] = {{"C:\\dir\\name.ext", "C:\\dir", "C:\\dir\\", "name", "ext", "name.ext"},
              {"bare", "", "", "bare", "", "bare"},
              {" 'src/sub/mod.tar.gz' ", "src/sub", "src/sub/", "mod.tar", "gz", "mod.tar.gz"},
              {"\\top", "", "", "\\top", "", "\\top"},
              {".profile", "", "", "", "profile", ".profile"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.path);
    char dir[kCollPathMax], sep[kCollPathMax], base[kCollPathMax], ext[kCollPathMax], file[kCollPathMax];
    // With every buffer given, the folder buffer comes back.
    EXPECT_EQ(coll_split_path(r.path, dir, sep, base, ext, file), dir);
    EXPECT_STREQ(dir, r.dir);
    EXPECT_STREQ(sep, r.dirSep);
    EXPECT_STREQ(base, r.base);
    EXPECT_STREQ(ext, r.ext);
    EXPECT_STREQ(file, r.file);
  }
  char ext[kCollPathMax];
  // With only ext given, ext is returned; with no buffer at all, null.
  EXPECT_EQ(coll_split_path("a/b.c", nullptr, nullptr, nullptr, ext, nullptr), ext);
  EXPECT_EQ(coll_split_path("", nullptr, nullptr, nullptr, ext, nullptr), nullptr);
  EXPECT_EQ(coll_split_path("a/b.c", nullptr, nullptr, nullptr, nullptr, nullptr), nullptr);
}

TEST_F(CollText, TimestampsAndLocalTime) {
  std::tm t{};
  // 29 February 2004, 07:08:09: tm_year counts from 1900 and tm_mon from 0.
  t.tm_year = 104;
  t.tm_mon = 1;
  t.tm_mday = 29;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  // Pins the clock at that instant as timegm reads it; the expectations hold only where local time
  // equals UTC then.
  platform::FakeClock leap(0, timegm(&t));
  platform::ScopedClock use(leap);
  char buf[kCollTimestampMax];
  EXPECT_STREQ(coll_timestamp(buf, 1), "2004/02/29 07:08:09");
  EXPECT_STREQ(coll_timestamp(buf, 2), "Sun Feb 29 07:08:09 2004");
  // Form 3 writes the year as years since 1900, "104", followed by month to second; form 4 adds
  // three zeros.
  EXPECT_STREQ(coll_timestamp(buf, 3), "104022907080" "9");
  EXPECT_STREQ(coll_timestamp(buf, 4), "104022907080" "9000");
  // Form 0 falls to the 14-digit default, written into the library's buffer since none is given.
  EXPECT_STREQ(coll_timestamp(nullptr, 0), "20040229070809");
  std::time_t zero = 0;
  // A zero time is replaced by the clock's time, which is also written back into the variable.
  EXPECT_EQ(coll_localtime(&zero)->tm_year, 104);
  EXPECT_EQ(zero, timegm(&t));
}

TEST_F(CollText, ReadFile) {
  vxtest::WriteFile(m_root.Drive('C') / "f.txt", "one\r\ntwo\r\n");
  vxtest::WriteFile(m_root.Drive('C') / "empty.txt", "");
  // A non-null start value shows that the call overwrites buf.
  char* buf = reinterpret_cast<char*>(1);
  long size = 0;
  char* text = coll_read_file("C:\\f.txt", &buf, &size);
  // CR LF pairs come back as LF, while size reports the file's 10 bytes.
  EXPECT_STREQ(text, "one\ntwo\n");
  EXPECT_EQ(buf, text);
  EXPECT_EQ(size, 10);
  coll_free(text, __FILE__, __LINE__, "text");
  // An empty file gives null and sets buf to null.
  EXPECT_EQ(coll_read_file("C:\\empty.txt", &buf, nullptr), nullptr);
  EXPECT_EQ(buf, nullptr);
  // A missing file and a folder both give null.
  EXPECT_EQ(coll_read_file("C:\\missing.txt", nullptr, nullptr), nullptr);
  EXPECT_EQ(coll_read_file("C:\\", nullptr, nullptr), nullptr);
}

}  // namespace
