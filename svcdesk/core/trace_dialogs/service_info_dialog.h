// The Service Information dialog: text files shown row by row in one list, with Save As.
//
//   CStringArray files;
//   files.Add(reportPath);
//   CServiceInfoDialog dlg(files, nullptr, "Settings for " + description, FALSE, this);
//   dlg.DoModal();
//
// From the second file on, a row of 32 asterisks separates the files; an empty name shows
// "No information available for this agent.". With the close-only flag Save As is hidden
// and Close reads "Next".
#pragma once

#include "framework/afxwin.h"

constexpr UINT IDS_SAVE_FAILED = 32932;
constexpr UINT IDS_NEXT = 32931;

class CServiceInfoDialog : public CDialog {
 public:
  enum { IDD = 170 };
  CServiceInfoDialog(const CStringArray& files, CFont* font, CString caption, BOOL closeOnly, CWnd* parent = nullptr);

  CListBox m_list;
  CButton m_buttonSave;
  CButton m_buttonClose;
  CStringArray m_files;
  CFont* m_pFont;
  CString m_strCaption;
  BOOL m_bCloseOnly;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnSaveAs();
  void OnClose();
  DECLARE_MESSAGE_MAP()
};
