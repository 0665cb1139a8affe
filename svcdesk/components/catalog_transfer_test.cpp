// The catalog and attribute transfer, headless, end to end against the loopback FTP server:
// the local files with their titles and member names, the data set, the members the host
// has, and a put the host refuses.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "framework/headless.h"
#include "platform/root.h"
#include "svcdesk/components/catalog_file_list.h"
#include "tests/peers/ftp.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

namespace fs = std::filesystem;
using S = vx::headless::Session;

// Control clicked in the selection dialog to tick every row before OK is pressed.
constexpr int kSelectAll = 2441;

// Gives each headless test an application object named "svcdesk"; it is a fixture field, so each
// test builds its own.
class TestApp : public CWinApp {
 public:
  TestApp() : CWinApp("svcdesk") {}
};

class Transfer : public ::testing::Test {
 protected:
  // Resource lookups go to the "svcdesk" module, where the dialogs and strings these tests open
  // are registered.
  Transfer() { vx::SetResourceModule("svcdesk"); }
  void SetUp() override {
    // The tests hand "C:\\Varnix\\VPQS" to the list while laying files under the root's drive at
    // varnix/vpqs, so both must name the same folder.
    vpqs = root.Drive() / "varnix" / "vpqs";
    fs::create_directories(vpqs / "hsvatr");
    fs::create_directories(vpqs / "ryhbcatl");
  }
  // Writes one file below the base folder; by default a single CRLF-ended line.
  void Lay(const std::string& rel, const std::string& text = "data\r\n") { vxtest::WriteFile(vpqs / rel, text); }
  // Chooses every file in the selection dialog.
  void ChooseAll(CCatalogFileList& list) {
    // The handler is registered first because ChooseFiles opens the dialog modally and returns
    // only after OK.
    ui.OnDialog(CTransferSelectDialog::IDD, [&](CDialog& d) {
      ui.Click(d, kSelectAll);
      ui.Click(d, IDOK);
    });
    CStringArray a, c;
    list.FindLocalFiles("hsvatr", ".atr", a);
    list.FindLocalFiles("ryhbcatl", ".cat", c);
    ASSERT_TRUE(list.ChooseFiles(a, c));
  }
  // The loopback server keeps each member as a file in the data set folder, so the file names are
  // the member names.
  static std::set<std::string> Members(const fs::path& dataset) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dataset)) out.insert(e.path().filename().string());
    return out;
  }

  vxtest::TestRoot root;
  fs::path vpqs;
  TestApp app;
  S ui;
};

// Each row reads "Attribute data for …" or "Catalog data for …". The title comes from the matching
// WIZPN.LVL: the text after "for " ("…for Windows" gives "Windows"), or the last "Title:" line
// ("Universal Agent"), else the file name ("XYZ.cat"). Files without the extension, like
// readme.txt, are left out. The expected order is attributes, then catalogs, each by file name.
TEST_F(Transfer, TitlesAndMemberNamesOfLocalFiles) {
  Lay("hsvatr/ABC.atr");
  Lay("ABCWIZPN.LVL", "Title VarnixNet Portal Server for Windows\r\n");
  Lay("hsvatr/ABCDEFGH");
  Lay("hsvatr/readme.txt");
  Lay("ryhbcatl/XYZ.cat");
  Lay("ryhbcatl/QQ.cat");
  Lay("QQWIZPN.LVL", "Title: first\r\nTitle: Universal Agent\r\n");
  Lay("ryhbcatl/RR.cat");
  Lay("RRWIZPN.LVL", "Title support for DB2\r\n");
  CCatalogFileList list("C:\\Varnix\\VPQS");
  std::vector<std::string> rows;
  ui.OnDialog(CTransferSelectDialog::IDD, [&](CDialog& d) {
    // The list control's first column holds the title text of each row.
    auto* l = static_cast<CListCtrl*>(S::Item(d, 2440));
    for (int r = 0; r < l->GetItemCount(); ++r) rows.push_back(std::string(l->GetItemText(r, 0)));
    ui.Click(d, kSelectAll);
    ui.Click(d, IDOK);
  });
  CStringArray a, c;
  list.FindLocalFiles("hsvatr", ".atr", a);
  list.FindLocalFiles("ryhbcatl", ".cat", c);
  ASSERT_TRUE(list.ChooseFiles(a, c));
  EXPECT_EQ(rows, (std::vector<std::string>{"Attribute data for Windows", "Attribute data for ABCDEFGH",
                                            "Catalog data for Universal Agent", "Catalog data for DB2",
                                            "Catalog data for XYZ.cat"}));
  std::vector<std::string> members;
  for (INT_PTR i = 0; i < list.MemberNames().GetSize(); ++i) members.push_back(std::string(list.MemberNames()[i]));
  // Worked names: "ABC.atr" becomes "ABCatr", the stem followed by the extension without its dot;
  // the extensionless "ABCDEFGH" becomes "ABCDEF".
  EXPECT_EQ(members, (std::vector<std::string>{"ABCatr", "ABCDEF", "QQcat", "RRcat", "XYZcat"}));
}

// With no files, exactly one box names the base folder and the call returns false. With one file,
// the FTP dialog opens with the default data set, and Cancel also returns false.
TEST_F(Transfer, NoFilesNamesTheFolderAndCancelSendsNothing) {
  CCatalogFileList empty("C:\\Varnix\\VPQS");
  EXPECT_FALSE(empty.TransferCatalogFiles());
  auto boxes = ui.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].request.text, "There are no files in C:\\Varnix\\VPQS to send");
  Lay("hsvatr/ABC.atr");
  CCatalogFileList one("C:\\Varnix\\VPQS");
  ui.OnDialog(CTransferSelectDialog::IDD, [&](CDialog& d) {
    ui.Click(d, kSelectAll);
    ui.Click(d, IDOK);
  });
  ui.OnDialog(CFtpTransferDialog::IDD, [&](CDialog& d) {
    EXPECT_EQ(S::Text(d, 2453), kDefaultTransferDsn);
    ui.Click(d, IDCANCEL);
  });
  EXPECT_FALSE(one.TransferCatalogFiles());
}

// One host scenario. `refuse` names a member the server will not accept ("" none).
struct HostCase {
  const char* name;
  const char* dsn;
  std::vector<std::string> onHost;  // members there before
  int answer;                       // to the question about existing members, 0 none asked
  const char* refuse;
  std::vector<std::string> after;  // members there after
  const char* closing;             // last message, "" none
};

TEST_F(Transfer, EndToEndAgainstThePlainServer) {
  std::string why;
  // The plain server offers no TLS. It is null, with the reason in `why`, when it cannot be
  // started.
  vxpeers::FtpServer* ftp = vxpeers::SharedFtpServer(false, &why);
  ASSERT_NE(ftp, nullptr) << why;
  Lay("hsvatr/ABC.atr");
  Lay("ryhbcatl/XYZ.cat");
  const char* kDone = "FTP operation completed successfully.";
  // In "all_present_no", "abcatr" counts as ABCatr, so member names match without regard to case.
  // Answering No sends nothing and leaves no closing box. In "some_present_no" only XYZcat goes
  // out. In "put_refused" the closing box lists the failed file by its full local path.
  const HostCase cases[] = {
      {"all_new", "HILEV.MIDLEV.TQZXDATV", {}, 0, "", {"ABCatr", "XYZcat"}, kDone},
      {"dsn_without_dot", "NODOT", {}, 0, "", {"ABCatr", "XYZcat"}, kDone},
      {"all_present_no", "HILEV.MIDLEV.TQZXDATV", {"abcatr", "XYZcat"}, IDNO, "", {"abcatr", "XYZcat"}, ""},
      {"some_present_no", "HILEV.MIDLEV.TQZXDATV", {"ABCatr"}, IDNO, "", {"ABCatr", "XYZcat"}, kDone},
      {"put_refused", "HILEV.MIDLEV.TQZXDATV", {}, 0, "ABCatr", {"XYZcat"},
       "FTP operation completed with errors. These files were not sent:\nC:\\Varnix\\VPQS\\hsvatr\\ABC.atr"},
  };
  for (const HostCase& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(ftp->root());
    // A name without a dot is a folder right under the server root. Otherwise the first qualifier
    // is a folder and the rest of the name is the data set folder inside it.
    fs::path dataset = CString(c.dsn).Find('.') < 0 ? ftp->root() / c.dsn : ftp->root() / "HILEV" / "MIDLEV.TQZXDATV";
    fs::create_directories(dataset);
    for (const std::string& m : c.onHost) vxtest::WriteFile(dataset / m, "old");
    ftp->RefuseMembers(c.refuse);
    // A fresh session per case, so the message boxes are counted per case.
    S session;
    CCatalogFileList list("C:\\Varnix\\VPQS");
    session.OnDialog(CTransferSelectDialog::IDD, [&](CDialog& d) {
      session.Click(d, kSelectAll);
      session.Click(d, IDOK);
    });
    CStringArray a, cat;
    list.FindLocalFiles("hsvatr", ".atr", a);
    list.FindLocalFiles("ryhbcatl", ".cat", cat);
    ASSERT_TRUE(list.ChooseFiles(a, cat));
    // The server has no TLS: the question comes before any password is sent.
    session.AnswerMessageBox(0, IDYES);
    // Only cases where the host already has some of the members get the second question.
    if (c.answer) session.AnswerMessageBox(0, c.answer);
    CString password = ftp->password();
    list.FtpPutFiles("127.0.0.1", ftp->user(), password, c.dsn, ftp->port());
    // The caller's password is emptied once the transfer ends.
    EXPECT_TRUE(password.IsEmpty());
    std::set<std::string> after(c.after.begin(), c.after.end());
    EXPECT_EQ(Members(dataset), after);
    auto boxes = session.MessageBoxes();
    ASSERT_FALSE(boxes.empty());
    EXPECT_GE(boxes[0].request.text.Find("does not offer a secure connection"), 0);
    if (*c.closing) EXPECT_EQ(boxes.back().request.text, c.closing);
    else EXPECT_EQ(boxes.size(), 2u);  // the TLS question and the one about existing members
  }
  // Clears the refusal, since the server is shared with other tests.
  ftp->RefuseMembers("");
}

// Each row must fail validation with exactly one stop box before any connection (port 1). The rows
// are CRLF in the host, a newline in the user, an eleven-character qualifier, an empty qualifier,
// and a space. The last row is valid and fails only on the member name.
TEST_F(Transfer, RefusedBeforeConnecting) {
  Lay("hsvatr/LONGNAME.atr");
  CCatalogFileList list("C:\\Varnix\\VPQS");
  ChooseAll(list);
  struct Row {
    const char *host, *user, *dsn;
  } rows[] = {{"host\r\nUSER x", "u", "A.B"}, {"h", "u\n", "A.B"}, {"h", "u", "TOOLONGQUAL.B"}, {"h", "u", "A..B"},
              {"h", "u", "A.B C"}, {"h", "u", "A.B"}};
  for (const Row& r : rows) {
    S session;
    CString password = "pw";
    list.FtpPutFiles(r.host, r.user, password, r.dsn, 1);
    ASSERT_EQ(session.MessageBoxes().size(), 1u) << r.host << r.dsn;
    // The member name LONGNAMEatr is too long for the host: refused last, still before connecting.
    EXPECT_EQ(session.MessageBoxes()[0].request.type & MB_ICONSTOP, MB_ICONSTOP);
  }
  EXPECT_TRUE(IsTransferDsn("NODOT"));
  EXPECT_TRUE(IsTransferDsn("A#1.B$@-"));
  EXPECT_FALSE(IsMemberName("LONGNAMEatr"));
}

}  // namespace
