// The Configuration Prompt dialog: one prompt of a product template with the remembered
// answer proposed, passwords masked and numeric ranges checked.
//
//   CConfigPromptDialog dlg(description, AfxGetMainWnd());
//   dlg.m_strAnswer = remembered;
//   CString answer = dlg.DoPrompt("Enter the port", "REPLYANDVALIDATE", "RANGE", "1-99");
//   if (dlg.m_bConfirmed) ...
#pragma once

#include "framework/afxwin.h"

constexpr UINT IDS_CONFIGURING = 33060;
constexpr UINT IDS_ANSWER_ONE_LINE = 33093;
constexpr UINT IDS_ENTER_NUMBER_BETWEEN = 33100;

// A prompt whose text names a password (in any case): its answer is masked, never
// remembered and never logged.
bool IsSecretPrompt(const CString& promptText);
// An answer that would add lines to the variable file.
bool HasLineBreak(const CString& answer);
// The number a text starts with, as the range check reads it: leading blanks, an optional
// sign, then digits; 0 when there are none.
long long LeadingNumber(const CString& text);

class CConfigPromptDialog : public CDialog {
 public:
  enum { IDD = 108 };
  CConfigPromptDialog(CString description, CWnd* parent = nullptr);

  // Stores the four texts, runs the dialog and returns the answer ("" after Cancel).
  CString DoPrompt(const CString& promptText, const CString& kind, const CString& checkWord, const CString& range);

  CString m_strPromptText;
  CString m_strPromptKind;
  CString m_strCheckWord;
  CString m_strRange;
  CEdit* m_pAnswerEdit = nullptr;
  CString m_strAnswer;
  CString m_strDescription;
  BOOL m_bConfirmed = FALSE;
  CEdit m_editPrompt;
  CEdit m_editAnswer;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  void OnAnswerChanged();
  DECLARE_MESSAGE_MAP()
};
