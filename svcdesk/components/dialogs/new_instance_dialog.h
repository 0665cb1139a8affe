// The name of a new agent or application instance (or subsystem), refused while the
// instance machinery could not use it.
//
//   CNewInstanceDialog dlg(description, "Instance Name:", nullptr);
//   dlg.m_strInvalidChars = " .";
//   if (dlg.DoModal() == IDOK) create(dlg.m_strName);
#pragma once

#include "framework/afxwin.h"

constexpr int kDefaultInstanceNameLength = 20;

class CNewInstanceDialog : public CDialog {
 public:
  enum { IDD = 192 };
  CNewInstanceDialog(const CString& title, const CString& label, CWnd* parent = nullptr);

  CString m_strName;
  CString m_strTitle;
  CString m_strLabel;
  int m_nMaxLength = kDefaultInstanceNameLength;
  CString m_strInvalidChars;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
};

// Names that no instance may take, compared without regard to case.
BOOL IsReservedInstanceName(const CString& name);
// The first character of `name` that is one of `chars` or that cannot stand in a file or
// registry name (letters, digits, "-" and "_" can), or 0.
char FirstIllegalNameChar(const CString& name, const CString& chars);
