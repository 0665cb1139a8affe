// Shows the About dialog of a program that has no version block and prints what it shows.
#include <cstdio>

#include "framework/headless.h"
#include "svcdesk/core/about/about_dlg.h"

int main() {
  CWinApp app;
  vx::headless::Session ui;
  vx::SetResourceModule("svcdesk");
  ui.OnDialog(CAboutDlg::IDD, [&](CDialog& d) {
    auto& about = static_cast<CAboutDlg&>(d);
    std::printf("info=[%s]\n", ui.Text(d, IDC_ABOUT_INFO).GetString());
    for (int i = 0; i < about.m_list.GetItemCount(); ++i)
      std::printf("%s=[%s]\n", about.m_list.GetItemText(i, 0).GetString(), about.m_list.GetItemText(i, 1).GetString());
    ui.Click(d, IDOK);
  });
  CAboutDlg dlg;
  return dlg.DoModal() == IDOK ? 0 : 1;
}
