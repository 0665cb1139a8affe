/*
 * Drives the export command in-process and the export program as a child process. It checks syntax
 * errors with their exact output, the service and server branches with substituted services, and
 * the masking of passwords in the trace. It also exports a history file into SQLite and PostgreSQL
 * twice, the second run adding only the new rows.
 */
#include "warehouse/server/ywpxcmd.h"

#include <gtest/gtest.h>

#include "framework/headless.h"

#include <string>
#include <vector>

#include "platform/environment.h"
#include "platform/process.h"
#include "runtime/yrs/ras1.h"
#include "tests/support/files.h"
#include "tests/support/programs.h"
#include "tests/support/scoped.h"
#include "warehouse/foundation/ywpxcnfg.h"
#include "warehouse/foundation/ywpxglob.h"
#include "warehouse/server/whtestdb.h"

using whtest::DiskRow;

namespace {

struct Result {
  int status;
  std::string output;
};

Result Command(std::vector<std::string> args) {
  // argv[0] is a full path; getProgramName reduces it to "ywpxport", as the server test checks.
  args.insert(args.begin(), "/opt/vx/ywpxport");
  std::vector<char*> argv;
  // The pointers refer to args' strings, which live until the command returns.
  for (std::string& a : args) argv.push_back(a.data());
  testing::internal::CaptureStdout();
  int status = YWP_ExportCommand(static_cast<int>(argv.size()), argv.data());
  return {status, testing::internal::GetCapturedStdout()};
}

std::string Usage() {
  testing::internal::CaptureStdout();
  displaySyntax();
  return testing::internal::GetCapturedStdout();
}

class ExportCommandTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test starts with fresh global parameters and the default services, so substitutions
    // made in one test do not reach the next.
    whtest::Root();
    termGlobalParms();
    initGlobalParms(nullptr);
    YWP_SetExportCommandServices({});
  }
  void TearDown() override {
    YWP_SetExportCommandServices({});
    termConfigurationMgr();
    termGlobalParms();
  }
  yrs::TraceCapture m_trace;
};

TEST_F(ExportCommandTest, CommandLines) {
  const std::string usage = Usage();
  // Each case gives the arguments after the program name, the expected status and the exact
  // standard output.
  struct Case {
    const char* name;
    std::vector<std::string> args;
    int status;
    std::string output;
  } cases[] = {
      {"Excel", {"EXCEL", "OBJECT=x"}, 1, usage},
      {"MailWithoutServer", {"MAIL", "TO=a"}, 1, "\nSyntax Error - SMTPServer= parameter missing\n" + usage},
      {"MailWithoutRecipient", {"MAIL", "SMTPSERVER=s"}, 1, "\nSyntax Error - To= parameter missing\n" + usage},
      {"OdbcWithoutObject", {"ODBC", "DATASOURCE=dw"}, 1, "\nSyntax Error - Object= parameter missing\n" + usage},
      {"ObjectWithoutRows",
       {"ODBC", "DATASOURCE=dw", "OBJECT=x"},
       1,
       "\nSyntax Error - Histfile= or POP3Server= parameter missing\n" + usage},
      {"UnknownType", {"FAX"}, 24, "Command Syntax Error\n" + usage},
      {"NotKeywordValue", {"ODBC", "DATASOURCE"}, 23, "Command Syntax Error\n" + usage},
  };
  // SCOPED_TRACE names the failing case in the test output.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Result r = Command(c.args);
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(r.output, c.output);
  }
}

TEST_F(ExportCommandTest, ServiceAndServerBranches) {
  VXExportCommandServices services;
  // Status 8 selects the "Unable to Connect" text.
  services.setupSystemService = [] { return 8; };
  services.setupExportServer = [](VXExporterParameters*, const char* program) {
    EXPECT_STREQ(program, "ywpxport");
    // The termination notice is posted first, so waitForTermination returns at once.
    TheGlobalParms->postTerminationNotice(0);
    return 0;
  };
  YWP_SetExportCommandServices(services);
  vx::headless::Session ui;
  EXPECT_EQ(Command({}).status, 8);
  EXPECT_EQ(Command({"SERVER"}).status, 0);
  // Outside the service manager the dispatcher cannot start: a failure, with its box.
  YWP_SetExportCommandServices({});
  EXPECT_EQ(Command({}).status, VXX_ServerStartError);
  std::vector<vx::ui::MessageBoxReport> boxes = ui.MessageBoxes();
  // One box comes from status 8 and one from the default service's failure; the SERVER branch
  // shows none.
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(std::string(boxes[0].request.text),
            "Warehouse Proxy Initialization Failed.  Unable to Connect to Database.");
  EXPECT_EQ(std::string(boxes[0].request.caption), "Warehouse Proxy");
  // The service-notification bit must be set in the box type.
  EXPECT_EQ(boxes[0].request.type & 0x00200000u, 0x00200000u);
  EXPECT_EQ(std::string(boxes[1].request.text),
            "Warehouse Proxy Initialization Failed.  Check NT Event Viewer for Details.");
}

TEST_F(ExportCommandTest, PasswordsAreNotTraced) {
  // DETAIL for this unit turns argument tracing on.
  yrs::SetTraceLevel("ERROR (UNIT:ywpxcmd DETAIL)");
  Command({"ODBC", "DATASOURCE=dw", "PASSWORD=Hidden-1", "OBJECT=x"});
  yrs::SetTraceLevel("");
  // Index 3 because argv[0] is the path, 1 is ODBC and 2 is DATASOURCE.
  EXPECT_TRUE(m_trace.Contains("Arg[3] = PASSWORD=********"));
  EXPECT_FALSE(m_trace.Contains("Hidden-1"));
}

// The export program moves a history file into each database; a second run adds only the
// new rows.
class HistoryExportTest : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    static int counter = 0;
    // Gives a data source distinct per test, such as "SQLitecmd1".
    m_dsn = GetParam() + "cmd" + std::to_string(++counter);
    if (GetParam() == "SQLite") {
      m_w = whtest::SqliteWarehouse(m_dsn);
    } else {
      std::string why;
      m_w = whtest::PostgresWarehouse(m_dsn, &why);
      // The test is skipped when no PostgreSQL warehouse can be made, with the reason shown.
      if (m_w.name.empty()) GTEST_SKIP() << "PostgreSQL: " << why;
    }
    m_hist = whtest::HistDir() / m_dsn;
    std::filesystem::create_directories(m_hist);
    // The header describing DISKTAB's columns is written once per test.
    vxtest::WriteFile(m_hist / "DISKTAB.hdr", whtest::kDiskMeta);
  }
  void WriteRows(const std::vector<DiskRow>& rows) {
    std::string bytes;
    // The whole history file is rewritten on each call, with rows in the order given.
    for (const DiskRow& r : rows) bytes += whtest::DiskRowBytes(r);
    vxtest::WriteFile(m_hist / "DISKTAB", bytes);
  }
  int RunProgram(std::string* output, const std::vector<std::string>& extra = {}) {
    // Returns -1 when the program is not built and -2 when it cannot start; the tests' ASSERT_EQ
    // on 0 then fails.
    if (!vxtest::HaveProgram("ywpxport")) return -1;
    std::vector<std::string> argv = {vxtest::ProgramPath("ywpxport").string(), "ODBC", "DATASOURCE=" + m_dsn,
                                     "HISTFILE=DISKTAB", "USERID=" + m_w.userId, "OBJECT=Disk_Warehouse"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    platform::ProcessOptions options;
    std::vector<std::string> env;
    for (const std::string& e : platform::EnvironmentBlock())
      if (e.rfind("ASAN_OPTIONS=", 0) != 0) env.push_back(e);
    env.push_back("PLATFORM_ROOT=" + whtest::Root().path().string());
    env.push_back("VXAGF_HIST_DIR=" + m_hist.string());
    // The password travels in the "<dsn>pwd" variable, the one RunExport reads when no PASSWORD is
    // given.
    env.push_back(m_dsn + "pwd=" + m_w.password);
    const char* asan = getenv("ASAN_OPTIONS");
    env.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") + ":fast_unwind_on_malloc=0:malloc_context_size=10");
    options.environment = env;
    std::filesystem::path out = m_hist / "out.txt";
    options.stdoutFile = out.string();
    options.stderrToStdout = true;
    platform::ProcessHandle process;
    if (platform::CreateProcessArgv(argv, options, process)) return -2;
    // Waits up to 120000 ms for the child to finish.
    process.Wait(120000);
    DWORD code = 0;
    process.GetExitCode(code);
    *output = vxtest::ReadFile(out);
    return static_cast<int>(code);
  }
  std::string m_dsn;
  whtest::Warehouse m_w;
  std::filesystem::path m_hist;
};

TEST_P(HistoryExportTest, ProgramMovesAHistoryFile) {
  DiskRow a, b, c;
  // The write times increase, and samples 1 to 3 tell the rows apart.
  a.writetime = "1231201120100000";
  b.writetime = "1231201120200000";
  a.samples = 1;
  b.samples = 2;
  a.busy = 11;
  b.busy = 22;
  // c starts as a copy of b; only its time and samples are changed.
  c = b;
  c.writetime = "1231201120300000";
  c.samples = 3;
  WriteRows({a, b});
  std::string output;
  int code = RunProgram(&output);
  ASSERT_EQ(code, 0) << output;
  // The first run creates the target table and reports it.
  EXPECT_NE(output.find("\"Disk_Warehouse\" - Table Successfully Created in Target Database"), std::string::npos)
      << output;
  std::vector<std::vector<std::string>> rows;
  ASSERT_EQ(whtest::Query(m_w, "SELECT \"SAMPLES\", \"Busy\" FROM \"Disk_Warehouse\" ORDER BY \"SAMPLES\"", &rows), 0);
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"1", "11"}, {"2", "22"}}));

  // The agent appends a row; the next run exports only that one.
  WriteRows({a, b, c});
  code = RunProgram(&output);
  ASSERT_EQ(code, 0) << output;
  ASSERT_EQ(whtest::Query(m_w, "SELECT \"SAMPLES\" FROM \"Disk_Warehouse\" ORDER BY \"SAMPLES\"", &rows), 0);
  // a and b are not inserted a second time.
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"1"}, {"2"}, {"3"}}));
  ASSERT_EQ(whtest::Query(m_w, "SELECT NumberRows FROM WAREHOUSELOG ORDER BY NumberRows", &rows), 0);
  // One log row per run: 2 rows from the first run and 1 from the second, in ascending order.
  EXPECT_EQ(rows, (std::vector<std::vector<std::string>>{{"1"}, {"2"}}));

  // A missing history file fails the run with the history status.
  std::filesystem::remove(m_hist / "DISKTAB");
  // The child's exit code is the export's status.
  EXPECT_EQ(RunProgram(&output), VXX_HistoryFileNotfound) << output;
}

// Each instance is named by its driver parameter.
INSTANTIATE_TEST_SUITE_P(Drivers, HistoryExportTest, ::testing::Values("SQLite", "PostgreSQL"),
                         [](const auto& info) { return info.param; });

}  // namespace
