/*
 * Drives the dialogs through a headless UI session. Each test registers a callback per dialog id,
 * which inspects and clicks controls by number while DoModal runs. Afterwards it checks output
 * fields, the stored host name or recorded shutdowns. The fixture selects the "svcdesk" resources
 * and gives tests an app with a settable silent flag and a test root whose family setting Use9x
 * can switch.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "framework/headless.h"
#include "platform/fault_env.h"
#include "platform/registry.h"
#include "platform/root.h"
#include "platform/system.h"
#include "tests/support/test_root.h"
#include "svcdesk/core/service_dialogs/service_dialogs.h"
#include "tests/support/files.h"

namespace {

class TestApp : public CWinApp {
 public:
  BOOL m_bSilent = FALSE;
  BOOL IsSilent() const override { return m_bSilent; }
};

class DialogTest : public ::testing::Test {
 protected:
  DialogTest() { vx::SetResourceModule("svcdesk"); }
  // Must run before the dialog is built, since CNetworkAdapterDialog reads the family once in its
  // constructor.
  void Use9x() { platform::SetRootSetting(root.path(), "system", "family", "9x"); }
  vxtest::TestRoot root;
  TestApp app;
  vx::headless::Session ui;
};

using S = vx::headless::Session;

// Round trip System Account, then This Account: the initial account and placeholder return, and
// the untouched placeholder is what OnOK reports.
TEST_F(DialogTest, StartupOfAUserAccountKeepsThePlaceholder) {
  CServiceStartupDialog dlg(3, TRUE, FALSE, "for Agent", ".\\svcuser");
  ui.OnDialog(107, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, "Service Startup for Agent");
    EXPECT_EQ(S::Check(d, 1004), 1);
    EXPECT_EQ(S::Check(d, 2142), 1);
    EXPECT_EQ(S::Text(d, 2144), kPlaceholderPassword);
    EXPECT_FALSE(S::Enabled(d, 2123));
    ui.Click(d, 2141);  // System Account
    EXPECT_EQ(S::Text(d, 2143), "LocalSystem");
    EXPECT_EQ(S::Text(d, 2144), "");
    EXPECT_FALSE(S::Enabled(d, 2143));
    EXPECT_TRUE(S::Enabled(d, 2123));
    ui.Click(d, 2142);  // and back: the initial account and the placeholder return
    EXPECT_EQ(S::Text(d, 2143), ".\\svcuser");
    EXPECT_EQ(S::Text(d, 2144), kPlaceholderPassword);
    ui.Click(d, 1003);
    ui.Click(d, IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_nStartType, 2);
  EXPECT_EQ(dlg.m_strAccountOut, ".\\svcuser");
  EXPECT_EQ(dlg.m_strPasswordOut, kPlaceholderPassword);
}

TEST_F(DialogTest, StartupResultsByAccountAndSelection) {
  struct Case { int startType; BOOL showLogOn; const char* account; int click; int wantType; const char* wantAccount; bool logOnShown; };
  // Each case gets its own session. Clicking This Account on a LocalSystem start still yields
  // LocalSystem from the edit text, and 9 selects no radio, so -1 comes back.
  for (auto c : {Case{2, TRUE, "LocalSystem", 0, 2, "LocalSystem", true},
                 Case{4, TRUE, "LocalSystem", 2142, 4, "LocalSystem", true},   // "This Account" of LocalSystem itself
                 Case{3, FALSE, ".\\u", 0, 3, ".\\u", false},                  // multi-select: log-on part hidden
                 Case{9, FALSE, "LocalSystem", 0, -1, "LocalSystem", false}}) {  // no start-type radio
    vx::headless::Session s;
    CServiceStartupDialog dlg(c.startType, c.showLogOn, TRUE, "-- Multi-Select", c.account);
    s.OnDialog(107, [&](CDialog& d) {
      EXPECT_EQ(S::Visible(d, 2146), c.logOnShown);
      EXPECT_EQ(S::Visible(d, 2123), c.logOnShown);
      if (c.click) s.Click(d, c.click);
      s.Click(d, IDOK);
    });
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nStartType, c.wantType) << c.account;
    EXPECT_EQ(dlg.m_strAccountOut, c.wantAccount);
    if (std::string(c.wantAccount) == "LocalSystem" && !c.click && c.showLogOn) {
      EXPECT_EQ(dlg.m_strPasswordOut, "");
    }
  }
}

TEST_F(DialogTest, Windows9xHidesDisabledAndTheLogOnPart) {
  Use9x();
  CServiceStartupDialog dlg(3, TRUE, FALSE, "x", "LocalSystem");
  ui.OnDialog(107, [&](CDialog& d) {
    EXPECT_FALSE(S::Visible(d, 1007));
    EXPECT_FALSE(S::Visible(d, 2146));
    EXPECT_EQ(S::Check(d, 1004), 1);
    ui.Click(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

TEST_F(DialogTest, StartupParmsTrimsAndTitles) {
  CStartupParmsDialog dlg("Agent");
  dlg.m_strParms = "-x";
  ui.OnDialog(138, [&](CDialog& d) {
    EXPECT_EQ(d.m_hWnd->text, "Agent : Startup Parms");
    EXPECT_EQ(S::Text(d, 2133), "-x");
    ui.Type(d, 2133, "  -a -b  ");
    ui.Click(d, IDOK);
  });
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.m_strParms, "-a -b");
}

CString StoredHost() {
  HKEY key;
  if (RegOpenKeyEx(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment", 0, KEY_READ, &key))
    return "<no key>";
  char buf[600] = {};
  DWORD size = sizeof buf - 1, type = 0;
  LONG r = RegQueryValueEx(key, "YNWB0_HOSTNAME", nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(key);
  return r ? CString("<none>") : CString(buf);
}

TEST_F(DialogTest, NetworkNameChecks) {
  struct Case { const char* name; UINT message; };
  // Only the empty name and four dotted numbers draw a message. Three groups, five groups and a
  // leading letter are stored as typed, and the message cases cancel with no write.
  for (auto c : {Case{"", 33116}, Case{"10.1.2.3", 33115}, Case{"host1", 0}, Case{"1.2.3", 0}, Case{"1.2.3.4.5", 0},
                 Case{"a1.2.3.4", 0}}) {
    vx::headless::Session s;
    CNetworkAdapterDialog dlg;
    bool rebootShown = false;
    s.OnDialog(147, [&](CDialog& d) {
      rebootShown = true;
      // Three entries, because no hints were set.
      EXPECT_EQ(static_cast<CListBox*>(S::Item(d, 2202))->GetCount(), 3);  // no hints
      s.Click(d, IDCANCEL);
    });
    s.OnDialog(142, [&](CDialog& d) {
      s.Type(d, 2154, c.name);
      s.Click(d, IDOK);
      if (c.message) {
        EXPECT_EQ(s.CountMessageBoxes(c.message), 1) << c.name;
        s.Click(d, IDCANCEL);
      }
    });
    EXPECT_EQ(dlg.DoModal(), c.message ? IDCANCEL : IDOK) << c.name;
    EXPECT_EQ(rebootShown, c.message == 0) << c.name;
    if (!c.message) {
      EXPECT_EQ(StoredHost(), c.name);
    }
  }
}

// The stored '#' is hidden in the edit. The second removal finds no value, so the registry error's
// text appears under string 33118's caption.
TEST_F(DialogTest, NetworkNameShownWithoutHashAndRemoved) {
  CNetworkAdapterDialog writer;
  ASSERT_TRUE(writer.WriteHostName("#myhost"));
  CNetworkAdapterDialog dlg;
  ui.OnDialog(142, [&](CDialog& d) {
    EXPECT_EQ(S::Text(d, 2154), "myhost");
    EXPECT_TRUE(S::Enabled(d, 3));
    ui.OnDialog(147, [&](CDialog& r) { ui.Click(r, IDCANCEL); });
    ui.Click(d, 3);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(StoredHost(), "<none>");
  // Removing again fails with the system's text under its caption.
  CNetworkAdapterDialog again;
  ui.OnDialog(142, [&](CDialog& d) {
    EXPECT_FALSE(S::Enabled(d, 3));
    ui.Click(d, 3);  // a disabled button does nothing
    // Enabling by hand reaches OnRemove, which the template's disabled style otherwise blocks.
    d.GetDlgItem(3)->EnableWindow(TRUE);
    ui.Click(d, 3);
  });
  EXPECT_EQ(again.DoModal(), IDCANCEL);
  auto boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].request.caption, "Error Removing YNWB0_HOSTNAME");
}

// 256 characters is one over DDV_MaxChars. Without silent mode the validation message keeps the
// dialog open until it is cancelled; in silent mode no message appears and OK completes.
TEST_F(DialogTest, NetworkNameLengthLimitSkippedWhenSilent) {
  for (BOOL silent : {FALSE, TRUE}) {
    app.m_bSilent = silent;
    vx::headless::Session s;
    CNetworkAdapterDialog dlg;
    dlg.m_strName = CString('h', 256);
    s.OnDialog(142, [&](CDialog& d) {
      s.OnDialog(147, [&](CDialog& r) { s.Click(r, IDCANCEL); });
      s.Click(d, IDOK);
      if (s.CountMessageBoxes(AFX_IDP_PARSE_STRING_SIZE)) s.Click(d, IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), silent ? IDOK : IDCANCEL);
    EXPECT_EQ(s.CountMessageBoxes(AFX_IDP_PARSE_STRING_SIZE), silent ? 0 : 1);
  }
}

// The old line is removed and the new one appended last without a line ending. The work file
// remains afterwards.
TEST_F(DialogTest, Windows9xKeepsTheNameInAutoexec) {
  Use9x();
  std::filesystem::path c = root.path() / "drives/c";
  vxtest::WriteFile(c / "AUTOEXEC.BAT", "@echo off\r\nSET YNWB0_HOSTNAME=#old\r\nSET PATH=C:\\BIN\r\n");
  CNetworkAdapterDialog dlg;
  ui.OnDialog(142, [&](CDialog& d) {
    EXPECT_EQ(S::Text(d, 2154), "old");
    ui.Type(d, 2154, "newhost");
    ui.OnDialog(147, [&](CDialog& r) { ui.Click(r, IDCANCEL); });
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  std::string text = vxtest::ReadFile(c / "AUTOEXEC.BAT");
  EXPECT_EQ(text, "@echo off\r\nSET PATH=C:\\BIN\r\nSET YNWB0_HOSTNAME=newhost");
  EXPECT_TRUE(std::filesystem::exists(c / "ycqautoexec.bak"));
}

// The AUTOEXEC.BAT save goes through a work copy: a crash at any step of it leaves the old
// or the new file, whole.
TEST_F(DialogTest, InterruptedAutoexecSaveLeavesOldOrNewFile) {
  Use9x();
  std::filesystem::path c = root.path() / "drives/c";
  const std::string before = "@echo off\r\nSET YNWB0_HOSTNAME=#old\r\nSET PATH=C:\\BIN\r\n";
  const std::string after = "@echo off\r\nSET PATH=C:\\BIN\r\nSET YNWB0_HOSTNAME=newhost";
  CNetworkAdapterDialog dlg;
  platform::FaultEnv faults(platform::CurrentEnv());
  // Crashes at write number step, restoring the inputs each round, until a run finishes. Each
  // crashed run must return FALSE, and the finished run must have needed more than three writes.
  for (long step = 1;; ++step) {
    std::filesystem::remove(c / "ycqautoexec.bak");
    vxtest::WriteFile(c / "AUTOEXEC.BAT", before);
    faults.CrashAtWrite(step);
    BOOL ok;
    {
      platform::UseEnv use(faults);
      ok = dlg.WriteHostName("newhost");
    }
    std::string now = vxtest::ReadFile(c / "AUTOEXEC.BAT");
    if (!faults.Crashed()) {
      EXPECT_TRUE(ok);
      EXPECT_EQ(now, after);
      EXPECT_GT(step, 3);
      break;
    }
    EXPECT_FALSE(ok) << step;
    EXPECT_EQ(now, before) << "crash at step " << step;
  }
}

// One hint gives three fixed lines, five lead-in lines and the hint at index 8. OK must record one
// reboot request and show no box.
TEST_F(DialogTest, RebootHintsAndRequest) {
  CStringArray hints;
  hints.Add("Restart the agent.");
  CRebootDialog dlg;
  dlg.SetHints(&hints);
  ui.OnDialog(147, [&](CDialog& d) {
    auto* list = static_cast<CListBox*>(S::Item(d, 2202));
    ASSERT_EQ(list->GetCount(), 9);
    CString t;
    list->GetText(3, t);
    EXPECT_EQ(t, "Before doing so, examine the hints below for additional");
    list->GetText(8, t);
    EXPECT_EQ(t, "Restart the agent.");
    EXPECT_EQ(list->GetHorizontalExtent(), 5000);
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  auto requests = platform::RecordedShutdowns();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].flags & platform::EWX_REBOOT, platform::EWX_REBOOT);
  EXPECT_EQ(ui.MessageBoxes().size(), 0u);
}

}  // namespace
