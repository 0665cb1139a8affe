/*
 * Shows one template prompt in a modal dialog, with the answer already in m_strAnswer proposed in
 * the edit, and checks the answer on OK. DoPrompt stores the prompt, kind, check word and range,
 * then runs the dialog. OnInitDialog fills the caption and both edits and applies masking. OnOK
 * refuses an answer with a line break, or a REPLYANDVALIDATE/RANGE answer whose leading number is
 * out of range, and keeps the dialog open. m_bConfirmed is TRUE only after an accepted OK; any
 * other end clears both it and the answer.
 */
#include "svcdesk/core/prompts/config_prompt_dialog.h"

#include <climits>

#include "svcdesk/core/prompts/internal/template_steps.h"

using prompts_internal::LoadedString;
using prompts_internal::Message;

namespace {

enum : int { IDC_ANSWER = 1001, IDC_PROMPT = 1002 };

// The prompt box is a read-only multi-line edit, so a long prompt text scrolls instead of being
// cut.
const vx::ResourceRegistrar kResources(
    "svcdesk",
    {{IDS_CONFIGURING, "Configuring "},
     {IDS_ANSWER_ONE_LINE, "The answer must be a single line of text."},
     {IDS_ENTER_NUMBER_BETWEEN, "Please enter a number between "}},
    {{CConfigPromptDialog::IDD, "Configuration Prompt", {
          {vx::Ctl::Edit, IDC_PROMPT, "", ES_MULTILINE | ES_READONLY | ES_AUTOVSCROLL, 0, nullptr, 50},
          {vx::Ctl::Edit, IDC_ANSWER, "", ES_AUTOHSCROLL, 0, nullptr, 50},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

}  // namespace

// The check ignores case because the copy is upper-cased first, so "password:" and "Enter the
// Password" both match.
bool IsSecretPrompt(const CString& promptText) {
  CString upper(promptText);
  upper.MakeUpper();
  return upper.Find("PASSWORD") >= 0;
}

bool HasLineBreak(const CString& answer) {
  // The explicit length 3 puts the NUL into the search set; the literal alone would end before it.
  return answer.str().find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

long long LeadingNumber(const CString& text) {
  const std::string& s = text.str();
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool negative = false;
  // A sign is taken once, only right after the blanks: "12abc" reads 12, "abc" reads 0 and "-5"
  // reads -5.
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
  long long n = 0;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    // Saturates: a number too long to hold is out of every range anyway.
    n = n > (LLONG_MAX - 9) / 10 ? LLONG_MAX : n * 10 + (s[i] - '0');
  }
  // A saturated negative number becomes -LLONG_MAX, which is still below every range.
  return negative ? -n : n;
}

BEGIN_MESSAGE_MAP(CConfigPromptDialog, CDialog)
  ON_EN_CHANGE(IDC_ANSWER, OnAnswerChanged)
END_MESSAGE_MAP()

CConfigPromptDialog::CConfigPromptDialog(CString description, CWnd* parent)
    : CDialog(IDD, parent), m_strDescription(description) {}

CString CConfigPromptDialog::DoPrompt(const CString& promptText, const CString& kind, const CString& checkWord,
                                      const CString& range) {
  m_strPromptText = promptText;
  m_strPromptKind = kind;
  m_strCheckWord = checkWord;
  m_strRange = range;
  // Anything but OK clears both, so a refused answer that OnOK left in m_strAnswer is never
  // returned.
  if (DoModal() != IDOK) {
    m_strAnswer.Empty();
    m_bConfirmed = FALSE;
  }
  return m_strAnswer;
}

void CConfigPromptDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDC_PROMPT, m_editPrompt);
  DDX_Control(pDX, IDC_ANSWER, m_editAnswer);
}

BOOL CConfigPromptDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // The pointer is set only here, after DDX_Control has attached the edit.
  m_pAnswerEdit = &m_editAnswer;
  SetWindowText(LoadedString(IDS_CONFIGURING) + m_strDescription);
  m_editPrompt.SetWindowText(m_strPromptText);
  m_editAnswer.SetWindowText(m_strAnswer);
  // Masked from the first character on.
  OnAnswerChanged();
  return TRUE;
}

void CConfigPromptDialog::OnAnswerChanged() {
  // The mask is only set here, never removed, and depends on the prompt text alone.
  if (IsSecretPrompt(m_strPromptText)) m_editAnswer.SetPasswordChar('*');
}

void CConfigPromptDialog::OnOK() {
  // The answer is read before the checks, so a refused answer stays in m_strAnswer until Cancel or
  // DoPrompt clears it.
  m_editAnswer.GetWindowText(m_strAnswer);
  if (HasLineBreak(m_strAnswer)) {
    Message(IDS_ANSWER_ONE_LINE, LoadedString(IDS_ANSWER_ONE_LINE), CString(), MB_OK | MB_ICONEXCLAMATION, m_hWnd);
    return;
  }
  if (m_strPromptKind.CompareNoCase("REPLYANDVALIDATE") == 0 && m_strCheckWord.CompareNoCase("RANGE") == 0) {
    // For "1-99" the dash is at 1, lo reads "1" and hi reads "99". Without a dash, as in "50", the
    // range is 0 to 50.
    int dash = m_strRange.Find('-');
    long long lo = dash < 0 ? 0 : LeadingNumber(m_strRange.Left(dash));
    long long hi = LeadingNumber(dash < 0 ? m_strRange : m_strRange.Mid(dash + 1));
    long long n = LeadingNumber(m_strAnswer);
    if (n < lo || n > hi) {
      // The message adds the raw range text after the string, and returning keeps the dialog open
      // for another try.
      Message(IDS_ENTER_NUMBER_BETWEEN, LoadedString(IDS_ENTER_NUMBER_BETWEEN) + m_strRange, CString(),
              MB_OK | MB_ICONINFORMATION, m_hWnd);
      return;
    }
  }
  m_bConfirmed = TRUE;
  EndDialog(IDOK);
}

void CConfigPromptDialog::OnCancel() {
  m_strAnswer.Empty();
  m_bConfirmed = FALSE;
  EndDialog(IDCANCEL);
}
