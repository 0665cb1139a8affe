/*
 * Runs batch scripts through RunBatchFile and CreateProcess and checks the part of the command
 * language they support: variable expansion, argument quoting, redirection, cd, exit codes and
 * unknown commands. Each test writes a script under root.path()/drives/c, which the test addresses
 * as C:\..., and runs it. It then compares what the script and the probe program wrote to out.txt
 * or a log against exact text.
 */
#include "platform/batch.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/support/files.h"
#include "tests/support/test_root.h"
#include "tests/support/programs.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// The do/while(0) makes the macro act as one statement. GTEST_SKIP returns from the enclosing
// function, so the macro must sit in the test body itself, not in a helper.
#define REQUIRE_DOUBLES()                                                      \
  do {                                                                         \
    if (!vxtest::HaveProgram("probe"))   \
      GTEST_SKIP() << "test programs of tests/doubles are not built (VX_BIN)"; \
  } while (0)

// Traced: %~1 drops the quotes, so Plain is two words, while %1 keeps them. Variable names match
// in any case, so %greeting% finds GREETING. An undefined variable expands to nothing and %% gives
// %. Program output ends in \n, not \r\n. "cd sub" reaches Sub, so ..\out.txt is the same file.
// "exit /b 5" stops the script.
TEST(BatchTest, RunsTheSubset) {
  REQUIRE_DOUBLES();
  vxtest::TestRoot root;
  fs::path dir = root.path() / "drives/c/srv";
  fs::create_directories(dir / "Sub");
  vxtest::WriteFile(dir / "start.bat",
        "@echo off\r\n"
        "rem a comment line\r\n"
        ":: another comment\r\n"
        "set GREETING=hello\r\n"
        "set Plain=%~1\r\n"
        "echo %greeting% %1>out.txt\r\n"
        "echo %plain%;%2;%UNDEFINED%;100%%>>out.txt\r\n"
        "cd sub\r\n"
        "probe.exe out %GREETING% exit 3 >> ..\\out.txt\r\n"
        "echo level %ERRORLEVEL%>>..\\out.txt\r\n"
        "probe cwd env GREETING >> ..\\out.txt 2>&1\r\n"
        "exit /b 5\r\n"
        "echo not reached>>..\\out.txt\r\n");
  ProcessOptions opt;
  opt.workingDirectory = R"(C:\srv)";
  DWORD code = 0;
  // The upper-case path still finds srv/start.bat, so name lookup ignores case.
  ASSERT_EQ(RunBatchFile(R"(C:\SRV\START.BAT)", {"two words", "x"}, opt, code), ERROR_SUCCESS);
  EXPECT_EQ(code, 5u);
  EXPECT_EQ(vxtest::ReadFile(dir / "out.txt"),
            "hello \"two words\"\r\n"
            "two words;x;;100%\r\n"
            "hello\n"
            "level 3\r\n" +
                (dir / "Sub").string() + "\nhello\n");
  // The script's set commands stay inside the batch and do not change this process's environment.
  EXPECT_NE(getenv("PLAIN") ? std::string(getenv("PLAIN")) : "", "two words");  // ours untouched
}

// The test environment holds only PATH, so %CLASSPATH% starts empty and the result begins with
// ";". The program gets native form: the drive maps under the root, the empty entry and the
// leading blank are dropped, slashes become "/" and entries are joined by ":".
TEST(BatchTest, ProgramsGetTheClassPathInNativeForm) {
  REQUIRE_DOUBLES();
  vxtest::TestRoot root;
  fs::path dir = root.path() / "drives/c/app";
  fs::create_directories(dir);
  vxtest::WriteFile(dir / "run.bat",
                    "@echo off\r\n@set CLASSPATH=%CLASSPATH%;C:\\lib\\a.jar;; .\\classes\\b.jar\r\n"
                    "probe env CLASSPATH > out.txt\r\necho %CLASSPATH%>> out.txt\r\n");
  ProcessOptions opt;
  opt.workingDirectory = R"(C:\app)";
  opt.environment = std::vector<std::string>{"PATH=" + std::string(getenv("PATH") ? getenv("PATH") : "")};
  DWORD code = 0;
  ASSERT_EQ(RunBatchFile(R"(C:\app\run.bat)", {}, opt, code), ERROR_SUCCESS);
  // The program sees native paths joined by ":"; the batch itself keeps the Windows text.
  EXPECT_EQ(vxtest::ReadFile(dir / "out.txt"), (root.path() / "drives/c/lib/a.jar").string() +
                                                   ":./classes/b.jar\n;C:\\lib\\a.jar;; .\\classes\\b.jar\r\n");
}

// Without an exit command the batch's code is the last program's. An unknown command yields 9009
// and a message on stderr. A missing script is an error of RunBatchFile itself and never reaches
// `code`.
TEST(BatchTest, ExitCodeIsTheLastProgramsAndUnknownCommandsFail) {
  REQUIRE_DOUBLES();
  vxtest::TestRoot root;
  fs::path bat = root.path() / "last.cmd";
  vxtest::WriteFile(bat, "@echo off\nprobe exit 4\n");
  DWORD code = 0;
  ASSERT_EQ(RunBatchFile(bat.string(), {}, {}, code), ERROR_SUCCESS);
  EXPECT_EQ(code, 4u);

  // The same script file is rewritten, and the working directory is set so err.txt lands in the
  // root.
  vxtest::WriteFile(bat, "@echo off\nno-such-command-xyz a b 2> err.txt\n");
  ProcessOptions opt;
  opt.workingDirectory = root.path().string();
  ASSERT_EQ(RunBatchFile(bat.string(), {}, opt, code), ERROR_SUCCESS);
  EXPECT_EQ(code, 9009u);
  EXPECT_NE(vxtest::ReadFile(root.path() / "err.txt").find("'no-such-command-xyz' is not recognized"), std::string::npos);

  EXPECT_EQ(RunBatchFile((root.path() / "missing.bat").string(), {}, {}, code), ERROR_FILE_NOT_FOUND);
}

// The command line quotes the script path, and %* passes "b c" on with its quotes. With
// appendOutput set, the existing "kept" line survives. "exit /b %1" makes the exit code 6.
TEST(BatchTest, StartsAsAProcessWithItsOutputRedirected) {
  REQUIRE_DOUBLES();
  vxtest::TestRoot root;
  vxtest::WriteFile(root.path() / "drives/c/scripts/run.bat",
        "@echo off\r\necho args %*\r\nprobe out from-program\r\nexit /b %1\r\n");
  vxtest::WriteFile(root.path() / "log.txt", "kept\n");
  ProcessOptions opt;
  opt.stdoutFile = (root.path() / "log.txt").string();
  opt.appendOutput = true;
  ProcessHandle p;
  ASSERT_EQ(CreateProcess(R"("C:\Scripts\RUN.BAT" 6 "b c")", opt, p), ERROR_SUCCESS);
  ASSERT_EQ(p.Wait(20000), WAIT_OBJECT_0);
  DWORD code = 0;
  EXPECT_TRUE(p.GetExitCode(code));
  EXPECT_EQ(code, 6u);
  EXPECT_EQ(vxtest::ReadFile(root.path() / "log.txt"), "kept\nargs 6 \"b c\"\r\nfrom-program\n");
}

}  // namespace
