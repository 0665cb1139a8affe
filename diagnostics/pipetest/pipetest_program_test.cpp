// pipetest run as a program against the collector double on shared memory: command lines,
// output and exit codes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

// The exact output of PrintProbeUsage, with each %% printed as a single %.
const std::string kUsage =
    "Enter the name(s) of the cursor(s) to be tested\n"
    "\n"
    "Options:\n"
    " -n %d      = Number of requests for the cursor(s)\n"
    " -thread %d    = Number of threads to process requests\n"
    " -nonstop %d (1 or 0) = 0 - run once, 1 - run forever\n"
    " -c         = Compress spaces out of the output\n"
    " -hex       = Dump record in hex format\n"
    "  following e.v are used to create a pipe name \n"
    "   -db %s     = database type (YBM100,YBH100,YBM110...)\n"
    "                 $VARNIX_ORASYB_RDBMS\n"
    "   -server %s = database server name (ORASRV1,SYBSRV2)\n"
    "                 $COLL_SERVERID\n"
    "   -host %s   = machine name (hostname)\n"
    "                 $COLL_HOSTNAME\n"
    "\n\n";

// Counts non-overlapping matches, moving past each one found.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
  return n;
}

class PipetestProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both programs must exist; otherwise the test is skipped rather than failed.
    if (!vxtest::HaveProgram("pipetest") || !vxtest::HaveProgram("colldouble")) GTEST_SKIP() << "not built";
    id = "P" + std::to_string(::getpid());
    const std::string program = vxtest::ProgramPath("colldouble").string();
    const std::string journal = (dir / "journal.txt").string();
    // The collector double runs in its own process, with the server id and the shared-memory
    // setting in its environment.
    collector = ::fork();
    if (collector == 0) {
      ::setenv("COLL_SERVERID", id.c_str(), 1);
      ::setenv("COLL_USESHM", "1", 1);
      ::execl(program.c_str(), "colldouble", journal.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    // Waits up to 1000 * 5 ms = 5 s for the double to write "ready" to its journal.
    for (int i = 0; i < 1000 && vxtest::ReadFile(dir / "journal.txt").find("ready\n") == std::string::npos; ++i)
      ::usleep(5000);
  }
  void TearDown() override {
    // SIGTERM then waitpid, so no collector outlives its test.
    if (collector > 0) {
      ::kill(collector, SIGTERM);
      ::waitpid(collector, nullptr, 0);
    }
  }
  // Runs pipetest; its exit code, with its standard output in `out`.
  DWORD Run(const std::vector<std::string>& args, std::string& out, const std::string& server = "") {
    // The child's environment is this process's plus three settings. `server` lets a test point
    // pipetest at a server id with no collector behind it.
    std::vector<std::string> argv = {vxtest::ProgramPath("pipetest").string()};
    argv.insert(argv.end(), args.begin(), args.end());
    platform::ProcessOptions options;
    options.stdoutFile = (dir / "out.txt").string();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.push_back("COLL_SERVERID=" + (server.empty() ? id : server));
    env.push_back("COLL_USESHM=1");
    env.push_back("WAIT_TIMEOUT=2");
    options.environment = env;
    platform::ProcessHandle process;
    EXPECT_EQ(platform::CreateProcessArgv(argv, options, process), 0u);
    process.Wait(INFINITE);
    DWORD code = 0;
    process.GetExitCode(code);
    out = vxtest::ReadFile(dir / "out.txt");
    return code;
  }
  std::string Journal() { return vxtest::ReadFile(dir / "journal.txt"); }

  vxtest::TestRoot root;
  vxtest::TempDir dir;
  std::string id;
  pid_t collector = 0;
};

TEST_F(PipetestProgram, UsageAndExitCodes) {
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string out;
  };
  // Exit code 1 in all three cases. No argument stops in main. -help prints a blank line and
  // usage, then parsing finds no names, which prints the message and usage again.
  const std::vector<Case> cases = {
      {"no argument", {}, "Must specifiy one or more cursor names.\n\n" + kUsage},
      {"help only", {"-help"}, "\n" + kUsage + "Must specifiy one or more CURSOR names for request.\n\n" + kUsage},
      {"options only", {"-thread", "2"}, "Must specifiy one or more CURSOR names for request.\n\n" + kUsage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out;
    EXPECT_EQ(Run(c.args, out), 1u);
    EXPECT_EQ(out, c.out);
  }
}

TEST_F(PipetestProgram, TwoThreadsRequestEachNameOnce) {
  std::string out;
  // Without -nonstop each name is handed out once. Two threads split abc and def between them, and
  // each result prints Output:done once.
  ASSERT_EQ(Run({"-thread", "2", "abc", "def"}, out), 0u) << out;
  EXPECT_EQ(Count(out, "*********Cursor:ABC, Rows:3\n"), 1u) << out;
  EXPECT_EQ(Count(out, "*********Cursor:DEF, Rows:3\n"), 1u) << out;
  EXPECT_EQ(Count(out, "ABCAB\n\n"), 1u);
  EXPECT_EQ(Count(out, "Output:done\n"), 2u);
  // The double's journal lists each request as the uppercased NAME followed by |.
  EXPECT_EQ(Count(Journal(), "ABC|"), 1u);
  EXPECT_EQ(Count(Journal(), "DEF|"), 1u);
}

TEST_F(PipetestProgram, ThreadsWithoutANameEndAtOnce) {
  std::string out;
  // -thread5 takes its value from the same argument. Five threads print CNT = 0, and the one that
  // gets ABC also prints CNT = 1.
  ASSERT_EQ(Run({"-thread5", "abc"}, out), 0u) << out;
  EXPECT_EQ(Count(out, "**************************CNT = 0\n"), 5u) << out;
  EXPECT_EQ(Count(out, "**************************CNT = 1\n"), 1u) << out;
  EXPECT_EQ(Count(Journal(), "ABC|"), 1u);
}

TEST_F(PipetestProgram, RequestCountIsNoName) {
  // Attached and separate forms. In both, the 5 is consumed as the count, so the journal shows two
  // ABC requests and no 5.
  for (const std::vector<std::string>& args : {std::vector<std::string>{"-n5", "abc"}, {"-n", "5", "abc"}}) {
    std::string out;
    ASSERT_EQ(Run(args, out), 0u) << out;
  }
  EXPECT_EQ(Count(Journal(), "ABC|"), 2u);
  EXPECT_EQ(Count(Journal(), "5|"), 0u);
}

TEST_F(PipetestProgram, OutputModes) {
  std::string plain, hex;
  // Default mode prints zero bytes of a row as spaces. Hex mode prints rows through the dump, so
  // the plain line does not appear.
  ASSERT_EQ(Run({"nuls"}, plain), 0u);
  EXPECT_NE(plain.find("*********Cursor:NULS, Rows:1\na b \n\nOutput:done\n"), std::string::npos) << plain;
  ASSERT_EQ(Run({"-hex", "nuls"}, hex), 0u);
  EXPECT_EQ(hex.find("a b \n\n"), std::string::npos) << hex;
}

TEST_F(PipetestProgram, NoCollectorGivesAnErrorLineAndStillEnds) {
  std::string out;
  // A server id with no collector behind it: the request gets no list and the error line is
  // printed, yet the program still exits 0.
  EXPECT_EQ(Run({"abc"}, out, id + "X"), 0u);
  EXPECT_NE(out.find("error occur(null list_ptr return)\n"), std::string::npos) << out;
}

}  // namespace
