// Trace settings of environment files: reading them into filters and log files, and the
// Trace Parameters dialog rewriting them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/headless.h"
#include "framework/resources.h"
#include "platform/fault_env.h"
#include "platform/file.h"
#include "svcdesk/core/service_config_object.h"
#include "svcdesk/core/trace_dialogs/trace_parameters_dialog.h"
#include "tests/support/test_root.h"

namespace {

using S = vx::headless::Session;
using Lines = std::vector<std::string>;
// Control ids of the Trace Parameters dialog that the tests read and drive: the description text,
// and the filter, log file and debug lists.
constexpr int IDC_TRACE_DESCRIPTION = 2230, IDC_TRACE_FILTER = 2231, IDC_TRACE_LOG = 2232, IDC_TRACE_DEBUG = 2233;
// ReadTraceSettings takes the service name "yoe" from the last six characters of this path,
// "yoeenv", which is where the expected default log name "yoeRAS1.log" comes from.
constexpr const char* kEnvFile = "C:\\Varnix\\QMG\\yoeenv";
constexpr const char* kLog = "C:\\PROGRA~1\\logs\\YOERAS1.log";
// The log list's entry for standard error, which the dialog shows when ReadTraceSettings hands
// back an empty log file name.
constexpr const char* kStdErr = "Use standard error (for direct execution only, not services)";

// One active trace line with a log file, one commented preset described as "Detail trace", and an
// unrelated line that every rewrite must keep in place.
const Lines kActiveAndPreset = {"YRS_RAS1=ERROR ^> C:\\PROGRA~1\\logs\\YOERAS1.log",
                                "*Detail trace YRS_RAS1=ERROR (UNIT:yoe ALL)", "KEEP=1"};

class TraceSettings : public ::testing::Test {
 protected:
  TraceSettings() { vx::SetResourceModule("svcdesk"); }
  // Writes the environment file afresh and points the agent at it; each case of a table test calls
  // this, so no case sees the file the previous case left.
  void Lay(const Lines& lines) {
    platform::CreateDirectoryTree("C:\\Varnix\\QMG");
    ASSERT_EQ(platform::RewriteTextFile(kEnvFile, lines), ERROR_SUCCESS);
    agent.SetEnvFilePath(kEnvFile);
  }
  // Reads the environment file back as lines, to compare with what a rewrite should leave.
  static Lines OnDisk() {
    Lines lines;
    EXPECT_EQ(platform::ReadTextLines(kEnvFile, lines), ERROR_SUCCESS);
    return lines;
  }
  // The items of one of the dialog's combo boxes, in list order.
  static Lines Entries(CDialog& d, int id) {
    auto* combo = static_cast<CComboBox*>(S::Item(d, id));
    Lines out;
    for (int i = 0; i < combo->GetCount(); ++i) {
      CString t;
      combo->GetLBText(i, t);
      out.push_back(t.str());
    }
    return out;
  }
  vxtest::TestRoot root;
  CWinApp app;
  vx::headless::Session ui;
  CServiceConfigObject agent;
};

TEST_F(TraceSettings, ReadIntoFiltersDescriptionsAndLogFile) {
  struct Case {
    const char* name;
    Lines file;
    Lines filters, descriptions;
    const char *log, *debug;
  } cases[] = {
      {"active line with a log and a preset", kActiveAndPreset, {"ERROR", "ERROR (UNIT:yoe ALL)"}, {"", "Detail trace"},
       kLog, ""},
      {"active line without a log", {"*Low yrs_ras1=ERROR ^>ignored", "YRS_RAS1=ERROR (UNIT:x ST)  "},
       {"ERROR (UNIT:x ST)", "ERROR"}, {"", "Low"}, "", ""},
      {"no trace line: the default log", {"KEEP=1"}, {"-none-"}, {""}, "C:\\Varnix\\logs\\yoeRAS1.log", ""},
      {"a debug line, no trace line: no log", {"YNW_DEBUG=Y  ", "*Full YRS_RAS1=ALL>x"}, {"-none-", "ALL"}, {"", "Full"},
       "", "Y"},
  };
  // In the second case the preset is read first and appended, then the active line goes in at row
  // 0, so the filters are "ERROR (UNIT:x ST)" then "ERROR"; the preset's lower-case key still
  // matches because the search runs on an upper-cased copy.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lay(c.file);
    // Fresh outputs for each case, because ReadTraceSettings adds rows with Add and InsertAt and
    // never clears the arrays.
    CString log, debug, defaultLog;
    CStringArray filters, descriptions;
    ASSERT_TRUE(agent.ReadTraceSettings(log, filters, descriptions, debug, defaultLog));
    Lines f, d;
    for (const CString& s : filters) f.push_back(s.str());
    for (const CString& s : descriptions) d.push_back(s.str());
    EXPECT_EQ(f, c.filters);
    EXPECT_EQ(d, c.descriptions);
    EXPECT_EQ(log, c.log);
    EXPECT_EQ(debug, c.debug);
    // The file's folder has no logs/ yet, so in every case the default log lies in the parent
    // folder's logs/.
    EXPECT_EQ(defaultLog, "C:\\Varnix\\logs\\yoeRAS1.log");
    EXPECT_EQ(agent.GetTraceEnvFile(), kEnvFile);
  }
  // The folder of the environment file holds logs/: the default log lies there.
  platform::CreateDirectoryTree("C:\\Varnix\\QMG\\logs");
  CString log, debug, defaultLog;
  CStringArray filters, descriptions;
  ASSERT_TRUE(agent.ReadTraceSettings(log, filters, descriptions, debug, defaultLog));
  EXPECT_EQ(defaultLog.Right(12), "\\yoeRAS1.log");
  // The short form of the folder may stand in for "QMG", so only the folder's presence in the name
  // is checked.
  EXPECT_EQ(defaultLog.Find("QMG") >= 0 || defaultLog.Find("QMG~") >= 0, true) << defaultLog;
  // No file: FALSE.
  agent.SetEnvFilePath("C:\\Varnix\\QMG\\none");
  EXPECT_FALSE(agent.ReadTraceSettings(log, filters, descriptions, debug, defaultLog));
}

TEST_F(TraceSettings, TraceLogNameOfTheFirstActiveErrorLine) {
  // The first case skips the blank, '*' and '#' lines and, on a line with two '>', takes the text
  // after the last one; the second has no "YRS_RAS1=ERROR" line, and the third has one with no
  // '>'.
  struct Case { Lines file; const char* want; } cases[] = {
      {{"", "*YRS_RAS1=ERROR ^> skip", "# YRS_RAS1=ERROR >skip", "YRS_RAS1=ERROR ^> C:\\a>C:\\logs\\b.log"}, "C:\\logs\\b.log"},
      {{"YRS_RAS1=ALL ^> no"}, ""},
      {{"YRS_RAS1=ERROR"}, ""},
  };
  for (const Case& c : cases) {
    Lay(c.file);
    EXPECT_EQ(ReadTraceLogName(kEnvFile), c.want);
  }
  // A file that can't be read gives an empty name.
  EXPECT_EQ(ReadTraceLogName("C:\\nowhere\\x"), "");
}

TEST_F(TraceSettings, ChoosingThePresetKeepsTheOldLineAsAPreset) {
  Lay(kActiveAndPreset);
  agent.SetEnvFilePath(kEnvFile);
  // LoadSettings must succeed before DoModal, and the steps given to OnDialog must be registered
  // before DoModal shows the dialog.
  CTraceParametersDialog dlg(&agent);
  ASSERT_TRUE(dlg.LoadSettings());
  ui.OnDialog(CTraceParametersDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, " : Trace Parameters");
    EXPECT_EQ(Entries(d, IDC_TRACE_FILTER), (Lines{"ERROR", "ERROR (UNIT:yoe ALL)"}));
    // The log list holds the active line's log, the standard-error entry and the default log, in
    // that order.
    EXPECT_EQ(Entries(d, IDC_TRACE_LOG), (Lines{kLog, kStdErr, "C:\\Varnix\\logs\\yoeRAS1.log"}));
    EXPECT_EQ(S::Text(d, IDC_TRACE_LOG), kLog);
    EXPECT_EQ(S::Text(d, IDC_TRACE_DEBUG), "None");
    EXPECT_EQ(S::Text(d, IDC_TRACE_DESCRIPTION), "");
    ui.Choose(d, IDC_TRACE_FILTER, 1);
    EXPECT_EQ(S::Text(d, IDC_TRACE_DESCRIPTION), "Detail trace");
    ui.Type(d, IDC_TRACE_FILTER, "error");
    EXPECT_EQ(S::Text(d, IDC_TRACE_DESCRIPTION), "");
    ui.Choose(d, IDC_TRACE_FILTER, 1);
    ui.Click(d, IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  // With the preset chosen, the old active line stays in its place as a '*' preset and the new
  // active line is appended at the end, its log after " ^>" with no blank; debug "None" writes no
  // debug line.
  EXPECT_EQ(OnDisk(), (Lines{"*YRS_RAS1=ERROR ^> C:\\PROGRA~1\\logs\\YOERAS1.log",
                             "*Detail trace YRS_RAS1=ERROR (UNIT:yoe ALL)", "KEEP=1",
                             "YRS_RAS1=ERROR (UNIT:yoe ALL) ^>C:\\PROGRA~1\\logs\\YOERAS1.log"}));
}

TEST_F(TraceSettings, OkRewritesByChoice) {
  struct Case {
    const char* name;
    Lines file;
    int filter, log, debug;  // rows to choose, -1 to leave
    const char* typedLog;
    Lines want;
  } cases[] = {
      {"-none- with a log file deletes every trace line", {"A=1", "YNW_DEBUG=N"}, 0, 1, -1, nullptr, {"A=1"}},
      {"-none- with standard error writes only the debug line", {"A=1"}, 0, 1, 1, nullptr, {"A=1", "YNW_DEBUG=Y"}},
      {"the active filter again: no preset is kept", {"YRS_RAS1=ERROR", "B=2"}, 0, 0, 4, nullptr,
       {"B=2", "YRS_RAS1=ERROR", "YNW_DEBUG=D"}},
      {"a typed log file", {"YRS_RAS1=ERROR ^> C:\\x.log"}, -1, -1, -1, "C:\\logs\\new.log",
       {"YRS_RAS1=ERROR ^>C:\\logs\\new.log"}},
  };
  // In the third case the rewrite drops the old active line and appends the new one after every
  // kept line, so "B=2" moves ahead of it.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Lay(c.file);
    CTraceParametersDialog dlg(&agent);
    ASSERT_TRUE(dlg.LoadSettings());
    ui.OnDialog(CTraceParametersDialog::IDD, [&](CDialog& d) {
      if (c.filter >= 0) ui.Choose(d, IDC_TRACE_FILTER, c.filter);
      if (c.log >= 0) ui.Choose(d, IDC_TRACE_LOG, c.log);
      if (c.typedLog) ui.Type(d, IDC_TRACE_LOG, c.typedLog);
      if (c.debug >= 0) ui.Choose(d, IDC_TRACE_DEBUG, c.debug);
      ui.Click(d, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(OnDisk(), c.want);
  }
}

TEST_F(TraceSettings, DebugListFollowsFilterAndLogFile) {
  // With only a debug line there is no active line and no log name, so the log list shows standard
  // error.
  Lay({"YNW_DEBUG=a"});
  CTraceParametersDialog dlg(&agent);
  ASSERT_TRUE(dlg.LoadSettings());
  ui.OnDialog(CTraceParametersDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(S::Text(d, IDC_TRACE_DEBUG), "A (All)");
    EXPECT_EQ(S::Text(d, IDC_TRACE_LOG), kStdErr);
    // The debug list is enabled only while the log file is empty: typing a name disables it, and
    // clearing the name enables it again.
    EXPECT_TRUE(S::Enabled(d, IDC_TRACE_DEBUG));
    ui.Type(d, IDC_TRACE_LOG, "C:\\t.log");
    EXPECT_FALSE(S::Enabled(d, IDC_TRACE_DEBUG));
    ui.Type(d, IDC_TRACE_FILTER, "ERROR");  // typing a filter leaves it as it is
    EXPECT_FALSE(S::Enabled(d, IDC_TRACE_DEBUG));
    ui.Type(d, IDC_TRACE_LOG, "");
    EXPECT_TRUE(S::Enabled(d, IDC_TRACE_DEBUG));
    ui.Click(d, IDCANCEL);
  });
  // Cancel leaves the file untouched.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(OnDisk(), Lines{"YNW_DEBUG=a"});
}

TEST_F(TraceSettings, BlankInTheLogFileNameIsRefused) {
  Lay(kActiveAndPreset);
  CTraceParametersDialog dlg(&agent);
  ASSERT_TRUE(dlg.LoadSettings());
  ui.OnDialog(CTraceParametersDialog::IDD, [&](CDialog& d) {
    ui.Type(d, IDC_TRACE_LOG, "C:\\Program Files\\logs\\x.log");
    // The answer must be registered before the OK click raises the message box.
    ui.AnswerMessageBox(IDS_LOG_NAME_BLANKS, IDOK);
    ui.Click(d, IDOK);
    // The refused OK keeps the dialog open, so Cancel is still needed to end it.
    EXPECT_TRUE(::IsWindow(d.m_hWnd));
    ui.Click(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(ui.CountMessageBoxes(IDS_LOG_NAME_BLANKS), 1);
  EXPECT_EQ(ui.MessageBoxes()[0].request.text, "Invalid Log File Name, embedded blanks not allowed!");
  EXPECT_EQ(OnDisk(), kActiveAndPreset);
}

TEST_F(TraceSettings, AFailedRewriteKeepsTheOldFileWhole) {
  Lay(kActiveAndPreset);
  CString log, debug, defaultLog;
  CStringArray filters, descriptions;
  // Reading first sets the agent's trace environment file, which WriteTraceSettings then rewrites.
  ASSERT_TRUE(agent.ReadTraceSettings(log, filters, descriptions, debug, defaultLog));
  // What the write below must leave: with no log and keepOld FALSE, the active line is dropped
  // rather than kept as a preset, and the new trace and debug lines are appended.
  const Lines updated = {"*Detail trace YRS_RAS1=ERROR (UNIT:yoe ALL)", "KEEP=1", "YRS_RAS1=ALL", "YNW_DEBUG=Y"};
  platform::FaultEnv faults(platform::CurrentEnv());
  // Crashes the nth write for n = 1, 2, ... until a run finishes without a crash; each crashed run
  // must leave the file either as it was or fully updated, and a run that left the old file must
  // report failure.
  for (long n = 1;; ++n) {
    Lay(kActiveAndPreset);
    faults.Reset();
    faults.CrashAtWrite(n);
    BOOL ok;
    {
      // The block limits the fault environment to the write call, so Lay and OnDisk run outside
      // it.
      platform::UseEnv use(faults);
      ok = agent.WriteTraceSettings(FALSE, "", "ALL", "Y", FALSE);
    }
    if (!faults.Crashed()) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(OnDisk(), updated);
      break;
    }
    Lines now = OnDisk();
    EXPECT_TRUE(now == kActiveAndPreset || now == updated) << n;
    if (now == kActiveAndPreset) {
      EXPECT_FALSE(ok) << n;
    }
  }
  Lay(kActiveAndPreset);
  // Deleting drops the active and debug lines but keeps the preset and the other lines.
  EXPECT_TRUE(agent.WriteTraceSettings(TRUE, "", "", "", FALSE));
  EXPECT_EQ(OnDisk(), (Lines{"*Detail trace YRS_RAS1=ERROR (UNIT:yoe ALL)", "KEEP=1"}));
}

}  // namespace
