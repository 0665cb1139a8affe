/*
 * Tests line dating, call-line reading and ConvertTraceLog from end to end. LogLineTest checks
 * single lines against tables under a fixed time zone. LogConversionTest writes raw logs under a
 * test root, converts them into the temporary folder and compares the copy and index with
 * CopyLineByLine, a plain reference that dates one line at a time. GeneratedLog makes large random
 * logs that stress block edges, repeated and backward seconds and odd field delimiters, and
 * FaultEnv injects crashes and sync failures to show that the old copy and the index survive.
 */
#include "diagnostics/logscope/log_conversion.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <time.h>

#include <filesystem>
#include <random>

#include "diagnostics/logscope/copy_converter.h"
#include "diagnostics/logscope/log_line.h"
#include "platform/fault_env.h"
#include "platform/file.h"
#include "platform/path.h"
#include "tests/support/files.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

// 0x6553F100 is 1700000000: Tuesday, November 14, 2023, 22:13:20 UTC.
constexpr const char* kUtcStamp = "Tuesday, November 14, 2023, 22:13:20";

// Sets TZ for the guard's lifetime and calls tzset so the C library's local-time conversion
// rereads the zone; ScopedEnv puts the variable back.
class ZoneGuard {
 public:
  explicit ZoneGuard(const char* tz) : m_env("TZ", tz) { tzset(); }
  ~ZoneGuard() { tzset(); }

 private:
  vxtest::ScopedEnv m_env;
};

// Each row gives a raw line, its dated form and its two keys; a null dated form means Convert must
// refuse the line and leave its output unwritten.
TEST(LogLineTest, RawLinesAndWhatEachBecomes) {
  ZoneGuard zone("UTC0");
  struct Row {
    const char* name;
    const char* raw;
    const char* dated;  // null: copied unchanged
    const char* routine;
    const char* title;
  } rows[] = {
      {"the example", "(6553F100.0001-1:mod.c,72,\"DoWork\") Entry",
       "(Tuesday, November 14, 2023, 22:13:20-{1}mod.c,72,\"DoWork\") Entry", "mod.c", "DoWork"},
      {"a trace record", "(6553F100.042-00001F2A:ywpxhist,57,\"VXHistoryFile::open\") Exit rc=3",
       "(Tuesday, November 14, 2023, 22:13:20-{00001F2A}ywpxhist,57,\"VXHistoryFile::open\") Exit rc=3", "ywpxhist",
       "VXHistoryFile::open"},
      {"lower-case hex", "(6553f101.000-2:u,1,\"f\") x", "(Tuesday, November 14, 2023, 22:13:21-{2}u,1,\"f\") x", "u",
       "f"},
      {"no dash: the thread starts after the dot", "(6553F100.042:u,1,\"f\") x",
       "(Tuesday, November 14, 2023, 22:13:20-{042}u,1,\"f\") x", "u", "f"},
      {"no colon: no closing brace", "(6553F100.042-7 rest", "(Tuesday, November 14, 2023, 22:13:20-{7 rest", "", ""},
      {"one quote: no title", "(6553F100.0-1:u,1,\"f) x", "(Tuesday, November 14, 2023, 22:13:20-{1}u,1,\"f) x", "u",
       ""},
      {"continuation line", "+0000 41 42 43 |ABC|", nullptr, "", ""},
      {"no dot", "(6553F100-1:u,1,\"f\") x", nullptr, "", ""},
      {"time not hex", "(6553G100.000-1:u,1,\"f\") x", nullptr, "", ""},
      {"empty time", "(.000-1:u,1,\"f\") x", nullptr, "", ""},
      {"time too long", "(123456789ABCDEF01.0-1:u,1,\"f\") x", nullptr, "", ""},
      {"blank before the paren", " (6553F100.0-1:u,1,\"f\") x", nullptr, "", ""},
  };
  for (const Row& r : rows) {
    logscope::LineConverter conv;
    // The sentinel text shows whether a refused Convert wrote anything.
    std::string out = "untouched";
    std::string_view stamp;
    bool converted = conv.Convert(r.raw, &out, &stamp);
    EXPECT_EQ(converted, r.dated != nullptr) << r.name;
    if (!converted) {
      EXPECT_EQ(out, "untouched") << r.name;
      continue;
    }
    EXPECT_EQ(out, r.dated) << r.name;
    // The stamp view must equal the text right after the opening paren, e.g. the 36 characters of
    // kUtcStamp.
    EXPECT_EQ(out.substr(1, stamp.size()), stamp) << r.name;
    logscope::LineKeys keys = logscope::TakeKeys(out);
    EXPECT_EQ(keys.routine, r.routine) << r.name;
    EXPECT_EQ(keys.title, r.title) << r.name;
  }
}

// Under this rule the stamp's second falls in standard time, five hours behind UTC, so 22:13:20
// reads 17:13:20; the 38 characters are "(", the 36-character stamp and "-".
TEST(LogLineTest, TheZoneDecidesTheDate) {
  ZoneGuard zone("EST5EDT,M3.2.0,M11.1.0");
  logscope::LineConverter conv;
  std::string out;
  ASSERT_TRUE(conv.Convert("(6553F100.000-1:u,1,\"f\") x", &out));
  EXPECT_EQ(out.substr(0, 38), "(Tuesday, November 14, 2023, 17:13:20-");
}

// ReadCallLine reads dated lines, so the rows use a bare T as the stamp; a call text needs the
// braced thread, and the event word is matched only as written, so the escaped form is not an
// entry.
TEST(LogLineTest, EntryAndExitLinesAndTheirCallText) {
  struct Row {
    const char* name;
    const char* line;
    logscope::CallLine::Event event;
    const char* text;  // null: no call text
  } rows[] = {
      {"entry", "(T-{1}ywpx,57,\"Open\") Entry", logscope::CallLine::kEntry, "ywpx \"Open\""},
      {"exit with rc, any case", "(T-{1}ywpx,57,\"Open\")   exit rc=3", logscope::CallLine::kExit, "ywpx \"Open\""},
      {"text line", "(T-{1}ywpx,57,\"Open\") opened", logscope::CallLine::kNone, "ywpx \"Open\""},
      {"escaped text never an entry", "(T-{1}ywpx,57,\"Open\") \\x45ntry", logscope::CallLine::kNone, "ywpx \"Open\""},
      {"entry without second comma", "(T-{1}ywpx,57 \"Open\") Entry", logscope::CallLine::kNone, nullptr},
      {"no brace", "(T-1:ywpx,57,\"Open\") Entry", logscope::CallLine::kNone, nullptr},
      {"continuation", "+0000 41", logscope::CallLine::kNone, nullptr},
  };
  for (const Row& r : rows) {
    logscope::CallLine call = logscope::ReadCallLine(r.line);
    EXPECT_EQ(call.event, r.event) << r.name;
    EXPECT_EQ(call.hasCall, r.text != nullptr) << r.name;
    if (r.text) {
      EXPECT_EQ(call.text, r.text) << r.name;
    }
  }
  // Case is ignored, and the second check shows that bytes after an embedded NUL still count.
  EXPECT_TRUE(logscope::SameCallText("ywpx \"Open\"", "YWPX \"open\""));
  EXPECT_FALSE(logscope::SameCallText(std::string("a\0b", 3), std::string("a\0c", 3)));
}

// Raw writes a log under the test root and returns its Windows-style path; Native maps a name in
// the temporary folder to the real file, so the copy can be read back.
class LogConversionTest : public ::testing::Test {
 protected:
  std::string Raw(const std::string& name, const std::string& bytes) {
    vxtest::WriteFile(m_root.Drive() / "logs" / name, bytes);
    return "C:\\logs\\" + name;
  }
  std::filesystem::path Native(const std::string& name) {
    return platform::ResolvePath(platform::GetTempPath()) / name;
  }

  vxtest::TestRoot m_root;
  std::string m_temp = platform::GetTempPath();
  ZoneGuard m_zone{"UTC0"};
  logscope::TraceLogIndex m_index;
  std::string m_error;
};

// The copy and index a log gives when each line is dated on its own and the index entered
// line by line, the plain way.
struct PlainCopy {
  std::string copy;
  logscope::TraceLogIndex index;
};
// Follows ConvertTraceLog's rules on its own: split at "\n", drop one "\r", skip empty lines,
// enter a stamp only when it differs from the last converted line's, then enter the routine before
// the title.
PlainCopy CopyLineByLine(std::string_view log) {
  PlainCopy out;
  logscope::LineConverter conv;
  std::string dated, lastStamp;
  for (size_t at = 0; at < log.size();) {
    size_t nl = log.find('\n', at);
    std::string_view line = log.substr(at, nl == std::string_view::npos ? std::string_view::npos : nl - at);
    at = nl == std::string_view::npos ? log.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty()) continue;
    std::string_view stamp;
    if (conv.Convert(line, &dated, &stamp)) {
      // Checking against the last stamp, with emplace keeping the first entry, means a second that
      // comes back later keeps the position of its first line.
      if (stamp != lastStamp) {
        lastStamp.assign(stamp);
        // The position is the copy's size before the line is appended, which is where that line
        // starts.
        if (out.index.positions.emplace(lastStamp, int64_t(out.copy.size())).second) out.index.stamps.push_back(lastStamp);
      }
      logscope::LineKeys keys = logscope::TakeKeys(dated);
      if (!keys.routine.empty()) out.index.categories[std::string(keys.routine)] = logscope::kRoutineCategory;
      // Entered after the routine, so a key that is both in one line ends as a title.
      if (!keys.title.empty()) out.index.categories[std::string(keys.title)] = logscope::kTitleCategory;
      line = dated;
    }
    out.copy.append(line);
    out.copy.append("\r\n");
  }
  return out;
}

// A log of every kind of line: records of many calls and threads, seconds that run on,
// jump and repeat an hour (the autumn change), time parts that are no number, braces,
// quotes and commas where fields end, continuation and empty lines, and lines whose dated
// form fills a copy block to its last bytes or runs past it.
std::string GeneratedLog(uint32_t seed) {
  std::mt19937 random(seed);
  // Gives a value in 0 to n-1.
  auto pick = [&](int n) { return int(random() % unsigned(n)); };
  const char* fields[] = {"u,1,\"A\") Entry", "v,22,\"B\") Exit rc=0", "A,3,\"u\") text", "w,4,\"\") x",
                          "x\"y,5,\"z,\"}q\") t", "", ",,\"\"", "u,1,\"Same\") Entry", "Same,1,\"Same\") x"};
  const char* threads[] = {"1", "00001F2A", "a}b", "q\"r", "", "7-8"};
  uint64_t second = 1699162200;  // 05:30 UTC, November 5, 2023: New York's hour from 1:00 twice
  std::string log;
  char hex[32];
  // About 3 MiB, so the copy runs across many of CopyConverter's 131072-byte blocks.
  while (log.size() < 3 * 1024 * 1024) {
    // Kind 0 gives a continuation line and kind 1 an empty line; kind 2 moves the second back by
    // up to an hour; kinds 3 to 5 give a non-hex time, an empty time and no dot; kinds 6 and 7 may
    // pad a line to the block size.
    int kind = pick(40);
    if (kind == 0) {
      log += "+0000 41 42 |AB|\n";
      continue;
    }
    if (kind == 1) {
      log += pick(2) ? "\n" : "\r\n";
      continue;
    }
    // About one line in five moves the clock on by up to 399 seconds; the rest repeat the second.
    second += pick(5) == 0 ? uint64_t(pick(400)) : 0;
    if (kind == 2) second -= uint64_t(pick(3600));
    // Two picks in three give upper-case hex without padding, the rest nine lower-case digits
    // padded with zeros, so both forms must date alike.
    std::snprintf(hex, sizeof hex, pick(3) ? "%llX" : "%09llx", (unsigned long long)second);
    std::string line = "(";
    line += kind == 3 ? "6553G100" : kind == 4 ? "" : hex;
    if (kind != 5) line += ".";
    line += std::to_string(pick(1000));
    if (pick(8)) line += "-";
    line += threads[pick(6)];
    if (pick(8)) line += ":";
    line += fields[pick(9)];
    if ((kind == 6 || kind == 7) && pick(8) == 0) {
      // The dated line (stamp 36 or 37 bytes) against the copy's block size.
      size_t datedNow = line.size() + 40;
      // want lies between kBlock-4 and kBlock+3, so with "\r\n" the line ends within a few bytes
      // of a block's end; kind 7 adds up to 69999 more, which pushes the line past a whole block.
      size_t want = logscope::CopyConverter::kBlock - 4 + size_t(pick(8)) + (kind == 7 ? size_t(pick(70000)) : 0);
      if (want > datedNow) line += std::string(want - datedNow, 'x');
    }
    line += pick(4) ? "\n" : "\r\n";
    log += line;
  }
  // Odd seeds end on a line with no line end, which must still be dated and ended with "\r\n".
  if (seed % 2) log += "(6553F100.0-1:u,1,\"A\") cut short";
  return log;
}

TEST_F(LogConversionTest, TheCopyIsTheOneLineByLineDatingGives) {
  // This zone's repeated autumn hour makes different raw seconds give the same stamp text.
  ZoneGuard zone("America/New_York");
  for (uint32_t seed : {1u, 2u, 3u}) {
    std::string log = GeneratedLog(seed);
    std::string raw = Raw("generated.log", log);
    PlainCopy want = CopyLineByLine(log);
    logscope::TraceLogIndex index;
    ASSERT_TRUE(logscope::ConvertTraceLog(raw, "C:\\TEMP\\generated.log", index, &m_error)) << m_error;
    std::string copy = vxtest::ReadFile(Native("generated.log"));
    // Sizes are compared first so that a mismatch reports briefly instead of printing megabytes.
    ASSERT_EQ(copy.size(), want.copy.size()) << seed;
    EXPECT_TRUE(copy == want.copy) << seed << ": differs first at " << std::mismatch(copy.begin(), copy.end(), want.copy.begin()).first - copy.begin();
    EXPECT_EQ(index.stamps, want.index.stamps) << seed;
    EXPECT_EQ(index.positions, want.index.positions) << seed;
    EXPECT_EQ(index.categories, want.index.categories) << seed;
    // Guards against a generator that produces too few stamps to test anything.
    EXPECT_GT(want.index.stamps.size(), 100u) << seed;
  }
}

TEST_F(LogConversionTest, ACopyThatFailsPartWayLeavesTheOldOne) {
  std::string raw = Raw("big.log", GeneratedLog(4));
  std::string copyPath = "C:\\TEMP\\big.log";
  vxtest::WriteFile(Native("big.log"), "the copy before");
  platform::FaultEnv faults(platform::CurrentEnv());
  auto convert = [&] {
    platform::UseEnv use(faults);
    return logscope::ConvertTraceLog(raw, copyPath, m_index, &m_error);
  };
  // The writing dies in its first block, among the later ones, or at the sync; no failure
  // reaches the old copy, and one the program lives through leaves no part behind.
  for (uint64_t at : {uint64_t(1), uint64_t(2500000)}) {
    faults.Reset();
    faults.CrashAtByte(at);
    EXPECT_FALSE(convert()) << at;
    // The failure is charged to the copy, since the raw log was read without error.
    EXPECT_NE(m_error.find(copyPath), std::string::npos) << m_error;
    EXPECT_EQ(vxtest::ReadFile(Native("big.log")), "the copy before") << at;
  }
  // What a process that died left; the sync's failure the program lives through removes
  // its own part.
  auto names = [&] {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(Native("")))
      if (entry.path().filename().string().find("big.log") != std::string::npos) found.push_back(entry.path().filename());
    return found;
  };
  // Clears the crashes' leftovers so the check below sees only what the sync failure leaves.
  for (const std::string& name : names())
    if (name != "big.log") std::filesystem::remove(Native(name));
  faults.Reset();
  // The first sync fails, after all the bytes were written.
  faults.FailSync(1);
  EXPECT_FALSE(convert());
  EXPECT_EQ(vxtest::ReadFile(Native("big.log")), "the copy before");
  // Only the old copy remains, so the failed rewrite removed its own part.
  EXPECT_EQ(names(), std::vector<std::string>{"big.log"});
  // No conversion has succeeded on this fixture's index yet, so it is still empty.
  EXPECT_TRUE(m_index.stamps.empty());
  faults.Reset();
  // With the faults cleared the same call succeeds and the copy matches the reference.
  EXPECT_TRUE(convert()) << m_error;
  EXPECT_EQ(vxtest::ReadFile(Native("big.log")), CopyLineByLine(GeneratedLog(4)).copy);
}

TEST_F(LogConversionTest, CopyIsDatedAndEveryIndexPositionStartsItsSecond) {
  // Mixes "\r\n" and "\n" ends, two empty lines that must be dropped, a continuation line copied
  // as it is, a second that goes backwards and a last line with no line end.
  std::string raw = Raw("agent.log",
                        "(6553F100.001-1:u,1,\"A\") Entry\r\n"
                        "(6553F100.002-1:u,2,\"A\") first\n"
                        "\n"
                        "+0000 41 42 |AB|\n"
                        "(6553F100.003-1:u,3,\"A\") Exit rc=0\n"
                        "\r\n"
                        "(6553F102.000-2:v,9,\"B\") Entry\n"
                        "(6553F101.000-2:v,9,\"B\") clock stepped back\n"
                        "(6553F102.500-2:v,9,\"B\") cut short");
  std::string copyPath = logscope::TemporaryCopyPath(raw);
  EXPECT_EQ(copyPath, "C:\\TEMP\\agent.log");
  ASSERT_TRUE(logscope::ConvertTraceLog(raw, copyPath, m_index, &m_error)) << m_error;
  std::string copy = vxtest::ReadFile(Native("agent.log"));
  EXPECT_EQ(copy,
            "(Tuesday, November 14, 2023, 22:13:20-{1}u,1,\"A\") Entry\r\n"
            "(Tuesday, November 14, 2023, 22:13:20-{1}u,2,\"A\") first\r\n"
            "+0000 41 42 |AB|\r\n"
            "(Tuesday, November 14, 2023, 22:13:20-{1}u,3,\"A\") Exit rc=0\r\n"
            "(Tuesday, November 14, 2023, 22:13:22-{2}v,9,\"B\") Entry\r\n"
            "(Tuesday, November 14, 2023, 22:13:21-{2}v,9,\"B\") clock stepped back\r\n"
            "(Tuesday, November 14, 2023, 22:13:22-{2}v,9,\"B\") cut short\r\n");
  // Stamps keep the order of first appearance, so 22:13:22 comes before 22:13:21 because the clock
  // stepped back.
  EXPECT_EQ(m_index.stamps, (std::vector<std::string>{kUtcStamp, "Tuesday, November 14, 2023, 22:13:22",
                                                      "Tuesday, November 14, 2023, 22:13:21"}));
  ASSERT_EQ(m_index.positions.size(), 3u);
  for (const auto& [stamp, at] : m_index.positions) {
    ASSERT_LT(size_t(at), copy.size()) << stamp;
    EXPECT_EQ(copy.substr(size_t(at), stamp.size() + 1), "(" + stamp) << stamp;
    // Each position is the start of a line.
    EXPECT_TRUE(at == 0 || copy[size_t(at) - 1] == '\n') << stamp;
    // find returns the earliest match, so 22:13:22 keeps the offset of its Entry line, not that of
    // the later cut-short line.
    EXPECT_EQ(copy.find("(" + stamp), size_t(at)) << stamp << ": the first line of that second";
  }
  EXPECT_EQ(m_index.categories, (std::unordered_map<std::string, std::string>{
                                    {"u", "Routine"}, {"A", "Title"}, {"v", "Routine"}, {"B", "Title"}}));
  // Owner-only.
  struct stat st {};
  ASSERT_EQ(::stat(Native("agent.log").c_str(), &st), 0);
  // The copy is created readable and writable by its owner only.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(LogConversionTest, AKeyThatIsBothEndsAsTitle) {
  // Line one enters "Same" as routine and then as title, so it is a title; line two's keys differ,
  // so "Same" is entered again as a routine and "Other" as a title.
  std::string raw = Raw("both.log", "(6553F100.0-1:Same,1,\"Same\") Entry\n(6553F100.0-1:Same,1,\"Other\") Entry\n");
  ASSERT_TRUE(logscope::ConvertTraceLog(raw, "C:\\TEMP\\both.log", m_index, &m_error)) << m_error;
  EXPECT_EQ(m_index.categories.at("Other"), "Title");
  // The second line enters "Same" as a routine again, last.
  EXPECT_EQ(m_index.categories.at("Same"), "Routine");
  // Converting again replaces the index, so only this file's single line decides, and there "Same"
  // ends as a title.
  raw = Raw("both2.log", "(6553F100.0-1:Same,1,\"Same\") Entry\n");
  ASSERT_TRUE(logscope::ConvertTraceLog(raw, "C:\\TEMP\\both2.log", m_index, &m_error)) << m_error;
  EXPECT_EQ(m_index.categories.at("Same"), "Title");
}

// The index is replaced as a whole, so none of the first log's stamps or keys remain.
TEST_F(LogConversionTest, ASecondLogReplacesTheFirstOnesIndex) {
  std::string a = Raw("a.log", "(6553F100.0-1:ua,1,\"A\") Entry\n");
  std::string b = Raw("b.log", "(6553F200.0-1:ub,1,\"B\") Entry\n");
  ASSERT_TRUE(logscope::ConvertTraceLog(a, "C:\\TEMP\\a.log", m_index, &m_error));
  ASSERT_TRUE(logscope::ConvertTraceLog(b, "C:\\TEMP\\b.log", m_index, &m_error));
  EXPECT_EQ(m_index.stamps.size(), 1u);
  EXPECT_EQ(m_index.positions.count(kUtcStamp), 0u);
  EXPECT_EQ(m_index.categories.count("ua"), 0u);
  EXPECT_EQ(m_index.categories.count("ub"), 1u);
}

TEST_F(LogConversionTest, FailuresNameTheFileAndKeepTheIndex) {
  std::string good = Raw("good.log", "(6553F100.0-1:u,1,\"A\") Entry\n");
  ASSERT_TRUE(logscope::ConvertTraceLog(good, "C:\\TEMP\\good.log", m_index, &m_error));
  // A missing raw log fails at Open, and the error names the file followed by a reason.
  EXPECT_FALSE(logscope::ConvertTraceLog("C:\\logs\\missing.log", "C:\\TEMP\\missing.log", m_index, &m_error));
  EXPECT_NE(m_error.find("C:\\logs\\missing.log"), std::string::npos) << m_error;
  EXPECT_GT(m_error.size(), std::string("C:\\logs\\missing.log: ").size()) << m_error;
  // The failed conversion leaves the good log's index in place.
  EXPECT_EQ(m_index.stamps.size(), 1u);
  // The copy's folder missing.
  EXPECT_FALSE(logscope::ConvertTraceLog(good, "C:\\nowhere\\good.log", m_index, &m_error));
  EXPECT_NE(m_error.find("C:\\nowhere\\good.log"), std::string::npos) << m_error;
  // A log lying where its copy goes is not overwritten by it.
  vxtest::WriteFile(Native("self.log"), "(6553F100.0-1:u,1,\"A\") Entry\n");
  // The copy path differs only in letter case; the identity check still refuses it, and the log
  // keeps its bytes.
  EXPECT_FALSE(logscope::ConvertTraceLog("C:\\TEMP\\self.log", "C:\\TEMP\\SELF.LOG", m_index, &m_error));
  EXPECT_EQ(vxtest::ReadFile(Native("self.log")), "(6553F100.0-1:u,1,\"A\") Entry\n");
}

// A symbolic link at the copy's name is replaced by a regular file, and the file it points to
// keeps its content.
TEST_F(LogConversionTest, ALinkPlantedAtTheCopyIsReplacedNotFollowed) {
  std::string raw = Raw("agent.log", "(6553F100.0-1:u,1,\"A\") Entry\n");
  std::filesystem::path victim = m_root.path() / "victim.txt";
  vxtest::WriteFile(victim, "precious");
  std::filesystem::create_symlink(victim, Native("agent.log"));
  ASSERT_TRUE(logscope::ConvertTraceLog(raw, "C:\\TEMP\\agent.log", m_index, &m_error)) << m_error;
  EXPECT_EQ(vxtest::ReadFile(victim), "precious");
  EXPECT_FALSE(std::filesystem::is_symlink(Native("agent.log")));
}

TEST_F(LogConversionTest, BadInputIsCopiedNotCrashedOn) {
  // Bytes that cannot form a record, which must be copied unchanged.
  static const char kBinary[] = "\x00\x01(\xff\xfe.\x80-:\"\n(6553F100.\x00-\x01:\x02,\x03\n";
  std::string binary(kBinary, sizeof kBinary - 1);
  // 10 MiB of text, far past the reader's 64 KiB buffer and the copy's 131072-byte block, so it
  // goes through both long-line paths.
  std::string longLine = "(6553F100.000-1:u,1,\"A\") " + std::string(10 * 1024 * 1024, 'x');
  std::string raw = Raw("bad.log", binary + longLine + "\n(6553F100.000-1:u,1,\"A\") cut");
  ASSERT_TRUE(logscope::ConvertTraceLog(raw, "C:\\TEMP\\bad.log", m_index, &m_error)) << m_error;
  std::string copy = vxtest::ReadFile(Native("bad.log"));
  // The first raw line does not convert and comes through as it is, with "\r\n" added.
  EXPECT_EQ(copy.substr(0, 12), std::string("\x00\x01(\xff\xfe.\x80-:\"\r\n", 12));
  EXPECT_NE(copy.find(std::string(10 * 1024 * 1024, 'x') + "\r\n"), std::string::npos);
  // The last line has no line end; it is still dated and ends with "\r\n".
  EXPECT_EQ(copy.substr(copy.size() - 8), "\") cut\r\n");
}

}  // namespace
