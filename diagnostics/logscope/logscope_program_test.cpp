// logscope as a program: a component traces nested calls into a log, and logscope,
// started on it the way svcdesk starts it, writes the dated copy.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "diagnostics/logscope/call_tree.h"
#include "diagnostics/logscope/line_reader.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace {

TEST(LogscopeProgramTest, StartedOnATracedLogItWritesTheDatedCopy) {
  if (!vxtest::HaveProgram("logscope") || !vxtest::HaveProgram("tracecalls")) GTEST_SKIP() << "not built";
  vxtest::TestRoot root;
  vxtest::TempDir dir;
  vxtest::ScopedEnv tz("TZ", "UTC0");
  // A window that stays open until it is stopped, whatever the backend.
  vxtest::ScopedEnv qpa("QT_QPA_PLATFORM", "offscreen");
  std::filesystem::path log = dir / "agent logs" / "agent one.log";
  std::filesystem::create_directories(log.parent_path());
  platform::ProcessOptions quiet;
  quiet.stdoutFile = (dir / "out.txt").string();
  quiet.stderrToStdout = true;
  ASSERT_EQ(platform::RunAndWait(platform::BuildCommandLine({vxtest::ProgramPath("tracecalls").string(), log.string()}),
                                 quiet),
            0u);

  // As svcdesk does: the program from its folder, the log path quoted as one argument.
  std::string command = "\"" + vxtest::ProgramPath("logscope").string() + "\" \"" + log.string() + "\"";
  platform::ProcessOptions options = quiet;
  options.workingDirectory = dir.str();
  platform::ProcessHandle p;
  ASSERT_EQ(platform::CreateProcess(command, options, p), 0u);
  std::filesystem::path copy = platform::ResolvePath(platform::GetTempPath()) / "agent one.log";
  for (int i = 0; i < 500 && !std::filesystem::exists(copy); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(std::filesystem::exists(copy)) << vxtest::ReadFile(dir / "out.txt");
  if (p.IsRunning()) { EXPECT_TRUE(p.Terminate(0)); }
  p.Wait(5000);
  EXPECT_EQ(vxtest::ReadFile(dir / "tt100.log"), " Processing File....");

  // Every record dated; the tree of the copy is the calls that were made.
  logscope::LineReader in;
  ASSERT_EQ(in.Open(copy.string()), 0u);
  logscope::CallTreeBuilder builder;
  int lines = 0;
  for (std::string_view line; in.Next(&line); ++lines) {
    EXPECT_EQ(line.substr(0, 1), "(");
    EXPECT_NE(line.find(", 20"), std::string_view::npos) << line;  // ", <year>,"
    builder.Add(line);
  }
  EXPECT_EQ(lines, 13);
  logscope::CallTree tree = builder.Finish();
  ASSERT_EQ(tree.roots.size(), 1u);
  const auto& outer = tree.items[size_t(tree.roots[0])];
  EXPECT_EQ(*outer.text, "tracecalls \"Outer\"");
  EXPECT_EQ(outer.range.first, 0);
  EXPECT_EQ(outer.range.last, 12);  // its text line "Exit is near" did not close it
  ASSERT_EQ(outer.children.size(), 2u);
  for (int m : outer.children) {
    EXPECT_EQ(*tree.items[size_t(m)].text, "tracecalls \"Middle\"");
    ASSERT_EQ(tree.items[size_t(m)].children.size(), 1u);
    EXPECT_EQ(tree.items[size_t(tree.items[size_t(m)].children[0])].image, logscope::kImageLeaf);
  }
}

}  // namespace
