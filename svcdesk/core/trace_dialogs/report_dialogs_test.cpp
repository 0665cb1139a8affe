// The Service Information dialog and the text report dialog through the headless backend.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/headless.h"
#include "framework/resources.h"
#include "platform/file.h"
#include "svcdesk/core/trace_dialogs/service_info_dialog.h"
#include "svcdesk/core/trace_dialogs/text_report_dialog.h"
#include "tests/support/test_root.h"

namespace {

using S = vx::headless::Session;
using Lines = std::vector<std::string>;
// These must equal the ids that service_info_dialog.cpp and text_report_dialog.cpp register.
constexpr int IDC_INFO_LIST = 2210, IDC_SAVE_AS = 2211, IDC_REPORT_TEXT = 2215;

class ReportDialogs : public ::testing::Test {
 protected:
  // The dialogs register their resources under "svcdesk", so this module is selected before any
  // dialog is built.
  ReportDialogs() { vx::SetResourceModule("svcdesk"); }
  // one.lvl has two lines and two.lvl has one. missing.lvl is never created.
  void SetUp() override {
    platform::CreateDirectoryTree("C:\\L");
    platform::RewriteTextFile("C:\\L\\one.lvl", {"Build 1", "Fix A"});
    platform::RewriteTextFile("C:\\L\\two.lvl", {"Build 2"});
  }
  // Every list row, in display order.
  static Lines Rows(CDialog& d) {
    auto* list = static_cast<CListBox*>(S::Item(d, IDC_INFO_LIST));
    Lines rows;
    for (int i = 0; i < list->GetCount(); ++i) {
      CString r;
      list->GetText(i, r);
      rows.push_back(r.str());
    }
    return rows;
  }
  vxtest::TestRoot root;
  CWinApp app;
  vx::headless::Session ui;
};

// The first test's expected rows: one.lvl's lines, a separator, two.lvl, a separator, the empty
// name's message, then a final separator. missing.lvl opens with nothing, so it adds no rows.
const Lines kTwoFiles = {"Build 1", "Fix A", "********************************", "Build 2",
                         "********************************", "No information available for this agent.",
                         "********************************"};

TEST_F(ReportDialogs, FilesWithSeparatorsAndSaveAsWritesTheRowsShown) {
  CStringArray files;
  for (const char* f : {"C:\\L\\one.lvl", "C:\\L\\two.lvl", "", "C:\\L\\missing.lvl"}) files.Add(f);
  CServiceInfoDialog dlg(files, nullptr, "Build Level Information for -- Multi-Select", FALSE);
  ui.OnDialog(CServiceInfoDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, "Build Level Information for -- Multi-Select");
    EXPECT_EQ(Rows(d), kTwoFiles);
    // 5000 is the dialog's fixed horizontal extent.
    EXPECT_EQ(static_cast<CListBox*>(S::Item(d, IDC_INFO_LIST))->GetHorizontalExtent(), 5000);
    EXPECT_TRUE(S::Visible(d, IDC_SAVE_AS));
    EXPECT_EQ(S::Text(d, IDCANCEL), "Close");
    // Answers are queued before each click. The first save succeeds; the second names a folder
    // that does not exist, so the open fails and the queued OK dismisses the error box.
    ui.AnswerFileDialog("C:\\L\\saved.txt");
    ui.Click(d, IDC_SAVE_AS);
    ui.AnswerFileDialog("C:\\NoFolder\\x\\saved.txt");
    ui.AnswerMessageBox(IDS_SAVE_FAILED, IDOK);
    ui.Click(d, IDC_SAVE_AS);
    ui.Click(d, IDCANCEL);
  });
  // Close ends the dialog with IDCANCEL.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  Lines saved;
  // The saved file must hold exactly the rows shown.
  ASSERT_EQ(platform::ReadTextLines("C:\\L\\saved.txt", saved), ERROR_SUCCESS);
  EXPECT_EQ(saved, kTwoFiles);
  // Both clicks opened a save dialog; only the first one's defaults are checked.
  auto requests = ui.FileDialogs();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_FALSE(requests[0].open);
  EXPECT_EQ(requests[0].fileName, "settings.txt");
  EXPECT_EQ(requests[0].defExt, "txt");
  EXPECT_TRUE(requests[0].flags & OFN_OVERWRITEPROMPT);
  auto boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The message is the IDS_SAVE_FAILED text followed directly by the failing path.
  EXPECT_EQ(boxes[0].request.text, "Unable to create output file:\nC:\\NoFolder\\x\\saved.txt");
  EXPECT_TRUE(boxes[0].request.type & MB_ICONSTOP);
}

TEST_F(ReportDialogs, CloseOnlyHidesSaveAndOffersNextInTheGivenFont) {
  CStringArray files;
  files.Add("C:\\L\\two.lvl");
  CFont font;
  // The empty caption keeps the template title, and TRUE selects close-only mode.
  CServiceInfoDialog dlg(files, &font, "", TRUE);
  ui.OnDialog(CServiceInfoDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, "Service Information");
    EXPECT_EQ(Rows(d), Lines{"Build 2"});
    EXPECT_FALSE(S::Visible(d, IDC_SAVE_AS));
    EXPECT_EQ(S::Text(d, IDCANCEL), "Next");
    EXPECT_EQ(S::Item(d, IDC_INFO_LIST)->GetFont(), &font);
    ui.Click(d, IDCANCEL);
  });
  dlg.DoModal();
}

TEST_F(ReportDialogs, TextReportShowsTheFileOrNothing) {
  // The missing file leaves the control empty. one.lvl's lines are joined by CRLF, with none after
  // the last line.
  for (auto [name, want] : {std::pair{"C:\\L\\one.lvl", "Build 1\r\nFix A"}, std::pair{"C:\\L\\none.txt", ""}}) {
    CTextReportDialog dlg;
    dlg.m_strFileName = name;
    ui.OnDialog(CTextReportDialog::IDD, [&](CDialog& d) {
      EXPECT_EQ(d.m_hWnd->text, "Manage Varnix Services");
      EXPECT_EQ(S::Text(d, IDC_REPORT_TEXT), want) << name;
      ui.Click(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
  }
}

}  // namespace
