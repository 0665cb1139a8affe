// The probe program's pieces in one process: its options, the order it takes names in, and
// what it prints of a response.
#include "diagnostics/pipetest/probe.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "diagnostics/collector/collector.h"
#include "diagnostics/pipetest/pipe_exchange.h"
#include "tests/support/test_root.h"

namespace {

// What one parse leaves: ParseProbeOptions' result and the context fields each table row checks.
struct Parsed {
  int result;
  std::vector<std::string> names;
  int32_t threads, nonstop, requests;
  uint16_t mode;
};

// ParseProbeOptions writes into the process-wide settings and debug records, so each parse starts
// them empty. The program name goes in as argv[0], and any usage text printed is captured and
// dropped; the argv pointers point into args, which lives until the return.
Parsed Parse(std::vector<std::string> args) {
  comm_settings() = CollSettings{};
  comm_settings().prefix_local = const_cast<char*>("C:\\tmp");
  coll_debug() = CollDebug{};
  std::vector<char*> argv = {const_cast<char*>("pipetest")};
  for (std::string& a : args) argv.push_back(a.data());
  ProbeContext context;
  testing::internal::CaptureStdout();
  int rc = ParseProbeOptions(context, static_cast<int>(argv.size()), argv.data());
  testing::internal::GetCapturedStdout();
  return {rc, context.names, context.threads, context.nonstop, context.requests, context.out_mode};
}

// Each row gives the arguments, the names expected back and the fields expected. Names come back
// upper-cased, a name too long for a cursor list is dropped, and the result must be -1 exactly
// when no name is left.
TEST(ProbeOptions, ArgumentsAsTheTableReadsThem) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::vector<std::string> names;
    int32_t threads, nonstop, requests;
    uint16_t mode;
  };
  const std::vector<Case> cases = {
      {"two threads", {"-thread", "2", "abc", "def"}, {"ABC", "DEF"}, 2, 0, 1, kProbePlain},
      {"value in the same argument", {"-thread5", "abc"}, {"ABC"}, 5, 0, 1, kProbePlain},
      {"-n5 is no name", {"-n5", "abc"}, {"ABC"}, 3, 0, 5, kProbePlain},
      {"-n 5 is no name", {"-n", "5", "abc"}, {"ABC"}, 3, 0, 5, kProbePlain},
      {"nonstop", {"-nonstop", "1", "a", "b"}, {"A", "B"}, 3, 1, 1, kProbePlain},
      {"not a number leaves the setting", {"-thread", "x", "a"}, {"A"}, 3, 0, 1, kProbePlain},
      {"value option last", {"a", "-thread"}, {"A"}, 3, 0, 1, kProbePlain},
      {"record printer", {"-c", "a"}, {"A"}, 3, 0, 1, kProbeRecord},
      {"hex dump", {"-hex", "a"}, {"A"}, 3, 0, 1, kProbeHex},
      {"options only", {"-thread", "2"}, {}, 2, 0, 1, kProbePlain},
      {"a name too long for a cursor list", {std::string(100, 'x'), "ok"}, {"OK"}, 3, 0, 1, kProbePlain},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Parsed p = Parse(c.args);
    EXPECT_EQ(p.result, c.names.empty() ? -1 : 0);
    EXPECT_EQ(p.names, c.names);
    EXPECT_EQ(p.threads, c.threads);
    EXPECT_EQ(p.nonstop, c.nonstop);
    EXPECT_EQ(p.requests, c.requests);
    EXPECT_EQ(p.mode, c.mode);
  }
}

// Values can be joined to the flag (-dbx, -serverSRV9) or given as the next argument (-hos HOSTB);
// -ddd switches debugging on and, as checked, sets levels 0 and 1 but not 2.
TEST(ProbeOptions, SettingsAndDebugLevels) {
  vxtest::TestRoot root;
  Parse({"-dbx", "-serverSRV9", "-hos", "HOSTB", "-ddd", "abc"});
  EXPECT_STREQ(comm_settings().version, "x");
  EXPECT_STREQ(comm_settings().server_id, "SRV9");
  EXPECT_STREQ(comm_settings().host_name, "HOSTB");
  EXPECT_EQ(coll_debug().debug_on, 1);
  EXPECT_EQ(coll_debug().debug_levels[0], 1);
  EXPECT_EQ(coll_debug().debug_levels[1], 1);
  EXPECT_EQ(coll_debug().debug_levels[2], 0);
  // The debug record is process-wide, so it is cleared again for the tests after this one.
  coll_debug() = CollDebug{};
}

// The counters are process-wide, so each mode starts from a reset. Without nonstop each name comes
// once and then "", and with nonstop the names repeat in order.
TEST(ProbeNames, OnceEachOrRoundRobin) {
  ResetProbeCounters();
  ProbeContext once;
  once.names = {"A", "B"};
  EXPECT_EQ(NextProbeCursor(once), "A");
  EXPECT_EQ(NextProbeCursor(once), "B");
  EXPECT_EQ(NextProbeCursor(once), "");
  ResetProbeCounters();
  ProbeContext forever;
  forever.nonstop = 1;
  forever.names = {"A", "B"};
  std::string seen;
  for (int i = 0; i < 5; ++i) seen += NextProbeCursor(forever);
  EXPECT_EQ(seen, "ABABA");
}

// A row of 'a', NUL, 'b', NUL prints as "a b ", so printed rows can be counted by that text. All
// 120 responses print their header but only 101 print their rows, and a null list prints an error
// line.
TEST(ProbePrinting, RowsOfTheFirstHundredResponsesThenEveryFiftieth) {
  ResetProbeCounters();
  ProbeContext context;
  char row[] = {'a', 0, 'b', 0};
  curs_list entry{};
  std::strcpy(entry.name, "NULS");
  entry.rows = 1;
  entry.len = 4;
  entry.data = row;
  testing::internal::CaptureStdout();
  for (int i = 0; i < 120; ++i) PrintProbeResult(context, &entry, "NULS");
  PrintProbeResult(context, nullptr, "NULS");
  std::string out = testing::internal::GetCapturedStdout();
  size_t printed = 0, headers = 0;
  for (size_t at = 0; (at = out.find("a b \n\n", at)) != std::string::npos; ++at) ++printed;
  for (size_t at = 0; (at = out.find("*********Cursor:NULS, Rows:1\n", at)) != std::string::npos; ++at) ++headers;
  EXPECT_EQ(printed, 101u) << "responses 1 to 100 and 101";
  EXPECT_EQ(headers, 120u);
  EXPECT_NE(out.find("error occur(null list_ptr return)\n"), std::string::npos);

  ResetProbeCounters();
  entry.rows = 0;
  testing::internal::CaptureStdout();
  PrintProbeResult(context, &entry, "NULS");
  EXPECT_EQ(testing::internal::GetCapturedStdout(),
            "Output: thread_id=??, cursor=NULS\n*********Cursor:NULS, Rows:0\n<<No rows returned>>\n\nOutput:done\n");
}

}  // namespace
