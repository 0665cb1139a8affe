// The common dialogs on the headless backend: answers by script, the rules of the file
// dialog's flags, the current directory, and the folder browser's three outcomes.
#include "framework/commdlg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "framework/headless.h"
#include "platform/errors.h"
#include "platform/file.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

// Each test gets a TestRoot whose drive holds data/agent.cfg and an empty folder, which the tests
// reach as C:\data\agent.cfg and C:\empty. The destructor restores the working directory, because
// DoModal may chdir.
class CommonDialogTest : public ::testing::Test {
 protected:
  CommonDialogTest() : cwd(std::filesystem::current_path()) {
    vxtest::WriteFile(root.Drive() / "data/agent.cfg", "x");
    std::filesystem::create_directories(root.Drive() / "empty");
  }
  ~CommonDialogTest() override { std::filesystem::current_path(cwd); }
  vxtest::TestRoot root;
  // The headless backend the dialogs talk to; tests queue its answers and read back the requests
  // and message boxes it recorded.
  vx::headless::Session ui;
  std::filesystem::path cwd;
};

// The answered file and its folder both exist, so OFN_PATHMUSTEXIST lets it through with no
// message box. The recorded request shows the filter converted back with its closing "||" dropped.
TEST_F(CommonDialogTest, OpenTakesTheScriptedPath) {
  CFileDialog dlg(TRUE, nullptr, "start.cfg", OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST,
                  "Config files (*.cfg)|*.cfg|All files (*.*)|*.*||");
  ui.AnswerFileDialog("C:\\data\\agent.cfg");
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetPathName(), "C:\\data\\agent.cfg");
  EXPECT_EQ(dlg.GetFileName(), "agent.cfg");
  EXPECT_EQ(dlg.GetFileTitle(), "agent");
  EXPECT_EQ(dlg.GetFileExt(), "cfg");
  EXPECT_EQ(dlg.GetFolderPath(), "C:\\data");
  EXPECT_STREQ(dlg.m_ofn.lpstrFile, "C:\\data\\agent.cfg");
  // The name starts just past the backslash at index 7.
  EXPECT_EQ(dlg.m_ofn.nFileOffset, 8);
  auto asked = ui.FileDialogs();
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_TRUE(asked[0].open);
  EXPECT_EQ(asked[0].fileName, "start.cfg");
  EXPECT_EQ(asked[0].filter, "Config files (*.cfg)|*.cfg|All files (*.*)|*.*");
  EXPECT_EQ(asked[0].flags, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST);
  // OFN_NOCHANGEDIR: the current directory stays.
  EXPECT_EQ(std::filesystem::current_path(), cwd);
  EXPECT_EQ(ui.MessageBoxes().size(), 0u);
}

// Each case runs a CFileDialog against a Session of its own, queuing the file answers and message
// box buttons from the table. OFN_NOCHANGEDIR is always added so the working directory stays put
// between cases.
TEST_F(CommonDialogTest, FlagsRefuseAndTheDialogAsksAgain) {
  struct Case {
    const char* name;
    BOOL open;
    DWORD flags;
    std::vector<const char*> answers;  // nullptr cancels
    std::vector<int> boxAnswers;       // answers to the refusal questions
    INT_PTR result;
    const char* path;
    size_t boxes;
  } cases[] = {
      {"missing folder", TRUE, OFN_PATHMUSTEXIST, {"C:\\nowhere\\a.cfg", "C:\\empty\\new.cfg"}, {}, IDOK,
       "C:\\empty\\new.cfg", 1},
      {"missing file", TRUE, OFN_FILEMUSTEXIST, {"C:\\empty\\new.cfg", nullptr}, {}, IDCANCEL, "", 1},
      {"missing file allowed", TRUE, OFN_PATHMUSTEXIST, {"C:\\empty\\new.cfg"}, {}, IDOK, "C:\\empty\\new.cfg", 0},
      {"overwrite refused", FALSE, OFN_OVERWRITEPROMPT, {"C:\\data\\agent.cfg", nullptr}, {IDNO}, IDCANCEL, "", 1},
      {"overwrite agreed", FALSE, OFN_OVERWRITEPROMPT, {"C:\\data\\agent.cfg"}, {IDYES}, IDOK, "C:\\data\\agent.cfg", 1},
      {"create agreed", TRUE, OFN_CREATEPROMPT, {"C:\\empty\\n.cfg"}, {IDYES}, IDOK, "C:\\empty\\n.cfg", 1},
      {"cancelled", TRUE, 0, {nullptr}, {}, IDCANCEL, "", 0},
      {"nobody answers", TRUE, 0, {}, {}, IDCANCEL, "", 0},
  };
  // "missing folder" refuses the first answer with one box and takes the second. "missing file"
  // refuses and then gets a cancel. "overwrite refused" answers IDNO and then cancels. "nobody
  // answers" has an empty script and ends as a cancel.
  for (const Case& c : cases) {
    vx::headless::Session s;
    CFileDialog dlg(c.open, nullptr, nullptr, c.flags | OFN_NOCHANGEDIR);
    for (const char* a : c.answers) s.AnswerFileDialog(a);
    // Queues a as the button pressed in the next message box the session shows.
    for (int a : c.boxAnswers) s.AnswerMessageBox(0, a);
    EXPECT_EQ(dlg.DoModal(), c.result) << c.name;
    EXPECT_EQ(dlg.GetPathName(), c.path) << c.name;
    EXPECT_EQ(s.MessageBoxes().size(), c.boxes) << c.name;
  }
}

// A Save As without OFN_NOCHANGEDIR: "settings" gains ".cfg", and the working directory becomes
// C:\empty's native folder, compared in canonical form.
TEST_F(CommonDialogTest, ChoiceChangesTheCurrentDirectoryAndGetsTheDefaultExtension) {
  CFileDialog dlg(FALSE, "cfg", nullptr, OFN_HIDEREADONLY);
  ui.AnswerFileDialog("C:\\empty\\settings");
  ASSERT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(dlg.GetPathName(), "C:\\empty\\settings.cfg");
  EXPECT_EQ(std::filesystem::current_path(), std::filesystem::canonical(root.Drive() / "empty"));
}

// Four browser calls: a real folder, an empty path that still yields an item but no path, a
// cancel, and an unavailable browser. Each of the four requests is recorded.
TEST_F(CommonDialogTest, FolderBrowserOutcomes) {
  char display[MAX_PATH] = "unchanged";
  BROWSEINFO bi;
  bi.pszDisplayName = display;
  bi.lpszTitle = "Pick";
  bi.ulFlags = BIF_RETURNONLYFSDIRS;

  ui.AnswerFolderBrowser("C:\\data");
  LPITEMIDLIST pidl = SHBrowseForFolder(&bi);
  ASSERT_NE(pidl, nullptr);
  char path[MAX_PATH];
  ASSERT_TRUE(SHGetPathFromIDList(pidl, path));
  EXPECT_STREQ(path, "C:\\data");
  // The display name receives only the folder's own name.
  EXPECT_STREQ(display, "data");
  CoTaskMemFree(pidl);

  // A chosen item without a path (a virtual folder) gives none.
  ui.AnswerFolderBrowser("");
  pidl = SHBrowseForFolder(&bi);
  ASSERT_NE(pidl, nullptr);
  EXPECT_FALSE(SHGetPathFromIDList(pidl, path));
  CoTaskMemFree(pidl);

  ui.AnswerFolderBrowser(nullptr);
  EXPECT_EQ(SHBrowseForFolder(&bi), nullptr);
  EXPECT_EQ(platform::GetLastError(), ERROR_CANCELLED);
  ui.FailFolderBrowser();
  EXPECT_EQ(SHBrowseForFolder(&bi), nullptr);
  EXPECT_EQ(platform::GetLastError(), ERROR_NOT_SUPPORTED);

  auto asked = ui.FolderBrowsers();
  ASSERT_EQ(asked.size(), 4u);
  EXPECT_EQ(asked[0].title, "Pick");
  EXPECT_EQ(asked[0].flags, BIF_RETURNONLYFSDIRS);
}

// Runs with and without CF_EFFECTS. Both give the answered face, a size of 120 tenths from
// lfHeight -12 and bold, but underline survives only when effects are on.
TEST_F(CommonDialogTest, FontDialogTakesTheScriptedFontAndItsEffects) {
  LOGFONT start;
  std::strcpy(start.lfFaceName, "Courier");
  start.lfHeight = -10;
  LOGFONT answer;
  std::strcpy(answer.lfFaceName, "DejaVu Sans");
  answer.lfHeight = -12;
  answer.lfWeight = FW_BOLD;
  answer.lfUnderline = 1;
  for (DWORD flags : {DWORD(CF_SCREENFONTS | CF_EFFECTS), DWORD(CF_SCREENFONTS)}) {
    CFontDialog dlg(&start, flags);
    ui.AnswerFontDialog(&answer);
    ASSERT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.GetFaceName(), "DejaVu Sans");
    EXPECT_EQ(dlg.GetSize(), 120);
    EXPECT_TRUE(dlg.IsBold());
    EXPECT_EQ(dlg.IsUnderline(), (flags & CF_EFFECTS) != 0);  // without effects, no underline
  }
  auto asked = ui.FontDialogs();
  ASSERT_EQ(asked.size(), 2u);
  // The starting font reached the backend because the constructor set CF_INITTOLOGFONTSTRUCT.
  EXPECT_STREQ(asked[0].initial.lfFaceName, "Courier");
  EXPECT_TRUE(asked[0].flags & CF_INITTOLOGFONTSTRUCT);
  // Cancelled, or nobody to answer: IDCANCEL and the font stays.
  CFontDialog none;
  ui.AnswerFontDialog(nullptr);
  EXPECT_EQ(none.DoModal(), IDCANCEL);
  EXPECT_EQ(none.DoModal(), IDCANCEL);
  // A font is made only from a face.
  CFont font;
  // No dialog ever filled none.m_lf and its face is empty, so CreateFontIndirect refuses it.
  EXPECT_FALSE(font.CreateFontIndirect(&none.m_lf));
  EXPECT_TRUE(font.CreateFontIndirect(&answer));
  LOGFONT back;
  EXPECT_GT(font.GetLogFont(&back), 0);
  EXPECT_STREQ(back.lfFaceName, "DejaVu Sans");
}

}  // namespace
