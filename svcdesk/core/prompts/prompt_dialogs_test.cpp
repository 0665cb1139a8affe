// The Configuration Prompt and Agent Configuration Question dialogs through the headless
// backend, with the common dialogs answered by script.
#include <gtest/gtest.h>

#include <functional>

#include "framework/headless.h"
#include "svcdesk/core/prompts/config_prompt_dialog.h"
#include "svcdesk/core/prompts/config_question_dialog.h"
#include "tests/support/files.h"
#include "tests/support/test_root.h"

namespace {

using S = vx::headless::Session;

// Each dialog test gets its own test root and takes strings and dialog layouts from the svcdesk
// resource module.
class PromptDialogTest : public ::testing::Test {
 protected:
  PromptDialogTest() { vx::SetResourceModule("svcdesk"); }
  vxtest::TestRoot root;
};

struct Outcome {
  CString answer;
  BOOL confirmed = FALSE;
  int refusals = 0;  // answers the dialog refused before it closed
  // The password character seen after the last answer was typed; 0 when none is set.
  char mask = 0;
  // The caption, prompt and proposed answer as the dialog showed them before any typing.
  CString caption, prompt, proposed;
};

// Types each answer and presses OK until the dialog closes; Cancel when all were refused.
Outcome RunPrompt(const char* prompt, const char* kind, const char* check, const char* range,
                  std::vector<const char*> answers, const char* proposed = "") {
  // A fresh headless session per call, so boxes from earlier calls are not counted.
  S ui;
  Outcome o;
  CConfigPromptDialog dlg("Universal Agent");
  dlg.m_strAnswer = proposed;
  ui.OnDialog(CConfigPromptDialog::IDD, [&](CDialog& d) {
    o.caption = d.m_hWnd->text;
    o.prompt = S::Text(d, 1002);
    // Read before typing, so this is the proposal OnInitDialog put into the edit.
    o.proposed = S::Text(d, 1001);
    for (const char* a : answers) {
      ui.Type(d, 1001, a);
      o.mask = static_cast<CEdit*>(d.GetDlgItem(1001))->GetPasswordChar();
      ui.Click(d, IDOK);
      // A window that is gone or whose modal loop has ended means the answer was accepted.
      if (!::IsWindow(d.m_hWnd) || d.m_hWnd->endModal) return;
      ++o.refusals;
    }
    ui.Click(d, IDCANCEL);
  });
  o.answer = dlg.DoPrompt(prompt, kind, check, range);
  o.confirmed = dlg.m_bConfirmed;
  // Every refused answer must have shown exactly one message box.
  EXPECT_EQ(ui.MessageBoxes().size(), size_t(o.refusals));
  return o;
}

// Traced through OnOK: "12abc" reads 12 and passes, "abc" reads 0 and fails, and the long number
// saturates above 99. Lower-case kind and check words still check. "50" alone means 0 to 50. A
// check happens only for REPLYANDVALIDATE with RANGE.
TEST_F(PromptDialogTest, RangeCheck) {
  struct Case {
    const char* kind;
    const char* check;
    const char* range;
    const char* answer;
    bool accepted;
  } cases[] = {
      {"REPLYANDVALIDATE", "RANGE", "1-99", "0", false},
      {"REPLYANDVALIDATE", "RANGE", "1-99", "100", false},
      {"REPLYANDVALIDATE", "RANGE", "1-99", "99", true},
      {"REPLYANDVALIDATE", "RANGE", "1-99", "1", true},
      {"REPLYANDVALIDATE", "RANGE", "1-99", "12abc", true},
      {"REPLYANDVALIDATE", "RANGE", "1-99", "abc", false},
      {"REPLYANDVALIDATE", "RANGE", "1-99", "-5", false},
      {"REPLYANDVALIDATE", "RANGE", "1-99", "99999999999999999999999", false},
      {"replyandvalidate", "range", "1-99", "100", false},
      {"REPLYANDVALIDATE", "RANGE", "50", "0", true},   // no "-": 0 to the number
      {"REPLYANDVALIDATE", "RANGE", "50", "51", false},
      {"REPLY", "RANGE", "1-99", "100", true},          // only REPLYANDVALIDATE checks
      {"REPLYANDVALIDATE", "LIST", "1-99", "100", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind) + " " + c.check + " " + c.range + " <" + c.answer + ">");
    S ui;
    CConfigPromptDialog dlg("Universal Agent");
    CString shown;
    ui.OnDialog(CConfigPromptDialog::IDD, [&](CDialog& d) {
      ui.Type(d, 1001, c.answer);
      ui.Click(d, IDOK);
      // Still open after OK means refused, so the last box's text is kept and Cancel closes the
      // dialog.
      if (::IsWindow(d.m_hWnd) && !d.m_hWnd->endModal) {
        auto boxes = ui.MessageBoxes();
        if (!boxes.empty()) shown = boxes.back().request.text;
        ui.Click(d, IDCANCEL);
      }
    });
    CString answer = dlg.DoPrompt("Enter the port", c.kind, c.check, c.range);
    EXPECT_EQ(dlg.m_bConfirmed, c.accepted ? TRUE : FALSE);
    // After Cancel, DoPrompt returns an empty answer.
    EXPECT_EQ(answer, c.accepted ? c.answer : "");
    EXPECT_EQ(ui.CountMessageBoxes(IDS_ENTER_NUMBER_BETWEEN), c.accepted ? 0 : 1);
    if (!c.accepted) {
      // The message ends with the range text exactly as given.
      EXPECT_EQ(shown, CString("Please enter a number between ") + c.range);
    }
  }
}

TEST_F(PromptDialogTest, OpensWithTheCaptionPromptAndProposal) {
  // hub1 is proposed through m_strAnswer before DoPrompt and replaced by the typed hub2.
  Outcome o = RunPrompt("Enter the hub host name", "REPLY", "", "", {"hub2"}, "hub1");
  // The caption is the loaded "Configuring " string followed by the description.
  EXPECT_EQ(o.caption, "Configuring Universal Agent");
  EXPECT_EQ(o.prompt, "Enter the hub host name");
  EXPECT_EQ(o.proposed, "hub1");
  EXPECT_TRUE(o.confirmed);
  EXPECT_EQ(o.answer, "hub2");
}

TEST_F(PromptDialogTest, SecretPromptsAreMasked) {
  struct Case {
    const char* prompt;
    char mask;
  } cases[] = {{"Enter the PASSWORD", '*'}, {"Enter the Password", '*'}, {"password:", '*'}, {"Enter the port", 0}};
  // "password" in any case, anywhere in the prompt, masks with '*', and the masked answer is still
  // returned as typed.
  for (const Case& c : cases) {
    Outcome o = RunPrompt(c.prompt, "REPLY", "", "", {"x"});
    EXPECT_EQ(o.mask, c.mask) << c.prompt;
    EXPECT_EQ(o.answer, "x") << c.prompt;
  }
}

TEST_F(PromptDialogTest, CancelAndLineBreaks) {
  // With no answers the helper presses Cancel at once, so the proposed 1918 is dropped and the
  // result is empty and unconfirmed.
  Outcome cancelled = RunPrompt("Enter the port", "REPLY", "", "", {}, "1918");
  EXPECT_FALSE(cancelled.confirmed);
  EXPECT_EQ(cancelled.answer, "");

  // An answer that holds a line break or a NUL is refused, and the dialog stays open.
  S ui;
  CConfigPromptDialog dlg("Universal Agent");
  ui.OnDialog(CConfigPromptDialog::IDD, [&](CDialog& d) {
    // A CRLF followed by another assignment, a lone LF and an embedded NUL; each one must be
    // refused.
    for (std::string bad : {std::string("4000\r\nBINPATH=x"), std::string("a\nb"), std::string("a\0b", 3)}) {
      d.GetDlgItem(1001)->SetWindowText("");
      // Written straight into the headless edit's text, because a char pointer passed to Type
      // would stop at the NUL.
      static_cast<CEdit*>(d.GetDlgItem(1001))->m_hWnd->text = CString(bad);
      ui.Click(d, IDOK);
      // A refusal keeps the dialog open for the next try.
      EXPECT_TRUE(::IsWindow(d.m_hWnd) && !d.m_hWnd->endModal);
    }
    ui.Type(d, 1001, "4000");
    ui.Click(d, IDOK);
  });
  EXPECT_EQ(dlg.DoPrompt("Enter the port", "REPLY", "", ""), "4000");
  EXPECT_TRUE(dlg.m_bConfirmed);
  // One single-line message for each of the three refused answers.
  EXPECT_EQ(ui.CountMessageBoxes(IDS_ANSWER_ONE_LINE), 3);
}

// The question dialog: answer typed (or nullptr to leave it), OK pressed, the message box
// answered, and what came of it.
struct QuestionCase {
  const char* name;
  const char* question;
  BOOL folder;
  const char* typed;
  int boxAnswer;       // 0: none expected
  UINT box;            // the message expected, 0 for none
  // Whether OK ends the dialog; if not, the test presses Cancel.
  bool closes;
};

TEST_F(PromptDialogTest, QuestionRequiredAnswers) {
  // present.cfg exists, so the Required File check passes for it; missing.cfg and C:\Nowhere do
  // not exist.
  vxtest::WriteFile(root.Drive() / "Agent/present.cfg", "x");
  QuestionCase cases[] = {
      {"folder, required, empty", "Log folder (Required)", TRUE, "", 0, IDS_SUPPLY_VALUE, false},
      {"folder, required, given", "Log folder (Required)", TRUE, "C:\\Logs", 0, 0, true},
      {"folder, not required, empty", "Log folder", TRUE, "", 0, 0, true},
      {"file, required, empty", "Rules file (Required)", FALSE, "", 0, IDS_SUPPLY_VALUE, false},
      {"file, required file, empty", "Rules file (Required File)", FALSE, "", 0, IDS_SUPPLY_VALUE, false},
      {"file, required file, present", "Rules file (Required File)", FALSE, "C:\\Agent\\present.cfg", 0, 0, true},
      {"file, required file, missing, No", "Rules file (Required File)", FALSE, "C:\\Agent\\missing.cfg", IDNO,
       IDS_REQUIRED_FILE_MISSING, false},
      {"file, required file, missing, Yes", "Rules file (Required File)", FALSE, "C:\\Agent\\missing.cfg", IDYES,
       IDS_REQUIRED_FILE_MISSING, true},
      {"file, required file, missing folder", "Rules file (Required File)", FALSE, "C:\\Nowhere\\x.cfg", IDYES,
       IDS_REQUIRED_FILE_MISSING, true},
      {"file, required, missing file is fine", "Rules file (Required)", FALSE, "C:\\Agent\\missing.cfg", 0, 0, true},
  };
  for (const QuestionCase& c : cases) {
    SCOPED_TRACE(c.name);
    S ui;
    // The missing-file box is answered in advance with the case's Yes or No.
    if (c.boxAnswer) ui.AnswerMessageBox(c.box, c.boxAnswer);
    // Empty product name and empty starting answer, so only the typed text counts.
    CConfigQuestionDialog dlg(c.question, "", "", c.folder);
    bool closed = false;
    ui.OnDialog(CConfigQuestionDialog::IDD, [&](CDialog& d) {
      ui.Type(d, 1004, c.typed);
      ui.Click(d, IDOK);
      // The dialog counts as closed if its window is gone or its modal loop was ended.
      closed = !::IsWindow(d.m_hWnd) || d.m_hWnd->endModal;
      if (!closed) ui.Click(d, IDCANCEL);
    });
    INT_PTR result = dlg.DoModal();
    EXPECT_EQ(closed, c.closes);
    // Cancel is the only other way out, so a dialog that stayed open returns IDCANCEL.
    EXPECT_EQ(result, c.closes ? IDOK : IDCANCEL);
    auto boxes = ui.MessageBoxes();
    ASSERT_EQ(boxes.size(), c.box ? 1u : 0u);
    if (c.box) {
      EXPECT_EQ(boxes[0].request.stringId, c.box);
      // The missing-file question has its own caption, while the other errors share "Error".
      EXPECT_EQ(boxes[0].request.caption, c.box == IDS_REQUIRED_FILE_MISSING ? "File not present" : "Error");
      // Only the icon bits are compared.
      EXPECT_EQ(boxes[0].request.type & 0xF0, MB_ICONEXCLAMATION);
    }
    if (c.closes) {
      // An accepted answer is exactly the typed text.
      EXPECT_EQ(dlg.m_strAnswer, c.typed);
    }
  }
}

TEST_F(PromptDialogTest, QuestionBrowsesForFoldersAndFiles) {
  struct Case {
    const char* name;
    BOOL folder;
    std::function<void(S&)> script;
    const char* answer;  // in the answer box after Browse
    UINT box;
  } cases[] = {
      {"folder chosen", TRUE, [](S& s) { s.AnswerFolderBrowser("C:\\Logs"); }, "C:\\Logs", 0},
      {"folder browser cancelled", TRUE, [](S& s) { s.AnswerFolderBrowser(nullptr); }, "C:\\Old", 0},
      {"folder without a path", TRUE, [](S& s) { s.AnswerFolderBrowser(""); }, "C:\\Old", IDS_GET_DIRECTORY_FAILED},
      {"folder browser not shown", TRUE, [](S& s) { s.FailFolderBrowser(); }, "C:\\Old", IDS_BROWSE_FOLDER_FAILED},
      {"file chosen", FALSE, [](S& s) { s.AnswerFileDialog("C:\\Agent\\rules.xml"); }, "C:\\Agent\\rules.xml", 0},
      {"file dialog cancelled", FALSE, [](S& s) { s.AnswerFileDialog(nullptr); }, "C:\\Old", 0},
  };
  vxtest::WriteFile(root.Drive() / "Agent/rules.xml", "<r/>");
  // A cancelled folder browser shows nothing; an empty path shows the get-directory error; a
  // browser that cannot be shown shows the browse error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    S ui;
    // The common dialog's answer is scripted before the question dialog opens.
    c.script(ui);
    // The answer starts as C:\Old and the marker is only "(Required)", so OK always closes; a
    // cancelled or failed browse must leave C:\Old.
    CConfigQuestionDialog dlg("Where (Required)", "C:\\Old", "Universal Agent", c.folder);
    CString caption, shown;
    ui.OnDialog(CConfigQuestionDialog::IDD, [&](CDialog& d) {
      caption = d.m_hWnd->text;
      ui.Click(d, 1005);
      // Read before OK, so this checks that Browse itself pushed the path into the edit.
      shown = S::Text(d, 1004);
      ui.Click(d, IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(caption, "Universal Agent Configuration");
    EXPECT_EQ(shown, c.answer);
    EXPECT_EQ(dlg.m_strAnswer, c.answer);
    EXPECT_EQ(ui.CountMessageBoxes(c.box), c.box ? 1 : 0);
    if (!c.folder) {
      auto asked = ui.FileDialogs();
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_TRUE(asked[0].open);
      // The file dialog must be an open dialog with exactly the flags BrowseForFile passes.
      EXPECT_EQ(asked[0].flags, OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_NONETWORKBUTTON);
    } else {
      auto asked = ui.FolderBrowsers();
      ASSERT_EQ(asked.size(), 1u);
      EXPECT_EQ(asked[0].flags, BIF_RETURNONLYFSDIRS);
    }
  }
  // Without a product name the resource's caption stays.
  S ui;
  // With an empty product name the constructor leaves m_strCaption empty, so OnInitDialog sets no
  // caption.
  CConfigQuestionDialog plain("Q", "", "", FALSE);
  CString caption;
  ui.OnDialog(CConfigQuestionDialog::IDD, [&](CDialog& d) { caption = d.m_hWnd->text; });
  plain.DoModal();
  EXPECT_EQ(caption, "Agent Configuration Question");
}

}  // namespace
