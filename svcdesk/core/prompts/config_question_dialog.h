// The Agent Configuration Question dialog: one question of an agent's own configuration,
// answered with a text, a file or a folder; answers marked "(Required)" or
// "(Required File)" in the question are enforced.
//
//   CConfigQuestionDialog dlg("Log folder (Required)", current, "Universal Agent", TRUE, this);
//   if (dlg.DoModal() == IDOK) folder = dlg.m_strAnswer;
#pragma once

#include "framework/afxwin.h"

constexpr UINT IDS_SUPPLY_VALUE = 33094;
constexpr UINT IDS_ERROR_CAPTION = 33095;
constexpr UINT IDS_BROWSE_FOLDER_FAILED = 33096;
constexpr UINT IDS_GET_DIRECTORY_FAILED = 33097;
constexpr UINT IDS_REQUIRED_FILE_MISSING = 33098;
constexpr UINT IDS_FILE_NOT_PRESENT = 33099;

class CConfigQuestionDialog : public CDialog {
 public:
  enum { IDD = 129 };
  CConfigQuestionDialog(CString question, CString answer, CString productName, BOOL browseFolder,
                        CWnd* parent = nullptr);

  CString m_strAnswer;
  CString m_strQuestion;
  CString m_strCaption;
  BOOL m_bBrowseFolder;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnBrowse();
  void BrowseForFolder();
  void BrowseForFile();
  void ShowError(UINT id);
  DECLARE_MESSAGE_MAP()
};
