// The seeding dialogs, headless: the product rows from level files and what a selection
// hands back, the location and options dialogs that form the seed kinds, and the node
// dialog's checks and its hand-over to the connection dialog.
#include <gtest/gtest.h>

#include "framework/headless.h"
#include "platform/file.h"
#include "svcdesk/core/app_state.h"
#include "svcdesk/core/trace_dialogs/text_report_dialog.h"
#include "svcdesk/servers/nonresident_hsv_object.h"
#include "svcdesk/servers/nonresident_node_dialog.h"
#include "svcdesk/servers/protocol_dialogs.h"
#include "svcdesk/servers/seed_kind.h"
#include "svcdesk/servers/seed_location_dialogs.h"
#include "svcdesk/servers/seed_product_dialog.h"
#include "tests/support/scoped.h"
#include "tests/support/test_root.h"

namespace {

using S = vx::headless::Session;
using F = CHsvSettings;

// A CWinApp for the dialogs to run under; SeedDialogs builds one for each test.
class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("svcdesk") {}
};

// Members are built in declaration order: the test root, then the application, then the headless
// session ui, whose OnDialog scripts run while DoModal shows a dialog.
class SeedDialogs : public ::testing::Test {
 protected:
  // Points resource lookups at the "svcdesk" module before any test builds a dialog.
  SeedDialogs() { vx::SetResourceModule("svcdesk"); }
  // Writes text as the whole file at path, first creating every folder above it. The path must
  // contain a backslash, because the folder is everything before the last one; a nonzero write
  // result fails the test.
  void Lay(const CString& path, const std::string& text) {
    int slash = path.ReverseFind('\\');
    platform::CreateDirectoryTree(path.Left(slash).str());
    ASSERT_EQ(platform::RewriteFileBytes(path.str(), text), 0u);
  }
  vxtest::TestRoot root;
  TestApp app;
  S ui;
};

// One list row as the product dialog shows it: the four column texts plus the tag string that the
// row's item data points to.
struct Row {
  std::string description, file, version, folder, tag;
};

// Reads back every row of the product list; each row's item data is taken as a pointer to a
// CString, which supplies the tag the expectations compare.
std::vector<Row> Rows(CSeedProductDialog& d) {
  std::vector<Row> rows;
  for (int i = 0; i < d.m_list.GetItemCount(); ++i)
    rows.push_back({d.m_list.GetItemText(i, 0).str(), d.m_list.GetItemText(i, 1).str(), d.m_list.GetItemText(i, 2).str(),
                    d.m_list.GetItemText(i, 3).str(),
                    reinterpret_cast<const CString*>(d.m_list.GetItemData(i))->str()});
  return rows;
}

// Window text of a dialog, used to check the caption passed to its constructor.
CString Caption(CWnd& w) {
  CString text;
  w.GetWindowText(text);
  return text;
}

// Joins entries with commas and no spaces, so an empty array gives "" and {a, b} gives "a,b".
std::string Join(const CStringArray& a) {
  std::string s;
  for (const CString& x : a) s += (s.empty() ? "" : ",") + x.str();
  return s;
}

// Marks the given row indexes selected, as a user's multi-selection would; rows not named keep
// their state.
void Select(CSeedProductDialog& d, std::initializer_list<int> rows) {
  for (int r : rows) d.m_list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
}

// One ReadLevelFile call: its inputs, the description and version it should leave, and its return
// value.
struct LevelCase {
  const char* name;
  const char* text;  // "" no level file
  const char* code;
  int readingKind;
  BOOL portal, update, localRun;
  const char* description;
  const char* version;
  BOOL passes;
};

// Each case reads one level file into a fresh dialog. A Title line supplies the words after "for",
// prefixed "HSV data for", or "VPQ data for" when portal is set, or "Migration data for" when
// update is set. The last Title line wins and trailing blanks are dropped. For yks on a local run,
// the last Driver line must be V221 or later.
TEST_F(SeedDialogs, LevelFileTitlesDriversAndTheGate) {
  // Only v350 sets the version, upper-cased to V350: v351's built time is not after the epoch, drx
  // has no built time, and xx is another product. With no Title line, the description stays the
  // code.
  const char* kDrivers =
      "Driver drhsv v350 Built 2024/03/01 10:20:30 Size 12 Platform win\r\n"
      "Driver drhsv v351 Built 1970/01/01 00:00:01\r\n"  // not later than the epoch second
      "Driver drx v999\r\n"                               // no built time: sets nothing
      "Driver xx V1 Built 2025/01/01 00:00:00\r\n";       // another product
  const LevelCase cases[] = {
      {"hsv_for_title", "Title: HSV for Distributed Monitoring\r\n", "ydr", 1, FALSE, FALSE, TRUE,
       "HSV data for Distributed Monitoring", "", TRUE},
      {"hsv_for_portal_file", "Title: HSV for Distributed Monitoring\r\n", "ydr", 1, TRUE, FALSE, TRUE,
       "VPQ data for Distributed Monitoring", "", TRUE},
      {"wks_for_title", "x Title: WKS for Workstation\r\n", "yqw", 1, FALSE, FALSE, TRUE, "HSV data for Workstation", "",
       TRUE},
      {"plain_title_last_wins", "Title=First\r\nTitle=Second one  \r\n", "ydr", 1, FALSE, FALSE, TRUE,
       "HSV data for Second one", "", TRUE},
      {"short_title_line", "Title\r\n", "ydr", 1, TRUE, FALSE, TRUE, "VPQ data for", "", TRUE},
      {"portal_server_for", "Title: VarnixNet Portal Server for Extras\r\n", "yxx", 2, TRUE, FALSE, TRUE,
       "VPQ data for Extras", "", TRUE},
      {"portal_support_for", "Title: Portal support for Web Views\r\n", "yxx", 2, TRUE, FALSE, TRUE,
       "VPQ data for Web Views", "", TRUE},
      {"portal_title_alone", "Title: Something\r\n", "yxx", 2, TRUE, FALSE, TRUE, "Something", "", TRUE},
      {"update_support_for", "Title: Portal support for Migration 2\r\n", "ypl", 2, FALSE, TRUE, TRUE,
       "Migration data for Migration 2", "", TRUE},
      {"update_without_support", "Title: Plain\r\n", "ypl", 2, FALSE, TRUE, TRUE, "Migration data for ypl", "", TRUE},
      {"neither_marker", "Title: Portal support for Knowledge\r\n", "yks", 2, FALSE, FALSE, FALSE,
       "HSV data for Knowledge", "", TRUE},
      {"drivers_version", kDrivers, "ydr", 1, FALSE, FALSE, TRUE, "ydr", "V350", TRUE},
      {"fixed_names_without_title", "", "YTV", 1, FALSE, FALSE, TRUE, "HSV data for Generic Configuration", "", TRUE},
      {"portal_framework", "", "ypl", 2, TRUE, FALSE, TRUE, "VarnixNet Portal Framework", "", TRUE},
      {"eqz", "", "yqk", 1, FALSE, FALSE, TRUE, "HSV data for VarnixNet eQZ", "", TRUE},
      {"gate_220_fails", "Driver KSx V220 Built 2024/01/01 00:00:00\r\n", "yks", 2, FALSE, FALSE, TRUE, "yks", "V220",
       FALSE},
      {"gate_221_passes", "Driver ks V221 Built 2024/01/01 00:00:00\r\n", "YKS", 2, FALSE, FALSE, TRUE, "YKS", "V221",
       TRUE},
      {"gate_last_line_counts", "Driver ks V300\r\nDriver ks V200\r\n", "yks", 2, FALSE, FALSE, TRUE, "yks", "", FALSE},
      {"gate_only_on_local_run", "Driver ks V220\r\n", "yks", 2, FALSE, FALSE, FALSE, "yks", "", TRUE},
      {"no_counting_line_passes", "Driver zz V100\r\n", "yks", 2, FALSE, FALSE, TRUE, "yks", "", TRUE},
  };
  // The dialog gets empty file arrays and three empty folder entries; ReadLevelFile is handed its
  // path directly.
  CStringArray a, b, c, dirs;
  dirs.SetSize(3);
  for (const LevelCase& lc : cases) {
    SCOPED_TRACE(lc.name);
    int kind = SEED_BOTH;
    CSeedProductDialog dlg(lc.localRun, a, b, c, dirs, &kind, "t", FALSE);
    CString path = "C:\\lvl\\none.lvl";
    // An empty text means no level file, so the path names a file that is never written. This is
    // how fixed-name codes such as YTV get their descriptions without any file.
    if (*lc.text) {
      path = "C:\\lvl\\level.lvl";
      Lay(path, lc.text);
    }
    // The description starts as the code, so a case with no usable title expects the code back, as
    // drivers_version does.
    CString description = lc.code, version;
    EXPECT_EQ(dlg.ReadLevelFile(path, lc.code, lc.readingKind, lc.portal, lc.update, description, version), lc.passes);
    EXPECT_EQ(description, lc.description);
    EXPECT_EQ(version, lc.version);
  }
}

// Three component folders with level files; portal data and management-server data in
// each, a fixes file, an update file and the old portal level name.
class ProductRows : public SeedDialogs {
 protected:
  // SetUp runs after the members are built, so the TZ override in tz is already in place when
  // tzset reads it.
  void SetUp() override {
    tzset();
    Lay("C:\\V\\HSV\\ydrWIHSV.LVL", "Title: HSV for Distributed Monitoring\r\nDriver drhsv V350 Built 2024/03/01 10:20:30\r\n");
    // yks at V221 passes the local-run gate, so its row appears in the pass-order test.
    Lay("C:\\V\\VPQS\\yksWIZPN.LVL", "Title: VarnixNet Portal Server for Knowledge\r\nDriver ks V221 Built 2024/01/01 0:0:0\r\n");
    Lay("C:\\V\\VPQS\\yplWIQRV.LVL", "Title: Portal support for Migration 2\r\nDriver pl V120 Built 2023/05/06 07:08:09\r\n");
    Lay("C:\\V\\VPQS\\yxxWIZPN.LVL", "Title: VarnixNet Portal Server for Extras\r\n");
    Lay("C:\\V\\VPQS\\sqllib\\ypl_fix_ypl.sql", "x");
    // 1700000000 seconds after the epoch, read in UTC, falls on the day held in date below; that
    // day appears in the fixes row's description.
    FILETIME t = platform::TimeToFileTime(1700000000);
    platform::SetFileTimes("C:\\V\\VPQS\\sqllib\\ypl_fix_ypl.sql", nullptr, &t);
    date = "11/14/2023";
    // The folders are listed in the same order as the file arrays: hsv, vpq, wks.
    dirs.Add("C:\\V\\HSV\\");
    dirs.Add("C:\\V\\VPQS\\");
    dirs.Add("C:\\V\\WKS\\");
    // ydr_base_ypl.sql carries the portal marker, so it is listed as VPQ data even though it sits
    // in the HSV folder.
    for (const char* f : {"ydr_base.sql", "ytv_x.sql", "ydr_base_ypl.sql"}) hsv.Add(f);
    // YPL_FIX_YPL.sql is the fixes file spelled in upper case; the expectations show it listed
    // lower-cased, with tag vpqvpqYPL.
    for (const char* f : {"yks_a.sql", "ypl_upd.sql", "YPL_FIX_YPL.sql", "yxx_ypl.sql"}) vpq.Add(f);
    wks.Add("yqk_w.sql");
  }
  vxtest::ScopedEnv tz{"TZ", "UTC0"};  // the fixes file's date in a known zone
  CStringArray hsv, vpq, wks, dirs;
  std::string date;
};

// With SEED_BOTH the rows come in passes: HSV data from each folder in order, then the fixes row,
// then VPQ data, with the HSV folder's portal file last. The tag reads folder, data kind, then
// product code, for example hsvvpqydr for ydr_base_ypl.sql.
TEST_F(ProductRows, PassOrderDescriptionsAndWhatASelectionReturns) {
  int kind = SEED_BOTH;
  CSeedProductDialog dlg(TRUE, hsv, vpq, wks, dirs, &kind, " Select Product to Seed HSV", FALSE);
  ui.OnDialog(CSeedProductDialog::IDD, [&](CDialog& d) {
    auto& p = static_cast<CSeedProductDialog&>(d);
    EXPECT_EQ(Caption(d), " Select Product to Seed HSV");
    EXPECT_EQ(p.m_list.GetColumnText(0), "Product");
    EXPECT_EQ(p.m_list.GetColumnWidth(3), 200);
    const std::vector<Row> expected = {
        {"HSV data for Distributed Monitoring", "ydr_base.sql", "V350", "C:\\V\\HSV\\sqllib\\", "hsvhsvydr"},
        {"HSV data for Generic Configuration", "ytv_x.sql", "", "C:\\V\\HSV\\sqllib\\", "hsvhsvytv"},
        {"HSV data for VarnixNet Portal Server for Knowledge", "yks_a.sql", "V221", "C:\\V\\VPQS\\sqllib\\", "vpqhsvyks"},
        {"Migration data for Migration 2", "ypl_upd.sql", "V120", "C:\\V\\VPQS\\sqllib\\", "vpqhsvypl"},
        {"HSV data for VarnixNet eQZ", "yqk_w.sql", "", "C:\\V\\WKS\\sqllib\\", "wkshsvyqk"},
        {"VPQ Seed Data Fixes as of " + date, "ypl_fix_ypl.sql", "", "C:\\V\\VPQS\\sqllib\\", "vpqvpqYPL"},
        {"VPQ data for Extras", "yxx_ypl.sql", "", "C:\\V\\VPQS\\sqllib\\", "vpqvpqyxx"},
        {"VPQ data for Distributed Monitoring", "ydr_base_ypl.sql", "V350", "C:\\V\\HSV\\sqllib\\", "hsvvpqydr"},
    };
    std::vector<Row> rows = Rows(p);
    ASSERT_EQ(rows.size(), expected.size());
    for (size_t i = 0; i < rows.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(rows[i].description, expected[i].description);
      EXPECT_EQ(rows[i].file, expected[i].file);
      EXPECT_EQ(rows[i].version, expected[i].version);
      EXPECT_EQ(rows[i].folder, expected[i].folder);
      EXPECT_EQ(rows[i].tag, expected[i].tag);
    }
    ui.Click(d, IDOK);  // nothing selected: the message, and the dialog stays
    EXPECT_FALSE(d.m_hWnd->endModal);
    // Rows 0 and 7 both come from the HSV folder and row 5 is the fixes row. So OK rewrites hsv to
    // two files, vpq to the lower-cased fixes file, and wks to nothing.
    Select(p, {0, 5, 7});
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // The single message is the refusal of the empty selection; the second OK shows none.
  EXPECT_EQ(ui.CountMessageBoxes(IDS_SEED_SELECT_PRODUCTS), 1);
  EXPECT_EQ(Join(hsv), "ydr_base.sql,ydr_base_ypl.sql");
  EXPECT_EQ(Join(vpq), "ypl_fix_ypl.sql");
  EXPECT_EQ(Join(wks), "");
}

// Only rows of the requested kind are listed. SEED_HSV_DATA gives the five files without the _ypl
// marker, DELETE_VPQ_DATA gives the three with it, and yks at V220 drops out only when the run is
// on this computer.
TEST_F(ProductRows, KindsPreselectGateAndMixedCaseMarker) {
  struct Case {
    const char* name;
    int kind;
    BOOL localRun;
    const char* yksLevel;
    size_t rows;
  } cases[] = {
      {"hsv_data_only", SEED_HSV_DATA, TRUE, "V221", 5},
      {"portal_data_only", DELETE_VPQ_DATA, TRUE, "V221", 3},
      {"yks_220_gated_on_local_run", SEED_HSV_DATA, TRUE, "V220", 4},
      {"yks_220_offered_to_other_computer", SEED_HSV_DATA, FALSE, "V220", 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The yks level file is rewritten for each case with only a Driver line, so only the gate
    // changes between cases.
    Lay("C:\\V\\VPQS\\yksWIZPN.LVL", std::string("Driver ks ") + c.yksLevel + "\r\n");
    CStringArray h, v, w;
    // Copies are used because the dialog rewrites the arrays it is given with the chosen files.
    h.Copy(hsv), v.Copy(vpq), w.Copy(wks);
    int kind = c.kind;
    CSeedProductDialog dlg(c.localRun, h, v, w, dirs, &kind, "t", TRUE);
    size_t rows = 0;
    ui.OnDialog(CSeedProductDialog::IDD, [&](CDialog& d) {
      rows = Rows(static_cast<CSeedProductDialog&>(d)).size();
      ui.Click(d, IDOK);  // preselected: every listed file comes back
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(rows, c.rows);
    // With every row preselected, the number of files returned across the three arrays equals the
    // row count.
    EXPECT_EQ(size_t(h.GetSize() + v.GetSize() + w.GetSize()), c.rows);
  }

  // A marker in mixed case is portal data in every folder, and its row hands it back.
  CStringArray h, v, w;
  // Mixed-case "_Ypl" still counts as the portal marker, so this HSV-folder file becomes VPQ data.
  h.Add("ydr_Ypl.sql");
  int kind = SEED_BOTH;
  CSeedProductDialog dlg(TRUE, h, v, w, dirs, &kind, "t", TRUE);
  ui.OnDialog(CSeedProductDialog::IDD, [&](CDialog& d) {
    auto rows = Rows(static_cast<CSeedProductDialog&>(d));
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].tag, "hsvvpqydr");
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  // The file comes back lower-cased, as the fixes file did in the pass-order test.
  EXPECT_EQ(Join(h), "ydr_ypl.sql");
}

TEST_F(ProductRows, DuplicatesNoRowsAndCancel) {
  // Two files of one description are both listed; a file already named by the first row of
  // its description is not added again.
  CStringArray h, v, w;
  // YDR_BASE.SQL differs from ydr_base.sql only in case, so it is the repeat that gets dropped,
  // leaving two rows.
  for (const char* f : {"ydr_base.sql", "ydr_more.sql", "YDR_BASE.SQL"}) h.Add(f);
  int kind = SEED_HSV_DATA;
  CSeedProductDialog dlg(TRUE, h, v, w, dirs, &kind, "t", FALSE);
  ui.OnDialog(CSeedProductDialog::IDD, [&](CDialog& d) {
    auto rows = Rows(static_cast<CSeedProductDialog&>(d));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[1].file, "ydr_more.sql");
    ui.Click(d, IDCANCEL);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(Join(h), "ydr_base.sql,ydr_more.sql,YDR_BASE.SQL");  // lower-cased where a row was built

  // No rows at all: the message, then OK with the arrays as they came.
  CStringArray portalOnly, none1, none2;
  // ypl_ypl.sql carries the _ypl marker, so under SEED_HSV_DATA it yields no row.
  portalOnly.Add("ypl_ypl.sql");
  kind = SEED_HSV_DATA;
  CSeedProductDialog empty(TRUE, portalOnly, none1, none2, dirs, &kind, "t", FALSE);
  ui.OnDialog(CSeedProductDialog::IDD, [&](CDialog& d) { ui.Click(d, IDOK); });
  EXPECT_EQ(empty.DoModal(), IDOK);
  // The message appears once, and the dialog still ends with IDOK without touching the arrays.
  EXPECT_EQ(ui.CountMessageBoxes(IDS_SEED_NO_PRODUCTS), 1);
  EXPECT_EQ(Join(portalOnly), "ypl_ypl.sql");
}

// Each case runs either the options dialog or the location dialog and rebuilds the kind from its
// two data flags. The expected kinds 1, 2 and 3 match HSV data alone, portal data alone and both:
// unchecking HSV gives 2, and leaving both checked gives 3.
TEST_F(SeedDialogs, LocationAndOptionsFormTheSeedKinds) {
  struct Case {
    const char* name;
    BOOL options, hsvHere, noHsv, noVpq;
    std::vector<int> clicks;
    BOOL thisComputer;
    int kind;  // formed from the data flags, seeding
    int boxes;  // 0x810d shown
  } cases[] = {
      {"no_hsv_here", FALSE, FALSE, FALSE, FALSE, {}, FALSE, 1, 0},
      {"here_by_default", FALSE, TRUE, FALSE, FALSE, {}, TRUE, 1, 0},
      {"other_then_this", FALSE, TRUE, FALSE, FALSE, {IDC_SEED_OTHER_COMPUTER, IDC_SEED_THIS_COMPUTER}, TRUE, 1, 0},
      {"other_computer", FALSE, TRUE, FALSE, FALSE, {IDC_SEED_OTHER_COMPUTER}, FALSE, 1, 0},
      {"options_both", TRUE, TRUE, FALSE, FALSE, {}, TRUE, 3, 0},
      {"options_portal_only", TRUE, TRUE, FALSE, FALSE, {IDC_SEED_HSV_DATA}, TRUE, 2, 0},
      {"options_none_refused", TRUE, TRUE, FALSE, TRUE, {IDC_SEED_HSV_DATA, IDOK, IDC_SEED_HSV_DATA}, TRUE, 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S s;
    int kind = 0;
    // -1 is neither TRUE nor FALSE, so a dialog that never set the flag fails the check.
    BOOL thisComputer = -1;
    auto script = [&](CDialog& d) {
      EXPECT_EQ(Caption(d), "Seed this");
      // Seeding this computer is offered only where HSV is here; otherwise the other-computer
      // button starts checked.
      EXPECT_EQ(S::Enabled(d, IDC_SEED_THIS_COMPUTER), bool(c.hsvHere));
      EXPECT_EQ(S::Check(d, IDC_SEED_OTHER_COMPUTER), c.hsvHere ? 0 : 1);
      if (c.options) {
        EXPECT_EQ(S::Enabled(d, IDC_SEED_VPQ_DATA), !c.noVpq);
        EXPECT_EQ(S::Check(d, IDC_SEED_VPQ_DATA), c.noVpq ? 0 : 1);
      }
      // Clicks run in order, and any OK among them must be refused, leaving the dialog open. In
      // options_none_refused the VPQ box is disabled and unchecked, so unchecking HSV leaves no
      // data chosen, OK shows the message, and re-checking HSV lets the final OK give kind 1.
      for (int id : c.clicks) {
        s.Click(d, id);
        if (id == IDOK) { EXPECT_FALSE(d.m_hWnd->endModal); }
      }
      s.Click(d, IDOK);
    };
    if (c.options) {
      CSeedOptionsDialog dlg(c.hsvHere, c.noHsv, c.noVpq, "Seed this", nullptr);
      s.OnDialog(CSeedOptionsDialog::IDD, script);
      ASSERT_EQ(dlg.DoModal(), IDOK);
      thisComputer = dlg.m_bThisComputer;
      kind = (dlg.m_bHsvData ? SEED_HSV_DATA : 0) + (dlg.m_bVpqData ? SEED_VPQ_DATA : 0);
    } else {
      // The location dialog gives kind 1 in every case here, from its HSV data flag alone.
      CSeedLocationDialog dlg(c.hsvHere, TRUE, TRUE, "Seed this", nullptr);
      s.OnDialog(CSeedLocationDialog::IDD, script);
      ASSERT_EQ(dlg.DoModal(), IDOK);
      thisComputer = dlg.m_bThisComputer;
      kind = (dlg.m_bHsvData ? SEED_HSV_DATA : 0) + (dlg.m_bVpqData ? SEED_VPQ_DATA : 0);
    }
    EXPECT_EQ(thisComputer, c.thisComputer);
    EXPECT_EQ(kind, c.kind);
    EXPECT_EQ(s.CountMessageBoxes(IDS_SEED_SELECT_DATA), c.boxes);
  }
  // Cancel starts nothing: the outputs keep their starting values.
  S last;  // each case's session replaced the fixture's
  CSeedLocationDialog dlg(TRUE, FALSE, FALSE, "x", nullptr);
  last.OnDialog(CSeedLocationDialog::IDD, [&](CDialog& d) { last.Click(d, IDCANCEL); });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_FALSE(dlg.m_bThisComputer);
}

// The node dialog checks the typed node id, stores the id and protocol in the server's record, and
// opens the connection dialog. It ends only when that dialog ends with OK.
TEST_F(SeedDialogs, NodeIdChecksAndTheConnectionDialog) {
  int kind = SEED_HSV_DATA;
  // The record starts with ip.pipe and OLD_NAME, so the dialog's starting state and its later
  // writes can be told apart.
  CNonResidentHsvObject server(&kind, "C:\\V\\HSV", "", "");
  CHsvSettings& s = *server.GetSettings();
  s.SetField(F::Protocol1, "ip.pipe");
  s.SetField(F::HsvName, "OLD_NAME");
  CNonResidentNodeDialog dlg("C:\\V\\SVCDESK");
  dlg.SetServerObject(&server);
  int connections = 0;
  ui.OnDialog(CNonResidentNodeDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(S::Text(d, CNonResidentNodeDialog::IDC_NODE_ID), "");  // the record's node id is not shown
    EXPECT_EQ(S::Check(d, CNonResidentNodeDialog::IDC_PROTOCOL_IPPIPE), 1);
    EXPECT_EQ(S::Check(d, CNonResidentNodeDialog::IDC_UPPERCASE), 1);
    EXPECT_EQ(S::FocusId(), CNonResidentNodeDialog::IDC_NODE_ID);
    // An id of blanks only is refused as blank, and "hub one" is refused for its inner blank;
    // after each refusal, focus returns to the node id field.
    ui.Type(d, CNonResidentNodeDialog::IDC_NODE_ID, "   ");
    ui.Click(d, IDOK);
    ui.Type(d, CNonResidentNodeDialog::IDC_NODE_ID, "hub one");
    ui.Click(d, IDOK);
    EXPECT_EQ(S::FocusId(), CNonResidentNodeDialog::IDC_NODE_ID);
    EXPECT_EQ(s.GetField(F::HsvName), "OLD_NAME");  // nothing stored before both checks pass
    // Leading and trailing blanks are trimmed, and with upper case checked the id is stored as
    // HUB_B; the SNA button stores "SNA".
    ui.Type(d, CNonResidentNodeDialog::IDC_NODE_ID, "  hub_b  ");
    ui.Click(d, CNonResidentNodeDialog::IDC_PROTOCOL_SNA);
    ui.Click(d, IDOK);  // the connection dialog is cancelled: this one stays, the record is written
    EXPECT_FALSE(d.m_hWnd->endModal);
    EXPECT_EQ(s.GetField(F::HsvName), "HUB_B");
    EXPECT_EQ(s.GetField(F::Protocol1), "SNA");
    // Unchecking upper case and choosing IP stores the trimmed id as typed and "TCP/IP" as the
    // protocol.
    ui.Click(d, CNonResidentNodeDialog::IDC_UPPERCASE);
    ui.Click(d, CNonResidentNodeDialog::IDC_PROTOCOL_IP);
    ui.Click(d, IDOK);
  });
  // There are two handlers for the connection template, and the test expects both to run: the
  // cancel first, then the OK.
  ui.OnDialog(CNonResidentHsvDialog::IDD, [&](CDialog& d) {
    ++connections;
    ui.Click(d, IDCANCEL);
  });
  ui.OnDialog(CNonResidentHsvDialog::IDD, [&](CDialog& d) {
    ++connections;
    // EndDialog closes with IDOK without calling OnOK, so the protocol dialog's port checks and
    // hot-standby step are not reached.
    d.EndDialog(IDOK);
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(connections, 2);
  // Each refused id produced exactly one message.
  EXPECT_EQ(ui.CountMessageBoxes(IDS_NODE_ID_BLANK), 1);
  EXPECT_EQ(ui.CountMessageBoxes(IDS_NODE_ID_HAS_BLANKS), 1);
  EXPECT_EQ(s.GetField(F::HsvName), "hub_b");
  EXPECT_EQ(s.GetField(F::Protocol1), "TCP/IP");

  // Any other protocol text opens with "IP (UDP)"; "What's this?" shows the help file.
  s.SetField(F::Protocol1, "X.25");
  // With a protocol text the dialog does not know, the IP button is selected on opening.
  CNonResidentNodeDialog help("C:\\V\\SVCDESK");
  help.SetServerObject(&server);
  CString shown;
  ui.OnDialog(CNonResidentNodeDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(S::Check(d, CNonResidentNodeDialog::IDC_PROTOCOL_IP), 1);
    ui.Click(d, CNonResidentNodeDialog::IDC_WHATS_THIS);
    ui.Click(d, IDCANCEL);
  });
  ui.OnDialog(CTextReportDialog::IDD, [&](CDialog& d) {
    shown = static_cast<CTextReportDialog&>(d).m_strFileName;
    ui.Click(d, IDCANCEL);
  });
  EXPECT_EQ(help.DoModal(), IDCANCEL);
  // The help file is the folder given to the constructor joined with hsvnodeid.txt.
  EXPECT_EQ(shown, "C:\\V\\SVCDESK\\hsvnodeid.txt");
}

}  // namespace
