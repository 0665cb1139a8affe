/*
 * Tests of the platform process layer. They cover splitting and building Windows-style command
 * lines, finding programs through the computer root, and starting programs with redirected output,
 * a working directory and an environment. They also cover waits, exit codes, polite and forced
 * stops, process listing, reaping, and detached starts. Most tests need the built helper programs
 * (argdump, probe, sleeper) and skip when they are missing. A TestRoot gives each test its own
 * computer root, where a path such as C:\logs resolves to root/drives/c/logs in any letter case.
 * Time-outs are checked on a FakeClock installed through ScopedClock, so long limits run on a
 * clock the test controls.
 */
#include "platform/process.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "platform/clock.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"
#include "tests/support/programs.h"

// Read by EnvWith to copy the test's own environment into a child's environment.
extern char** environ;

namespace fs = std::filesystem;
using namespace platform;

namespace {

fs::path BinDir() { return vxtest::ProgramDir(); }

// The presence of argdump stands for the whole set of helper programs. The do/while(0) wrapper
// makes the macro act as one statement after an if.
#define REQUIRE_DOUBLES()                                                        \
  do {                                                                           \
    if (!vxtest::HaveProgram("argdump"))   \
      GTEST_SKIP() << "test programs of tests/doubles are not built (VX_BIN)";   \
  } while (0)

// Copies every variable of this process and appends one entry. The child then keeps PATH and the
// rest, and also gets a setting such as ARGDUMP_FILE.
std::vector<std::string> EnvWith(const std::string& entry) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back(entry);
  return env;
}

// Places a built program under the computer root, as if installed there.
void Install(const std::string& program, const fs::path& target) {
  fs::create_directories(target.parent_path());
  fs::copy_file(BinDir() / program, target, fs::copy_options::overwrite_existing);
}

// Polls at most 500 times, 10 ms apart, so it gives up after about five seconds.
bool WaitForFile(const fs::path& p) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(p)) return true;
    usleep(10000);
  }
  return false;
}

// Backslashes are literal unless they come before a quote. Three backslashes and a quote
// ("a\\\"b") give one backslash and a literal quote. Four backslashes and a quote give two
// backslashes and open a quoted run. Inside quotes a doubled quote gives a literal quote and
// quoting stays on, so a"b"" c d yields ab" c d. Shell characters (;, $, `, ', |) are ordinary
// text.
TEST(CommandLineTest, SplitsTheWindowsWay) {
  struct Case {
    const char* line;
    std::vector<std::string> want;
  } cases[] = {
      {R"("C:\Program Files\tool.exe" -a "b c" d;rm)", {R"(C:\Program Files\tool.exe)", "-a", "b c", "d;rm"}},
      {R"(C:\dir\prog.exe  x)", {R"(C:\dir\prog.exe)", "x"}},
      {R"(p "abc" d e)", {"p", "abc", "d", "e"}},
      {R"(p a\\b d"e f"g h)", {"p", R"(a\\b)", "de fg", "h"}},
      {R"(p a\\\"b c d)", {"p", R"(a\"b)", "c", "d"}},
      {R"(p a\\\\"b c" d e)", {"p", R"(a\\b c)", "d", "e"}},
      {R"(p a"b"" c d)", {"p", R"(ab" c d)"}},
      {R"(p "" x)", {"p", "", "x"}},
      {"p\ta\t\tb  ", {"p", "a", "b"}},
      {R"(p trailing\\)", {"p", R"(trailing\\)"}},
      {R"(p $(rm) `x` 'y z' |&>)", {"p", "$(rm)", "`x`", "'y", "z'", "|&>"}},
      {R"("C:\a\" rest)", {R"(C:\a\)", "rest"}},  // no escapes in the program name
      {"", {}},
      {"   ", {}},
  };
  // Streaming c.line names the input of any case that fails.
  for (const auto& c : cases) EXPECT_EQ(CommandLineToArgv(c.line), c.want) << c.line;
}

// The argument list holds the hard cases for quoting: an empty argument, an embedded quote,
// trailing backslashes (which must be doubled before a closing quote), a tab and a UNC-style path.
// Building and then splitting must return the list unchanged.
TEST(CommandLineTest, QuotingRoundTrips) {
  std::vector<std::string> argv = {R"(C:\Program Files\x.exe)", "", "plain", "two words", R"(q"uote)",
                                   R"(end\)", R"(end with blank\ )", R"(a\\"b)", "tab\there", R"(\\server\share\)"};
  EXPECT_EQ(CommandLineToArgv(BuildCommandLine(argv)), argv);
}

// From the expected dump, argdump writes each argument after the program name on its own line to
// the file named by ARGDUMP_FILE.
TEST(ProcessTest, ArgumentsReachTheProgramUnchanged) {
  REQUIRE_DOUBLES();
  vxtest::TestRoot root;
  Install("argdump", root.path() / "drives/c/Program Files/tool.exe");
  fs::path dump = root.path() / "args.txt";
  ProcessOptions opt;
  opt.environment = EnvWith("ARGDUMP_FILE=" + dump.string());
  fs::path marker = root.path() / "rm-ran";
  ProcessHandle p;
  // The quoted program name with a space resolves to the copy installed under
  // root/drives/c/Program Files.
  ASSERT_EQ(CreateProcess(R"("C:\Program Files\tool.exe" -a "b c" d;rm)", opt, p), ERROR_SUCCESS);
  ASSERT_EQ(p.Wait(10000), WAIT_OBJECT_0);
  EXPECT_EQ(vxtest::ReadFile(dump), "-a\nb c\nd;rm\n");

  // Nothing a shell would act on is acted on.
  std::string line = R"("C:\Program Files\tool.exe" $(touch )" + marker.string() + ") `touch " + marker.string() + "` *";
  ASSERT_EQ(CreateProcess(line, opt, p), ERROR_SUCCESS);
  ASSERT_EQ(p.Wait(10000), WAIT_OBJECT_0);
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_EQ(vxtest::ReadFile(dump), "$(touch\n" + marker.string() + ")\n`touch\n" + marker.string() + "`\n*\n");
}

TEST(ProcessTest, FindsProgramsInTheSearchOrder) {
  REQUIRE_DOUBLES();
  vxtest::TestRoot root;
  DWORD err = 0;
  // A bare X.exe is the built program X.
  EXPECT_EQ(FindProgram("ARGDUMP.EXE", &err), BinDir() / "argdump");
  // The search ignores letter case and a trailing ".exe", and looks in the built-program folder
  // first.
  EXPECT_EQ(FindProgram("argdump"), BinDir() / "argdump");
  // A path maps through the computer root, any case, with or without ".exe" on disk.
  Install("probe", root.path() / "drives/c/tools/probe");
  EXPECT_EQ(FindProgram(R"(C:\TOOLS\Probe.exe)"), root.path() / "drives/c/tools/probe");
  // The system folder of the root comes after the built programs.
  Install("probe", root.path() / "drives/c/windows/system32/sysonly");
  EXPECT_EQ(FindProgram("SYSONLY.EXE"), root.path() / "drives/c/windows/system32/sysonly");

  // A bare name found nowhere gives ERROR_FILE_NOT_FOUND. A missing folder or an unknown UNC
  // server gives ERROR_PATH_NOT_FOUND.
  EXPECT_TRUE(FindProgram("no-such-program-xyz.exe", &err).empty());
  EXPECT_EQ(err, ERROR_FILE_NOT_FOUND);
  EXPECT_TRUE(FindProgram(R"(C:\nowhere\x.exe)", &err).empty());
  EXPECT_EQ(err, ERROR_PATH_NOT_FOUND);
  EXPECT_TRUE(FindProgram(R"(\\NOSUCH\C$\x.exe)", &err).empty());
  EXPECT_EQ(err, ERROR_PATH_NOT_FOUND);

  ProcessHandle p;
  // A failed start returns the error, also sets it as the last error, and leaves the handle
  // invalid.
  EXPECT_EQ(CreateProcess("no-such-program-xyz.exe a b", {}, p), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_FALSE(p.Valid());
}

// As the expected files show, probe writes the word after "out" to stdout and the word after "err"
// to stderr. The first run appends "first" to "old line". The second also sends stderr into the
// same log.
TEST(ProcessTest, RedirectsOutputTruncatedOrAppended) {
  REQUIRE_DOUBLES();
  vxtest::TestRoot root;
  fs::path log = root.path() / "drives/c/logs/run.log";
  vxtest::WriteFile(log, "old line\n");
  ProcessOptions opt;
  opt.stdoutFile = R"(C:\LOGS\run.log)";
  opt.appendOutput = true;
  EXPECT_EQ(RunAndWait("probe.exe out first err problem", opt), 0u);
  EXPECT_EQ(vxtest::ReadFile(log), "old line\nfirst\n");

  opt.stderrToStdout = true;
  EXPECT_EQ(RunAndWait("probe.exe out second err problem", opt), 0u);
  EXPECT_EQ(vxtest::ReadFile(log), "old line\nfirst\nsecond\nproblem\n");

  opt.appendOutput = false;
  opt.stderrToStdout = false;
  opt.stderrFile = R"(C:\logs\err.log)";
  // With appendOutput off the log is truncated to "third", and stderr goes to its own file.
  EXPECT_EQ(RunAndWait("probe.exe out third err oops", opt), 0u);
  EXPECT_EQ(vxtest::ReadFile(log), "third\n");
  EXPECT_EQ(vxtest::ReadFile(root.path() / "drives/c/logs/err.log"), "oops\n");

  // An output path that cannot resolve fails the start with ERROR_PATH_NOT_FOUND.
  opt.stdoutFile = R"(\\NOSUCH\C$\x.log)";
  ProcessHandle p;
  EXPECT_EQ(CreateProcess("probe.exe", opt, p), ERROR_PATH_NOT_FOUND);
}

TEST(ProcessTest, WorkingDirectoryAndEnvironment) {
  REQUIRE_DOUBLES();
  vxtest::TestRoot root;
  fs::create_directories(root.path() / "drives/c/Work Dir");
  ProcessOptions opt;
  // The lower-case "work dir" still resolves to the "Work Dir" folder on disk.
  opt.workingDirectory = R"(C:\work dir)";
  opt.environment = std::vector<std::string>{"VX_ONE=first value", "PATH=/usr/bin"};
  opt.stdoutFile = (root.path() / "out.txt").string();
  EXPECT_EQ(RunAndWait("probe cwd env VX_ONE env HOME", opt), 0u);
  // The environment given replaces the inherited one, so HOME is unset and its line is empty.
  EXPECT_EQ(vxtest::ReadFile(root.path() / "out.txt"), (root.path() / "drives/c/Work Dir").string() + "\nfirst value\n\n");

  opt.workingDirectory = R"(C:\missing)";
  ProcessHandle p;
  EXPECT_EQ(CreateProcess("probe", opt, p), ERROR_PATH_NOT_FOUND);
}

TEST(ProcessTest, ExitCodesWaitsAndStillActive) {
  REQUIRE_DOUBLES();
  ProcessHandle p;
  // While probe sleeps, the exit code reads STILL_ACTIVE and a zero-length wait times out.
  ASSERT_EQ(CreateProcess("probe sleep 300 exit 7", {}, p), ERROR_SUCCESS);
  DWORD code = 0;
  EXPECT_TRUE(p.GetExitCode(code));
  EXPECT_EQ(code, STILL_ACTIVE);
  EXPECT_EQ(p.Wait(0), WAIT_TIMEOUT);
  EXPECT_EQ(p.Wait(INFINITE), WAIT_OBJECT_0);
  EXPECT_TRUE(p.GetExitCode(code));
  EXPECT_EQ(code, 7u);
  EXPECT_FALSE(IsProcessAlive(p.Id()));

  // TerminateProcess gives the code it was asked for.
  ASSERT_EQ(CreateProcess("probe sleep 20000", {}, p), ERROR_SUCCESS);
  // Terminate ends the program with the given code, 42.
  EXPECT_TRUE(p.Terminate(42));
  EXPECT_EQ(p.Wait(10000), WAIT_OBJECT_0);
  EXPECT_TRUE(p.GetExitCode(code));
  EXPECT_EQ(code, 42u);

  ProcessHandle none;
  // A handle that was never opened fails waits with WAIT_FAILED.
  EXPECT_EQ(none.Wait(0), WAIT_FAILED);
  EXPECT_EQ(OpenProcess(0x7FFFFFF0u, none), ERROR_INVALID_PARAMETER);
}

TEST(ProcessTest, WaitTimeOutRunsOnTheInstalledClock) {
  REQUIRE_DOUBLES();
  ProcessHandle p;
  ASSERT_EQ(CreateProcess("probe sleep 20000", {}, p), ERROR_SUCCESS);
  {
    // The fake clock starts at 1000 ms. A 90000 ms time-out that ends with the clock at or past
    // 91000 shows the wait measured its limit on the installed clock.
    FakeClock fake(1000);
    ScopedClock use(fake);
    EXPECT_EQ(p.Wait(90000), WAIT_TIMEOUT);
    EXPECT_GE(fake.NowMs(), 91000u);
  }
  // Ends and reaps the sleeper after the real clock is back.
  p.Terminate(0);
  p.Wait(INFINITE);
}

TEST(ProcessTest, PoliteStopThenForcedAfterTheTimeOut) {
  REQUIRE_DOUBLES();
  vxtest::TestRoot root;
  // A program that takes the polite stop ends by itself.
  ProcessHandle polite;
  ASSERT_EQ(CreateProcess("probe sleep 20000", {}, polite), ERROR_SUCCESS);
  usleep(50000);
  // A result of 1 means the program ended on the polite request within its time-out.
  EXPECT_EQ(TerminatePolitely(polite.Id(), 10000), 1);

  // One that ignores it is ended by force once its time-out has passed.
  fs::path ready = root.path() / "ready";
  ProcessOptions opt;
  opt.environment = EnvWith("SLEEPER_READY=" + ready.string());
  ProcessHandle stubborn;
  ASSERT_EQ(CreateProcess("sleeper.exe", opt, stubborn), ERROR_SUCCESS);
  // The ready file shows the sleeper is running before it is asked to stop.
  ASSERT_TRUE(WaitForFile(ready));
  {
    FakeClock fake;
    ScopedClock use(fake);
    // A result of 2 means the program was ended by force. The fake clock at 5000 or more shows the
    // full time-out passed on it first.
    EXPECT_EQ(TerminatePolitely(stubborn.Id(), 5000), 2);
    EXPECT_GE(fake.NowMs(), 5000u);
  }
  EXPECT_EQ(stubborn.Wait(5000), WAIT_OBJECT_0);
  DWORD code = 1;
  stubborn.GetExitCode(code);
  EXPECT_EQ(code, 0u);
  // A result of 0 means the process could not be opened.
  EXPECT_EQ(TerminatePolitely(stubborn.Id(), 10), 0);  // gone: cannot be opened
}

TEST(ProcessTest, ListsProcessesWithImagesAndLeavesNoZombies) {
  REQUIRE_DOUBLES();
  ProcessHandle p;
  ASSERT_EQ(CreateProcess("sleeper 20000", {}, p), ERROR_SUCCESS);
  bool listed = false;
  for (const ProcessEntry& e : ListProcesses()) {
    if (e.pid != p.Id()) continue;
    listed = true;
    // The entry reports the canonical path of the running image, and this test process as the
    // parent.
    EXPECT_EQ(e.imagePath, fs::canonical(BinDir() / "sleeper"));
    EXPECT_EQ(e.parentPid, DWORD(getpid()));
  }
  EXPECT_TRUE(listed);
  // The lookup ignores case and the ".exe" suffix, as in FindProgram.
  auto found = FindProcessesByName("SLEEPER.EXE");
  EXPECT_TRUE(std::any_of(found.begin(), found.end(), [&](const ProcessEntry& e) { return e.pid == p.Id(); }));
  p.Terminate(0);
  p.Wait(INFINITE);

  // A child whose handle was closed before it ended is still reaped.
  ProcessHandle q;
  // The handle is closed before probe has ended. The /proc entry must still vanish within about
  // five seconds.
  ASSERT_EQ(CreateProcess("probe exit 0", {}, q), ERROR_SUCCESS);
  DWORD pid = q.Id();
  q.Close();
  fs::path proc = "/proc/" + std::to_string(pid);
  for (int i = 0; i < 500 && fs::exists(proc); ++i) {
    usleep(10000);
    ListProcesses();
  }
  EXPECT_FALSE(fs::exists(proc));
}

TEST(ProcessTest, DetachedChildOutlivesItsStarter) {
  REQUIRE_DOUBLES();
  vxtest::TestRoot root;
  // Orphans come back to this process, so the test can reap what it started.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  fs::path ready = root.path() / "ready";
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  // A forked starter creates the detached sleeper and sends its pid (0 if the start failed)
  // through the pipe. It then leaves with _exit, which skips the test framework's exit handlers in
  // the copy.
  pid_t starter = fork();
  ASSERT_GE(starter, 0);
  if (starter == 0) {
    ProcessOptions opt;
    opt.detached = true;
    opt.environment = EnvWith("SLEEPER_READY=" + ready.string());
    ProcessHandle h;
    DWORD pid = CreateProcess("sleeper 20000", opt, h) == ERROR_SUCCESS ? h.Id() : 0;
    (void)!write(fds[1], &pid, sizeof pid);
    _exit(0);
  }
  // Closing the write end here means read returns 0 instead of blocking if the starter dies
  // without writing.
  close(fds[1]);
  DWORD pid = 0;
  ASSERT_EQ(read(fds[0], &pid, sizeof pid), ssize_t(sizeof pid));
  close(fds[0]);
  int status = 0;
  // Once the starter is reaped, the sleeper is orphaned and comes back to this subreaper, so the
  // waitpid below can reap it.
  waitpid(starter, &status, 0);
  ASSERT_NE(pid, 0u);
  ASSERT_TRUE(WaitForFile(ready));
  EXPECT_TRUE(IsProcessAlive(pid));
  EXPECT_EQ(getsid(pid_t(pid)), pid_t(pid));  // its own session, away from our terminal
  kill(pid_t(pid), SIGKILL);
  waitpid(pid_t(pid), &status, 0);
  EXPECT_FALSE(IsProcessAlive(pid));
  // Restores normal orphan handling for the tests that follow.
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

}  // namespace
