// The program runners with real child programs: output to a file, waiting or not, programs
// that cannot start, the editor, and the [PostLaunch] sections.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "framework/headless.h"
#include "platform/errors.h"
#include "platform/process.h"
#include "platform/root.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/prompts/post_launch_runner.h"
#include "svcdesk/core/prompts/prompts_engine.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;

namespace {

class RunnerTest : public ::testing::Test {
 protected:
  RunnerTest() {
    // The recording program is copied to C:\bin so templates and the editor setting can name it by
    // that path.
    fs::create_directories(root.Drive() / "bin");
    fs::copy_file(vxtest::TestData("record"), root.Drive() / "bin/record");
  }
  void SetUp() override {
    // The test is skipped rather than failed when the helper programs were not built.
    if (!vxtest::HaveProgram("probe")) GTEST_SKIP() << "the probe of tests/doubles was not built";
  }
  std::string Recorded() const { return vxtest::ReadFile(records.path() / "record.txt"); }

  vxtest::TestRoot root;
  vxtest::TempDir records;
  // The recording program writes its arguments, one run per line, to the file named here, which
  // Recorded reads back.
  vxtest::ScopedEnv recordFile{"RECORD_FILE", (records.path() / "record.txt").c_str()};
  // Each test starts outside batch mode.
  vxtest::ScopedValue<BOOL> batch{g_bBatchMode, FALSE};
};

// A waiting run with an existing log appends the command line and CRLF after the old text, then
// the child's output and error text, and returns exit code 3. The quoted "two words" arrives as
// one argument.
TEST_F(RunnerTest, RunToFileAppendsHeaderAndOutput) {
  vxtest::WriteFile(root.Drive() / "logs/run.log", "earlier\r\n");
  CPromptsEngine engine;
  DWORD code = engine.RunToFile("probe out hello err oops \"out\" \"two words\" exit 3", TRUE, WORD(SW_SHOWNORMAL), 0,
                                "C:\\logs\\run.log");
  EXPECT_EQ(code, 3u);
  EXPECT_EQ(vxtest::ReadFile(root.Drive() / "logs/run.log"),
            "earlier\r\nprobe out hello err oops \"out\" \"two words\" exit 3\r\nhello\noops\ntwo words\n");

  // A new file is made; without an output file nothing is redirected.
  EXPECT_EQ(engine.RunToFile("probe exit 0", TRUE, WORD(SW_SHOWNORMAL), platform::DETACHED_PROCESS, "C:\\logs\\new.log"),
            0u);
  // A new file gets only the header line, since this program prints nothing.
  EXPECT_EQ(vxtest::ReadFile(root.Drive() / "logs/new.log"), "probe exit 0\r\n");
  // With an empty output file name the run still waits and returns the exit code.
  EXPECT_EQ(engine.RunToFile("probe exit 9", TRUE, WORD(SW_SHOWNORMAL), platform::DETACHED_PROCESS, ""), 9u);
}

TEST_F(RunnerTest, RunToFileWithoutWaitingAndWithoutAProgram) {
  CPromptsEngine engine;
  // An output file that cannot be opened stops the run before it starts.
  EXPECT_EQ(engine.RunToFile("probe out x", TRUE, WORD(SW_SHOWNORMAL), 0, "C:\\logs\\slow.log"), ERROR_PATH_NOT_FOUND);
  fs::create_directories(root.Drive() / "logs");
  DWORD code = engine.RunToFile("probe sleep 300 out done", FALSE, WORD(SW_SHOWNORMAL), 0, "C:\\logs\\slow.log");
  // Without waiting, RunToFile returns STILL_ACTIVE at once.
  EXPECT_EQ(code, STILL_ACTIVE);
  // The program goes on alone and finishes.
  fs::path log = root.Drive() / "logs/slow.log";
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // Polls for up to ten seconds until the detached program's output shows up.
  while (vxtest::ReadFile(log).find("\ndone") == std::string::npos && std::chrono::steady_clock::now() < until)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(vxtest::ReadFile(log), "probe sleep 300 out done\r\ndone\n");

  // A bare missing program name and a path in a missing folder give different start errors.
  EXPECT_EQ(engine.RunToFile("no-such-program-here", TRUE, WORD(SW_SHOWNORMAL), 0, ""), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(engine.RunToFile("C:\\nowhere\\tool.exe -x", TRUE, WORD(SW_SHOWNORMAL), 0, ""), ERROR_PATH_NOT_FOUND);
}

TEST_F(RunnerTest, EditFileRunsTheEditorCommand) {
  // %1 becomes the file path, and RECORD_EXIT makes the recording program exit with 7, which
  // EditFile returns.
  platform::SetRootSetting(root.path(), "commands", "editor", (root.Drive() / "bin/record").string() + " %1");
  vxtest::WriteFile(root.Drive() / "My Files/agent cfg.txt", "x");
  vxtest::ScopedEnv exitCode("RECORD_EXIT", "7");
  CPromptsEngine engine;
  EXPECT_EQ(engine.EditFile("C:\\My Files\\agent cfg.txt", TRUE), 7u);
  // One argument, blanks and all.
  EXPECT_EQ(Recorded(), (root.Drive() / "My Files/agent cfg.txt").string() + "\n");

  platform::SetRootSetting(root.path(), "commands", "editor", (root.Drive() / "bin/missing").string() + " %1");
  // An editor program that does not exist gives the start error instead of an exit code.
  EXPECT_EQ(engine.EditFile("C:\\My Files\\agent cfg.txt", TRUE), ERROR_FILE_NOT_FOUND);
}

TEST_F(RunnerTest, RunAndWait) {
  CPostLaunchRunner runner;
  // The exit code comes back once the program ends, and a program that cannot start gives its
  // start error.
  EXPECT_EQ(runner.RunAndWait("probe sleep 50 exit 4"), 4u);
  EXPECT_EQ(runner.RunAndWait("no-such-program-here"), ERROR_FILE_NOT_FOUND);
}

TEST_F(RunnerTest, EveryPostLaunchSectionRuns) {
  // Two sections match, the lower-case one included. The blank line is skipped and [Other] is
  // never run. The empty prompt runs without a box, and the lines with no program or with a type
  // other than TYPE are ignored.
  vxtest::WriteFile(root.Drive() / "Agent/temp.ini",
                    "[PostLaunch]\r\n"
                    "\"Start the first\"=TYPE.C:\\bin\\record first\r\n"
                    "\r\n"
                    "\"Start the second\"=TYPE.C:\\bin\\record second\r\n"
                    "[Other]\r\n"
                    "\"Not here\"=TYPE.C:\\bin\\record other\r\n"
                    "[postlaunch]\r\n"
                    "\"\"=TYPE.C:\\bin\\record \"third one\"\r\n"
                    "\"No program\"=TYPE\r\n"
                    "\"Not a command\"=KIND.C:\\bin\\record never\r\n");
  {
    vx::headless::Session ui;
    // The two boxes of the first section get Yes, then No, so "first" runs, "second" does not, and
    // "third one" runs without asking.
    ui.AnswerMessageBox(0, IDYES);
    ui.AnswerMessageBox(0, IDNO);
    CPostLaunchRunner runner;
    runner.RunPostLaunch("YOE", "C:\\Agent\\temp.ini", "Universal Agent ");
    EXPECT_EQ(Recorded(), "first\nthird one\n");
    auto boxes = ui.MessageBoxes();
    ASSERT_EQ(boxes.size(), 2u);
    EXPECT_EQ(boxes[0].request.text, "Start the first");
    EXPECT_EQ(boxes[1].request.text, "Start the second");
    // Only the button and icon bits are compared.
    EXPECT_EQ(boxes[0].request.type & 0xFF, MB_YESNO | MB_ICONQUESTION);
  }
  // In batch mode nothing runs; a missing file does nothing.
  fs::remove(records.path() / "record.txt");
  // Batch mode is set before the runner is built, because the runner reads it only in its
  // constructor.
  g_bBatchMode = TRUE;
  vx::headless::Session ui;
  CPostLaunchRunner batchRunner;
  batchRunner.RunPostLaunch("YOE", "C:\\Agent\\temp.ini", "Universal Agent");
  // A missing template returns without running or showing anything.
  batchRunner.RunPostLaunch("YOE", "C:\\Agent\\missing.ini", "Universal Agent");
  EXPECT_EQ(Recorded(), "");
  EXPECT_EQ(ui.MessageBoxes().size(), 0u);
}

}  // namespace
