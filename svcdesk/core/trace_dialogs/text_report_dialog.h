// A read-only text file shown whole in a rich-edit control ("Manage Varnix Services").
//
//   CTextReportDialog dlg(this);
//   dlg.m_strFileName = "C:\\Varnix\\HSV\\seed.log";
//   dlg.DoModal();
//
// A file that cannot be opened leaves the control empty.
#pragma once

#include "framework/afxwin.h"

class CTextReportDialog : public CDialog {
 public:
  enum { IDD = 171 };
  explicit CTextReportDialog(CWnd* parent = nullptr);

  CRichEditCtrl m_text;
  CString m_strFileName;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
};
