/*
 * Tests for the trace library: which lines a level lets a traced function write, how a level
 * string is checked and parsed, where lines go (a capture, a file named in the level or by
 * YRS_LOGFILE, a registered store), and how each record is laid out and parsed back. Most tests
 * set a level, open a TraceCapture, call the small Traced function and compare the lines the
 * capture collected. TearDown clears both environment variables and sets the level back to
 * "ERROR", so no test's level or log file carries into the next.
 */
#include "runtime/yrs/ras1.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <chrono>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "platform/clock.h"
#include "tests/support/test_root.h"
#include "tests/support/files.h"

RAS1_UNIT("yrstest");

namespace {

// Writes up to four lines, one per trace class: ENTRY and EXIT under FLOW, "Error x" under ERROR
// and "detail x" under DETAIL. The expectations below all depend on this mix.
int Traced(int x) {
  RAS1_ENTRY("Traced");
  RAS1_ENTER();
  RAS1_LINE(RAS1_ERROR, "Error %d", x);
  RAS1_LINE(RAS1_DETAIL, "detail %d", x);
  RAS1_EXIT(x);
  return x;
}

// Turns captured lines into one compact string: a TEXT line gives just its text, any other kind
// gives its name plus "(text)" when it has text. For example, an exit returning 5 becomes
// "EXIT(rc=5)".
std::string Kinds(const yrs::TraceCapture& cap) {
  std::string out;
  for (const yrs::TraceLine& t : cap.Lines()) {
    if (!out.empty()) out += ' ';
    out += t.kind == "TEXT" ? t.text : t.kind + (t.text.empty() ? "" : "(" + t.text + ")");
  }
  return out;
}

// Gives every line of the file without its newline; a missing file yields an empty vector.
std::vector<std::string> ReadLines(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  return lines;
}

class TraceTest : public ::testing::Test {
 protected:
  void TearDown() override {
    unsetenv("YRS_LOGFILE");
    unsetenv("YRS_ENVFILE");
    yrs::SetTraceLevel("ERROR");
  }
  vxtest::TestRoot m_root;
};

// Each case sets the level and opens a new capture, so only that call's lines are compared. The
// cases show that an empty level acts as ERROR and that later words replace earlier ones ("ALL
// NONE ERROR" leaves only ERROR). A UNIT filter matches this unit by prefix in either case
// ("yrst", "YRSTEST") and never matches "other". With two matching filters, as in the last case,
// the result is that of "(UNIT:yrstest NONE)".
TEST_F(TraceTest, LevelDecidesWhichLinesAFunctionWrites) {
  struct Case {
    const char* level;
    const char* expected;
  } cases[] = {
      {"ERROR", "Error 5"},
      {"", "Error 5"},
      {"NONE", ""},
      {"ERROR FLOW", "ENTRY Error 5 EXIT(rc=5)"},
      {"flow error", "ENTRY Error 5 EXIT(rc=5)"},
      {"ALL", "ENTRY Error 5 detail 5 EXIT(rc=5)"},
      {"DETAIL", "detail 5"},
      {"0x50", "ENTRY detail 5 EXIT(rc=5)"},
      {"ALL NONE ERROR", "Error 5"},
      {"ERROR (UNIT:yrst FLOW)", "ENTRY Error 5 EXIT(rc=5)"},
      {"ERROR (UNIT:YRSTEST DETAIL)", "Error 5 detail 5"},
      {"ERROR (UNIT:other ALL)", "Error 5"},
      {"ALL (UNIT:yrstest NONE ERROR)", "Error 5"},
      {"ERROR (UNIT:yrs FLOW) (UNIT:yrstest NONE)", ""},
  };
  for (const Case& c : cases) {
    yrs::SetTraceLevel(c.level);
    yrs::TraceCapture cap;
    EXPECT_EQ(Traced(5), 5);
    EXPECT_EQ(Kinds(cap), c.expected) << "level \"" << c.level << "\"";
  }
}

// A failed check puts the offending word in error. An unclosed parenthesis and a filter kind other
// than UNIT are refused. SetTraceLevel still applies a string with a bad word: "LOUD FLOW" leaves
// exactly FLOW, without ERROR.
TEST_F(TraceTest, CheckTraceLevelNamesTheProblem) {
  std::string error;
  EXPECT_TRUE(yrs::CheckTraceLevel("ERROR (UNIT:ywp ALL) ^> C:\\x.log", &error)) << error;
  EXPECT_FALSE(yrs::CheckTraceLevel("ERROR LOUD", &error));
  EXPECT_NE(error.find("LOUD"), std::string::npos);
  EXPECT_FALSE(yrs::CheckTraceLevel("ERROR (UNIT:ywp ALL", &error));
  EXPECT_FALSE(yrs::CheckTraceLevel("ERROR (COMP:ywp ALL)", &error));
  // A bad word is skipped, the rest still counts.
  yrs::SetTraceLevel("LOUD FLOW");
  EXPECT_EQ(yrs::TraceFlagsFor("any"), RAS1_FLOW);
}

TEST_F(TraceTest, LogFileFromTheSettingAndFromYrsLogfile) {
  // "^>" in the level names a Windows path, mapped under the computer root.
  std::filesystem::create_directories(m_root.path() / "drives/c/Logs");
  // "C:\Logs\trace.log" is mapped to drives/c/Logs/trace.log under the test root. FlushTrace
  // pushes out lines still held in the file's block before the file is read. DETAIL is off, so
  // three lines are expected: entry, error and exit.
  yrs::SetTraceLevel("ERROR FLOW ^> C:\\Logs\\trace.log");
  Traced(7);
  yrs::FlushTrace();
  auto lines = ReadLines(m_root.path() / "drives/c/Logs/trace.log");
  ASSERT_EQ(lines.size(), 3u);
  yrs::TraceLine t;
  ASSERT_TRUE(yrs::ParseTraceLine(lines[0], &t)) << lines[0];
  EXPECT_EQ(t.kind, "ENTRY");
  EXPECT_EQ(t.unit, "yrstest");
  EXPECT_EQ(t.function, "Traced");
  ASSERT_TRUE(yrs::ParseTraceLine(lines[1], &t));
  EXPECT_EQ(t.text, "Error 7");
  ASSERT_TRUE(yrs::ParseTraceLine(lines[2], &t));
  EXPECT_EQ(t.text, "rc=7");

  // Without ">" the file comes from YRS_LOGFILE; lines are appended.
  std::filesystem::path other = m_root.path() / "other.log";
  vxtest::WriteFile(other, "kept\n");
  setenv("YRS_LOGFILE", other.c_str(), 1);
  // Without FlushTrace the file must already hold the line; this relies on an ERROR line flushing
  // at once. The line "kept" written beforehand shows that the file is appended to, not truncated.
  yrs::SetTraceLevel("ERROR");
  Traced(8);
  lines = ReadLines(other);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "kept");
  ASSERT_TRUE(yrs::ParseTraceLine(lines[1], &t));
  EXPECT_EQ(t.text, "Error 8");
}

// Lines to a file wait in a block; an ERROR line takes them out at once, and exit, a
// fatal signal and the interval do as well.
TEST_F(TraceTest, FileLinesAreBufferedUntilErrorExitSignalOrInterval) {
  // A DETAIL line stays in the block until the ERROR line writes out both. They come out in order,
  // so the waiting line is first.
  std::string file = (m_root.path() / "buffered.log").string();
  auto detail = [] {
    RAS1_ENTRY("Detail");
    RAS1_LINE(RAS1_DETAIL, "waiting line");
  };
  auto error = [] {
    RAS1_ENTRY("Error");
    RAS1_LINE(RAS1_ERROR, "error line");
  };
  yrs::SetTraceLevel("ERROR DETAIL > " + file);
  detail();
  error();
  auto lines = ReadLines(file);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[0].find("waiting line"), std::string::npos);
  EXPECT_NE(lines[1].find("error line"), std::string::npos);

  // Left alone, a line reaches the file within the interval.
  detail();
  // Polls every 10 ms for up to 200 rounds, about two seconds, for the interval flush to write the
  // third line.
  for (int i = 0; i < 200 && ReadLines(file).size() < 3; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(ReadLines(file).size(), 3u);

  struct Ending {
    const char* name;
    void (*end)();
  } endings[] = {
      {"exit", [] { std::exit(3); }},
      {"abort", [] { std::abort(); }},
      {"segfault", [] { raise(SIGSEGV); }},
  };
  for (const Ending& e : endings) {
    std::string one = (m_root.path() / (std::string(e.name) + ".log")).string();
    // Each ending runs in a child process, and the predicate accepts any exit status. After the
    // child ends, the parent reads the file, which must hold the single DETAIL line that had only
    // been buffered.
    EXPECT_EXIT(
        {
          yrs::SetTraceLevel("ERROR DETAIL > " + one);
          detail();
          e.end();
        },
        [](int) { return true; }, "")
        << e.name;
    lines = ReadLines(one);
    ASSERT_EQ(lines.size(), 1u) << e.name;
    EXPECT_NE(lines[0].find("waiting line"), std::string::npos) << e.name;
  }
}

TEST_F(TraceTest, LevelFromAnEnvironmentFile) {
  // YRS_RAS1 is unset so the level comes from the environment file. That file has CRLF line ends
  // and a line starting with "*". The expected lines are those of ERROR FLOW, not those of NONE.
  unsetenv("YRS_RAS1");
  std::filesystem::path env = m_root.path() / "ywp.env";
  vxtest::WriteFile(env, "* YRS_RAS1=NONE\r\nYRS_RAS1=ERROR FLOW\r\n");
  setenv("YRS_ENVFILE", env.c_str(), 1);
  yrs::ReloadSettings();
  yrs::TraceCapture cap;
  Traced(1);
  EXPECT_EQ(Kinds(cap), "ENTRY Error 1 EXIT(rc=1)");
}

TEST_F(TraceTest, TextsAreEscapedIntoOneLineAndParsedBack) {
  yrs::SetTraceLevel("ERROR");
  yrs::TraceCapture cap;
  RAS1_ENTRY("Escaper");
  // RAS1_ALWAYS writes regardless of the ERROR level. The raw record has exactly one newline, at
  // its end, while the parsed text keeps the inner newline and loses the trailing one. Tab,
  // backslash and the control byte appear in the raw record as escapes.
  RAS1_ALWAYS("line one\nline\ttwo \\ end\x01\n");
  ASSERT_EQ(cap.Raw().size(), 1u);
  std::string raw = cap.Raw()[0];
  EXPECT_EQ(raw.find('\n'), raw.size() - 1);
  auto lines = cap.Lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "line one\nline\ttwo \\ end\x01");
  EXPECT_NE(raw.find("line\\x09two \\\\ end\\x01"), std::string::npos) << raw;
  EXPECT_EQ(lines[0].function, "Escaper");
  EXPECT_FALSE(yrs::ParseTraceLine("not a trace line", nullptr));
  // An escape the format does not know ("\q") makes the whole line fail to parse. Passing nullptr
  // as the output only checks the line.
  EXPECT_FALSE(yrs::ParseTraceLine("(6553F100.000-0000ABCD:u,12,\"f\") bad \\q", nullptr));
}

// The record form a log reader splits on: "(", hex seconds, ".", milliseconds, "-", thread,
// ":", unit, ",", line, ",", the quoted function, ")" and the event.
TEST_F(TraceTest, RecordsHaveTheirFieldsAndNeverHoldWhatEndsOne) {
  // 1700000000 seconds is 6553F100 in hex, so each record opens with "(6553F100.000-". That prefix
  // is 14 characters and the thread field is 8, which puts ":yrstest," at offset 22.
  platform::FakeClock fake(0, 1700000000);
  platform::ScopedClock use(fake);
  yrs::SetTraceLevel("ALL");
  yrs::TraceCapture cap;
  Traced(9);
  auto raw = cap.Raw();
  // With ALL, Traced writes four records: entry, error, detail and exit.
  ASSERT_EQ(raw.size(), 4u);
  const std::string head = "(6553F100.000-";
  EXPECT_EQ(raw[0].substr(0, head.size()), head) << raw[0];
  EXPECT_EQ(raw[0].substr(22, 9), ":yrstest,") << raw[0];
  EXPECT_NE(raw[0].find(",\"Traced\") Entry\n"), std::string::npos) << raw[0];
  EXPECT_NE(raw[1].find(",\"Traced\") Error 9\n"), std::string::npos) << raw[1];
  EXPECT_NE(raw[3].find(",\"Traced\") Exit rc=9\n"), std::string::npos) << raw[3];

  struct Case {
    const char* name;
    const char* text;
    const char* written;  // the event part of the record
  } cases[] = {
      {"entry word", "Entry point reached", "\\x45ntry point reached"},
      {"exit word, any case", "  EXIT rc=3", "  \\x45XIT rc=3"},
      {"dump word", "dump follows", "\\x64ump follows"},
      {"word inside", "no Entry here", "no Entry here"},
      {"closers in text", "a \"q\" (x) , y", "a \"q\" (x) , y"},
  };
  // A text that begins with an event word (Entry, Exit, Dump, in any case, after leading spaces)
  // has its first letter written as a hex escape, so a reader cannot take it for an event. The
  // same word later in the text, and quotes, parentheses and commas, are left as they are. Parsing
  // restores the original text and gives kind TEXT.
  for (const Case& c : cases) {
    cap.Clear();
    RAS1_ENTRY("Texter");
    RAS1_ALWAYS("%s", c.text);
    ASSERT_EQ(cap.Raw().size(), 1u) << c.name;
    std::string line = cap.Raw()[0];
    EXPECT_EQ(line.substr(line.find("\") ") + 3), std::string(c.written) + "\n") << c.name;
    auto parsed = cap.Lines();
    ASSERT_EQ(parsed.size(), 1u) << c.name;
    EXPECT_EQ(parsed[0].kind, "TEXT") << c.name;
    EXPECT_EQ(parsed[0].text, c.text) << c.name;
  }

  // Names lose what would end their field.
  static const RAS1_Unit odd = {"odd,unit)\"x", __FILE__, "", "", ""};
  // The block is built by hand and passed straight to RAS1_Printf, so the unit and function names
  // are written as given. In the output, comma, ')' and '"' in the unit, and ')' and '"' in the
  // function, become '_'. The function keeps its comma and '(' because it sits inside quotes.
  static RAS1_EPB epb = {&odd, "op()\"q\",r", 9, 7, &RAS1_ChangeCounter, 0u, 0};
  cap.Clear();
  RAS1_Printf(&epb, 7, "hi");
  ASSERT_EQ(cap.Raw().size(), 1u);
  EXPECT_NE(cap.Raw()[0].find(":odd_unit__x,7,\"op(__q_,r\") hi\n"), std::string::npos) << cap.Raw()[0];
  yrs::TraceLine t;
  ASSERT_TRUE(yrs::ParseTraceLine(cap.Raw()[0], &t));
  EXPECT_EQ(t.unit, "odd_unit__x");
  EXPECT_EQ(t.function, "op(__q_,r");
  EXPECT_EQ(t.line, 7);
}

TEST_F(TraceTest, TimeStampComesFromTheInstalledClock) {
  platform::FakeClock fake(0, 1700000000);
  platform::ScopedClock use(fake);
  yrs::TraceCapture cap;
  Traced(2);
  auto lines = cap.Lines();
  ASSERT_EQ(lines.size(), 1u);
  // The time field is the fake clock's seconds rendered as UTC with milliseconds. The thread is
  // always 8 characters, as the fixed offset in the records test assumes.
  EXPECT_EQ(lines[0].time, "2023-11-14 22:13:20.000");
  EXPECT_EQ(lines[0].thread.size(), 8u);
}

TEST_F(TraceTest, DumpWritesHeadingAndRows) {
  yrs::TraceCapture cap;
  RAS1_ENTRY("Dumper");
  const char data[] = "ABCDEFGHIJKLMNOPQR";
  // 18 bytes make two rows of up to 16: "+0000" holds A through P and "+0010" holds Q and R. The
  // heading record carries the formatted text, and the rows follow as raw lines without a "("
  // prefix. When parsed, the rows still report the dump's function.
  RAS1_Dump(&RAS1__epb, __LINE__, data, 18, "Buffer %s", "in");
  auto lines = cap.Lines("DUMP");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "Buffer in");
  EXPECT_EQ(lines[1].text.substr(0, 18), "+0000 41 42 43 44 ");
  EXPECT_NE(lines[1].text.find("|ABCDEFGHIJKLMNOP|"), std::string::npos);
  EXPECT_NE(lines[2].text.find("|QR|"), std::string::npos);
  EXPECT_EQ(lines[2].function, "Dumper");
  // The rows are continuation lines of the dump's record.
  auto raw = cap.Raw();
  ASSERT_EQ(raw.size(), 3u);
  EXPECT_EQ(raw[0][0], '(');
  EXPECT_NE(raw[0].find("\"Dumper\") Dump Buffer in\n"), std::string::npos) << raw[0];
  EXPECT_EQ(raw[1].substr(0, 6), "+0000 ");
  EXPECT_EQ(raw[2].substr(0, 6), "+0010 ");
}

struct Collected {
  std::mutex mutex;
  std::string text;
};

// Store callback: appends under the mutex because writers on any thread can call it.
void StoreWrite(void* store, const char* text, int length) {
  auto* c = static_cast<Collected*>(store);
  std::lock_guard<std::mutex> lock(c->mutex);
  c->text.append(text, size_t(length));
}

TEST_F(TraceTest, RegisteredStoreAndCaptureBothSeeEveryLine) {
  static Collected collected;
  // The first registration returns 0, the same registration again returns 2, and a null write
  // routine is refused. The store is static, so it outlives the test for the later writes it may
  // still receive.
  ASSERT_EQ(RAS1_RegisterStore("ExpServ", 7, &collected, StoreWrite, -1), 0);
  EXPECT_EQ(RAS1_RegisterStore("ExpServ", 7, &collected, StoreWrite, -1), 2);
  EXPECT_NE(RAS1_RegisterStore("x", 1, &collected, nullptr, -1), 0);
  yrs::SetTraceLevel("ERROR FLOW");
  yrs::TraceCapture cap;
  Traced(3);
  EXPECT_EQ(Kinds(cap), "ENTRY Error 3 EXIT(rc=3)");
  // The store receives the same three records as the capture: entry, the error text and exit.
  std::lock_guard<std::mutex> lock(collected.mutex);
  std::istringstream in(collected.text);
  std::vector<std::string> kinds;
  for (std::string l; std::getline(in, l);) {
    yrs::TraceLine t;
    ASSERT_TRUE(yrs::ParseTraceLine(l, &t)) << l;
    kinds.push_back(t.kind);
  }
  EXPECT_EQ(kinds, (std::vector<std::string>{"ENTRY", "TEXT", "EXIT"}));
}

TEST_F(TraceTest, AddedFilterTakesEffectOnNextEntry) {
  yrs::SetTraceLevel("ERROR");
  {
    yrs::TraceCapture cap;
    Traced(4);
    EXPECT_EQ(Kinds(cap), "Error 4");
  }
  // A bad level is refused and changes nothing. The "yrs" prefix then covers this unit, and ALL
  // takes effect on the next call into Traced without another SetTraceLevel.
  EXPECT_FALSE(yrs::AddTraceFilter("yrs", "LOUD"));
  ASSERT_TRUE(yrs::AddTraceFilter("yrs", "ALL"));
  yrs::TraceCapture cap;
  Traced(4);
  EXPECT_EQ(Kinds(cap), "ENTRY Error 4 detail 4 EXIT(rc=4)");
}

TEST_F(TraceTest, ConcurrentWritersGiveWholeLines) {
  yrs::SetTraceLevel("ERROR FLOW");
  yrs::TraceCapture cap;
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i)
    threads.emplace_back([i] {
      for (int j = 0; j < 200; ++j) Traced(i * 1000 + j);
    });
  for (auto& t : threads) t.join();
  auto raw = cap.Raw();
  // 8 threads times 200 calls times 3 records (entry, error, exit) is 4800. Every record must
  // parse, so no two writers' lines were interleaved, and ENTRY for Traced comes to 8 × 200 =
  // 1600.
  ASSERT_EQ(raw.size(), 8u * 200u * 3u);
  for (const std::string& l : raw) ASSERT_TRUE(yrs::ParseTraceLine(l, nullptr)) << l;
  EXPECT_EQ(cap.Lines("ENTRY", "Traced").size(), 1600u);
}

}  // namespace
