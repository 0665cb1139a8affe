// hoststat run as a program: its usage text, its commands and exit codes, CPU and PSS over
// fixture blocks and over /proc, SSM on a process that holds a statement record, PCT on the
// root's drive.
#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/perfdata_fixture.h"
#include "platform/process.h"
#include "platform/root.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_root.h"

namespace fs = std::filesystem;
using namespace platform;

namespace {

// A finished run: its exit code and all of its standard output and error.
struct Outcome {
  DWORD code = 0;
  std::string out, err;
};

// kEmptyAnswer with the newline that Pss adds.
constexpr const char* kEmpty = "->0 0 0 0 - 0 N/A 0 N/A 0\n";

class Hoststat : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!vxtest::HaveProgram("hoststat")) GTEST_SKIP() << "hoststat was not built";
  }

  // Each run writes the same "out" and "err" files, so every Outcome reflects that run only. The
  // wait is up to 60 seconds.
  Outcome Start(std::vector<std::string> args) {
    args.insert(args.begin(), vxtest::ProgramPath("hoststat").string());
    ProcessOptions opt;
    opt.stdoutFile = (m_tmp / "out").string();
    opt.stderrFile = (m_tmp / "err").string();
    ProcessHandle p;
    Outcome r;
    EXPECT_EQ(CreateProcessArgv(args, opt, p), ERROR_SUCCESS);
    EXPECT_EQ(p.Wait(60000), WAIT_OBJECT_0);
    p.GetExitCode(r.code);
    r.out = vxtest::ReadFile(m_tmp / "out");
    r.err = vxtest::ReadFile(m_tmp / "err");
    return r;
  }

  // A double started in the background; its first output line once it has one.
  std::string Background(const std::string& program, const std::vector<std::string>& args, ProcessHandle& p) {
    std::vector<std::string> argv = {vxtest::ProgramPath(program).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    ProcessOptions opt;
    opt.stdoutFile = (m_tmp / (program + ".out")).string();
    EXPECT_EQ(CreateProcessArgv(argv, opt, p), ERROR_SUCCESS);
    // Polls every 5 ms, up to 10 seconds in all.
    for (int i = 0; i < 2000; ++i) {
      std::string text = vxtest::ReadFile(m_tmp / (program + ".out"));
      if (text.find('\n') != std::string::npos) return text.substr(0, text.find('\n'));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ADD_FAILURE() << program << " did not start";
    return {};
  }

  // Titles, processors, a Process and a Thread object with the Part's counters.
  static FixturePerfProvider Fixture() {
    FixturePerfProvider fx;
    // Title index and name pairs that LoadIndexes resolves.
    const std::pair<DWORD, const char*> titles[] = {
        {6, "% Processor Time"}, {178, "Working Set Peak"}, {180, "Working Set"}, {230, "Process"}, {232, "Thread"},
        {684, "Elapsed Time"},   {784, "ID Process"},       {804, "ID Thread"}};
    for (auto [i, n] : titles) fx.AddTitle(i, n);
    fx.SetProcessorCount(4);
    // The Process object has PerfTime 1e9 and PerfFreq 1e7.
    PerfObjectData& p = fx.AddObject(230, 1000000000, 10000000);
    // The counter order fixes the order of each instance's values: ID Process, % Processor Time,
    // Elapsed Time.
    p.counters = {{784, PERF_COUNTER_RAWCOUNT, 4}, {6, PERF_100NSEC_TIMER, 8}, {684, PERF_ELAPSED_TIME, 8}};
    // The first instance gives the elapsed start of 2e8 that Cpu uses.
    p.instances.push_back({"first", -1, 0, 0, {7, 5, 200000000}});
    // Matched case-insensitively as the idle process, with 4e8 of processor time.
    p.instances.push_back({"IDLE", -1, 0, 0, {0, 400000000, 1}});
    // The Thread object has PerfTime 5e7 and PerfFreq 1e7.
    PerfObjectData& t = fx.AddObject(232, 50000000, 10000000);
    // Here the values are % Processor Time, Elapsed Time, ID Thread.
    t.counters = {{6, PERF_100NSEC_TIMER, 8}, {684, PERF_ELAPSED_TIME, 8}, {804, PERF_COUNTER_RAWCOUNT, 4}};
    // (5e7 - 3e7) / 1e7 gives 2 seconds elapsed, and 5e6 ticks give 0.5 s of CPU.
    t.instances.push_back({"db/0", -1, 230, 1, {5000000, 30000000, 11}});
    t.instances.push_back({"db/1", -1, 230, 1, {0, 50000000, 12}});
    t.instances.push_back({"db/2", -1, 230, 1, {20000000, 40000000, 13}});
    return fx;
  }

  vxtest::TestRoot m_root;
  vxtest::TempDir m_tmp;
};

TEST_F(Hoststat, UsageText) {
  const char* usage =
      "\n\nOptions:\n OSV\t = Get OS name and version number\n CPU\t = Get CPU busy percentage (ticks)\n"
      "\t\t   ncpu busyticks totalticks (/4096)\n PCT\t= Get file system percent full\n PSS\t = Get process/thread "
      "stats\n\n\n";
  // The usage text plus the newline that HoststatMain adds.
  Outcome none = Start({});
  EXPECT_EQ(none.code, 1u);
  EXPECT_EQ(none.out, usage);
  // A lone "-dddd" leaves no command, so the usage is printed.
  Outcome onlyDebug = Start({"-dddd"});
  EXPECT_EQ(onlyDebug.code, 1u);
  EXPECT_EQ(onlyDebug.out, usage);
}

TEST_F(Hoststat, CommandsAndExitCodes) {
  ASSERT_EQ(Fixture().SaveToRoot(m_root.path()), ERROR_SUCCESS);
  // The settings that make OSV print "WinNT 6.1".
  SetRootSetting(m_root.path(), "system", "major", "6");
  SetRootSetting(m_root.path(), "system", "minor", "1");
  // The file used by -filein also carries the quoted 'PSS' command.
  vxtest::WriteFile(m_tmp / "args", "-dbtype ybj\r\n'PSS' 10\r\n");
  struct {
    std::vector<std::string> args;
    DWORD code;
    const char* out;
    const char* err;  // a part of standard error
  } rows[] = {
      {{"osv"}, 0, "WinNT 6.1", ""},
      {{"-dbtype", "ybj", "PSS", "10"}, 0, kEmpty, ""},
      {{"-filein", (m_tmp / "args").string()}, 0, kEmpty, ""},
      {{"-dbtype", "xyz", "PSS", "10"}, 1, "", "NOS0014E HOSTSTAT"},
      {{"bogus"}, 1, "", "Invalid option passed: bogus"},
      {{"PCT"}, 1, "", "NOS0020E"},
      {{"PCT", "Q:\\nowhere"}, 1, "", "NOS0021E"},
      {{"SSM", "1"}, 12, "SSM0001S", "Invalid Number of Parameters"},
      {{"SSM", "1", "null"}, 20, "", ""},
      {{"SSM", "1", "-1"}, 20, "", ""},
      {{"SSM", "1", "0x1000", "-h", "-5"}, 20, "", ""},
      {{"SSM", "99999999", "0x1000"}, 12, "", "Error in OpenProcess 87"},
      {{"@" + (m_tmp / "none").string()}, 95, "", "UTF0010E"},
  };
  // Each row checks the exit code, the exact standard output and a substring of standard error.
  for (const auto& r : rows) {
    std::string name;
    for (const auto& a : r.args) name += a + " ";
    SCOPED_TRACE(name);
    Outcome run = Start(r.args);
    EXPECT_EQ(run.code, r.code);
    // For exit code 12, the out column is searched for in standard error, where the 's' messages
    // go.
    if (r.code == 12 && *r.out) {
      EXPECT_NE(run.err.find(r.out), std::string::npos) << run.err;
    } else {
      EXPECT_EQ(run.out, r.out);
    }
    // An empty err column always matches.
    EXPECT_NE(run.err.find(r.err), std::string::npos) << run.err;
  }
}

TEST_F(Hoststat, CpuAndPssFollowTheFormulasOnFixtureBlocks) {
  FixturePerfProvider fx = Fixture();
  ASSERT_EQ(fx.SaveToRoot(m_root.path()), ERROR_SUCCESS);
  // total = 1e9 - 2e8 (the first instance's start), busy = total - 4e8 / 4: 8750.00.
  Outcome cpu = Start({"CPU"});
  EXPECT_EQ(cpu.code, 0u);
  EXPECT_EQ(cpu.out, "->4 8750.00");

  // "'13" loses its quote, "x" is warned about, "0" is dropped, and 99 matches no thread, so lines
  // appear for 11 and 13 only.
  Outcome pss = Start({"-dbtype", "ybp", "PSS", "'13", "x", "0", "11", "99"});
  EXPECT_EQ(pss.code, 0u);
  // A warning has no echo: it goes to standard output, as the log's rules say.
  std::regex lines(
      "NOS0016W HOSTSTAT\\(\\d+\\) Invalid decimal argument: x, ignored\n"
      "11 2500 5000 0  - 2 db/0 \"\\d{16}\" 11\n"
      "13 20000 20000 0  - 1 db/2 \"\\d{16}\" 13\n");
  EXPECT_TRUE(std::regex_match(pss.out, lines)) << pss.out;

  // "YBK" is lowercased into a thread type. Thread 77 does not exist, so the answer is empty.
  Outcome none = Start({"-dbtype", "YBK", "PSS", "77"});
  EXPECT_EQ(none.out, kEmpty);

  // No processor keys: one processor.
  fx.SetProcessorCount(0);
  fx.SaveToRoot(m_root.path());
  // With one processor, busy = 8e8 - 4e8, which gives 5000.00.
  EXPECT_EQ(Start({"CPU"}).out, "->1 5000.00");

  // Without an idle instance, idle stays 0 and the exit code is 99.
  fx.Objects()[0].instances[1].name = "busy";
  fx.SaveToRoot(m_root.path());
  Outcome noIdle = Start({"CPU"});
  EXPECT_EQ(noIdle.code, 99u);
  EXPECT_NE(noIdle.err.find("NOS0010E"), std::string::npos);
}

TEST_F(Hoststat, DamagedBlocksAndMissingTitlesEndWithExit1) {
  FixturePerfProvider fx = Fixture();
  std::string block = BuildPerfDataBlock(fx.Objects(), fx.Times());
  uint32_t huge = 0x7FFFFFF0, header = 0;
  // The four bytes at offset 24 give the position of the first object. The huge value written
  // there makes the walk fail.
  std::memcpy(&header, block.data() + 24, 4);
  std::memcpy(block.data() + header, &huge, 4);  // the first object's length
  fx.SetRawBlock(block);
  fx.SaveToRoot(m_root.path());
  // Both commands meet the damaged block and exit with 1 and NOS0022E.
  for (const char* cmd : {"CPU", "PSS"}) {
    SCOPED_TRACE(cmd);
    Outcome r = Start({"-dbtype", "ybh", cmd, "11"});
    EXPECT_EQ(r.code, 1u);
    EXPECT_NE(r.err.find("NOS0022E"), std::string::npos) << r.err;
  }

  // With only "Process" among the titles, the lookup of "Thread" exits the process.
  FixturePerfProvider partial;
  partial.AddTitle(230, "Process");
  partial.SaveToRoot(m_root.path());
  Outcome r = Start({"CPU"});
  EXPECT_EQ(r.code, 1u);
  EXPECT_NE(r.err.find("hoststat cannot find index for Thread"), std::string::npos) << r.err;
}

TEST_F(Hoststat, PssOnTheThreadsOfARunningProgram) {
  if (!vxtest::HaveProgram("threadwait")) GTEST_SKIP() << "threadwait was not built";
  ProcessHandle p;
  // Three worker threads plus the main thread give four tasks.
  ASSERT_EQ(Background("threadwait", {"3", "30"}, p), "ready");
  std::vector<std::string> tids;
  for (auto& e : fs::directory_iterator("/proc/" + std::to_string(p.Id()) + "/task"))
    tids.push_back(e.path().filename().string());
  // Sorted numerically, because the directory order is unspecified.
  std::sort(tids.begin(), tids.end(), [](auto& a, auto& b) { return std::stoi(a) < std::stoi(b); });
  ASSERT_EQ(tids.size(), 4u);
  // The ids are given out of order on purpose.
  std::vector<std::string> args = {"-dbtype", "ybm", "PSS", tids[1], tids[3], tids[2]};
  Outcome r = Start(args);
  p.Terminate(0);
  EXPECT_EQ(r.code, 0u);
  std::istringstream in(r.out);
  std::vector<std::string> firsts;
  for (std::string line; std::getline(in, line);) firsts.push_back(line.substr(0, line.find(' ')));
  // Lines come in thread order, whatever the order of the arguments.
  EXPECT_EQ(firsts, (std::vector<std::string>{tids[1], tids[2], tids[3]})) << r.out;
}

TEST_F(Hoststat, SsmPrintsTheStatementRecordOfAnotherProcess) {
  if (!vxtest::HaveProgram("stmtrec")) GTEST_SKIP() << "stmtrec was not built";
  ProcessHandle p;
  // The first output line of stmtrec is the address of its record.
  std::string address = Background("stmtrec", {"", "30"}, p);
  std::string pid = std::to_string(p.Id());
  Outcome text = Start({"SSM", pid, address});
  EXPECT_EQ(text.code, 0u);
  std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
  std::string all;
  while (all.size() < 130) all += alphabet;
  // The 130 letters come out as lines of 60, 60 and 10.
  EXPECT_EQ(text.out, "01 \"" + all.substr(0, 60) + "\"\n02 \"" + all.substr(60, 60) + "\"\n03 \"" +
                          all.substr(120, 10) + "\"\n");
  // "-H" matches case-insensitively, and 0x14 asks for a hex dump of 20 bytes.
  Outcome hex = Start({"ssm", pid, address, "-H", "0x14"});
  EXPECT_EQ(hex.code, 0u);
  EXPECT_EQ(hex.out,
            "UPX0100T 000: 00008A00 00000000 41424344 45464748 *........ABCDEFGH*\n"
            "UPX0100T 010: 494A4B4C                            *IJKL*\n");
  // -d after the address turns on debug output, which includes the printed length.
  Outcome debug = Start({"SSM", pid, address, "-d"});
  EXPECT_NE(debug.out.find("SSM0019I"), std::string::npos);
  p.Terminate(0);

  ProcessHandle q;
  // The marked record puts its text at offset 14. The newline and tab become spaces, and the
  // double quotes become single quotes.
  std::string marked = Background("stmtrec", {"line one\nline \"two\"\tend", "30", "mark"}, q);
  Outcome m = Start({"SSM", std::to_string(q.Id()), marked});
  q.Terminate(0);
  EXPECT_EQ(m.out, "01 \"line one line 'two' end\"\n");
}

TEST_F(Hoststat, PctMatchesStatvfsOfTheRootDrive) {
  fs::path drive = m_root.Drive('C');
  Outcome r = Start({"PCT", "c:\\some\\dir"});
  struct statvfs v {};
  ASSERT_EQ(::statvfs(drive.c_str(), &v), 0);
  // The same KB figures and rounding as Pct, taken from statvfs of the drive.
  uint64_t totalKb = (uint64_t(v.f_blocks) * v.f_frsize) >> 10;
  uint64_t freeKb = (uint64_t(v.f_bfree) * v.f_frsize) >> 10;
  int expected = 10000 - int(double(freeKb) * 10000.0 / double(totalKb) + 0.5);
  EXPECT_EQ(r.code, 0u);
  // The disk may change between the two looks: allow a hundredth of a percent.
  int got = std::stoi(r.out.substr(2));
  EXPECT_NEAR(got, expected, 1) << r.out;
}

}  // namespace
