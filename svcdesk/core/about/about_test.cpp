/*
 * Checks the version-block reader and the About dialog against this test program's own version
 * block. The tests also verify that a failing load clears an earlier one. The dialog is driven
 * through the headless session, whose OnDialog callback runs while DoModal is open. A separate
 * helper program without a version block is run through popen to check the empty case.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "framework/headless.h"
#include "platform/path.h"
#include "svcdesk/core/about/about_dlg.h"
#include "svcdesk/core/about/file_version_info.h"

namespace {

std::string SelfPath() {
  char p[MAX_PATH + 1];
  return GetModuleFileName(nullptr, p, sizeof p) ? std::string(p) : std::string();
}

TEST(FileVersionInfoTest, LoadsTheProgramsOwnBlock) {
  CFileVersionInfo info;
  // Before any load the code page is 1252, the same number as 0x04E4 after loading.
  EXPECT_EQ(info.GetCodePage(), 1252);
  EXPECT_EQ(info.GetValue("FileVersion"), "");  // nothing loaded yet
  ASSERT_TRUE(info.Load(nullptr, FALSE));
  EXPECT_EQ(info.GetFixedInfo().dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(info.GetLanguage(), 0x0409);
  EXPECT_EQ(info.GetCodePage(), 0x04E4);
  EXPECT_EQ(info.GetValue("FileVersion"), "3.7.0.12");
  EXPECT_EQ(info.GetValue("ProductName"), "Manage Varnix Services");
  EXPECT_EQ(info.GetValue("NoSuchKey"), "");
  // With the second argument TRUE, the first is a file path, here this program's own.
  ASSERT_TRUE(info.Load(SelfPath().c_str(), TRUE));
  EXPECT_EQ(info.GetValue("ProductVersion"), "3.7.0");
}

TEST(FileVersionInfoTest, FailuresLeaveNothingBehind) {
  const char* tests = std::getenv("VX_TESTS");
  std::string noVersion = std::string(tests ? tests : ".") + "/svcdesk_core_about_noversion";
  struct Case { std::string name; BOOL isFile; };
  for (const Case& c : {Case{"NOSUCHLIB.DLL", FALSE}, Case{noVersion, TRUE}, Case{"/no/such/file", TRUE},
                        Case{std::string(300, 'x'), TRUE}}) {
    CFileVersionInfo info;
    // Loading the program's own block first shows that each failing load clears it.
    ASSERT_TRUE(info.Load(nullptr, FALSE));
    EXPECT_FALSE(info.Load(c.name.c_str(), c.isFile)) << c.name;
    EXPECT_EQ(info.GetCodePage(), 1252) << c.name;
    EXPECT_EQ(info.GetValue("FileVersion"), "") << c.name;  // the earlier block is gone
  }
  CFileVersionInfo none;
  // A null name counts as a failure when it is meant as a file.
  EXPECT_FALSE(none.Load(nullptr, TRUE));
}

TEST(AboutDlgTest, ShowsTheVersionBlockAndThePaths) {
  CWinApp app;
  vx::headless::Session ui;
  vx::SetResourceModule("svcdesk");
  std::string cwd = platform::ToWindowsPath(std::filesystem::current_path());
  ui.OnDialog(CAboutDlg::IDD, [&](CDialog& d) {
    auto& about = static_cast<CAboutDlg&>(d);
    EXPECT_EQ(d.m_hWnd->text, "About Manage Varnix Services");
    EXPECT_EQ(ui.Text(d, IDC_ABOUT_INFO), "Manage Varnix Services\n\nCopyright (C) Varnix\n");
    CListCtrl& list = about.m_list;
    ASSERT_EQ(list.GetColumnCount(), 2);
    EXPECT_EQ(list.GetColumnWidth(0), 90);
    EXPECT_EQ(list.GetColumnWidth(1), 1000);
    EXPECT_EQ(list.GetColumnText(0), "");
    // The background is the environment's scroll-bar colour, which is applied because it is not 0.
    EXPECT_EQ(list.GetBkColor(), RGB(200, 200, 200));
    struct Row { const char* label; std::string value; };
    const Row rows[] = {{"Description:", "Service and configuration manager"},
                        {"Executable Path:", platform::ToWindowsPath(SelfPath())},
                        {"Current Directory:", cwd},
                        {"File Version:", "3.7.0.12"},
                        {"Product Version:", "3.7.0"}};
    ASSERT_EQ(list.GetItemCount(), 5);
    for (int i = 0; i < 5; ++i) {
      EXPECT_EQ(list.GetItemText(i, 0), rows[i].label);
      EXPECT_EQ(std::string(list.GetItemText(i, 1)), rows[i].value) << rows[i].label;
    }
    ui.Click(d, IDOK);
  });
  CAboutDlg dlg;
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST(AboutDlgTest, ProgramWithoutVersionBlockShowsEmptyValues) {
  const char* tests = std::getenv("VX_TESTS");
  std::string cmd = std::string(tests ? tests : ".") + "/svcdesk_core_about_noversion";
  // The helper runs as its own process because it has no version block, and its printed output is
  // read back whole.
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  EXPECT_EQ(pclose(p), 0);
  // Three empty values around "\n\n" and "\n" leave exactly three newlines between the brackets.
  EXPECT_NE(out.find("info=[\n\n\n]"), std::string::npos) << out;
  EXPECT_NE(out.find("Description:=[]"), std::string::npos) << out;
  EXPECT_NE(out.find("File Version:=[]"), std::string::npos) << out;
  EXPECT_NE(out.find("Executable Path:=["), std::string::npos) << out;
}

}  // namespace
