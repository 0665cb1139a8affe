// Where the management server to seed runs, this computer or another, and for the main
// view's Seed command also which seed data to use. The callers form the seed kind from
// the two data flags after IDOK and start the local or the other-computer run.
//
//   CSeedOptionsDialog dlg(hsvHere, noHsvData, noVpqData, "Seed HSV", nullptr);
//   if (dlg.DoModal() == IDOK) {
//     int kind = (dlg.m_bHsvData ? SEED_HSV_DATA : 0) + (dlg.m_bVpqData ? SEED_VPQ_DATA : 0);
//     if (dlg.m_bThisComputer) ...
//   }
#pragma once

#include "framework/afxwin.h"

enum {
  IDC_SEED_THIS_COMPUTER = 2210,
  IDC_SEED_OTHER_COMPUTER = 2211,
  IDC_SEED_HSV_DATA = 2214,
  IDC_SEED_VPQ_DATA = 2215
};

class CSeedLocationDialog : public CDialog {
 public:
  enum { IDD = 152 };
  // The two middle flags are not used.
  CSeedLocationDialog(BOOL hsvHere, BOOL, BOOL, const CString& caption, CWnd* parent = nullptr);

  BOOL m_bHsvHere;
  BOOL m_bThisComputer = FALSE;
  CString m_strCaption;
  CWnd* m_pThisComputer = nullptr;
  CWnd* m_pOtherComputer = nullptr;
  BOOL m_bHsvData = TRUE;  // the location dialog always seeds management-server data
  BOOL m_bVpqData = FALSE;

  void OnThisComputer();
  void OnOtherComputer();

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  DECLARE_MESSAGE_MAP()
};

class CSeedOptionsDialog : public CDialog {
 public:
  enum { IDD = 193 };
  CSeedOptionsDialog(BOOL hsvHere, BOOL noHsvData, BOOL noVpqData, const CString& caption, CWnd* parent = nullptr);

  BOOL m_bHsvHere;
  BOOL m_bThisComputer = FALSE;
  CString m_strCaption;
  CWnd* m_pThisComputer = nullptr;
  CWnd* m_pOtherComputer = nullptr;
  BOOL m_bNoHsvData;
  BOOL m_bNoVpqData;
  CButton m_hsvDataBox;
  CButton m_vpqDataBox;
  BOOL m_bHsvData = TRUE;
  BOOL m_bVpqData = FALSE;

  void OnThisComputer();
  void OnOtherComputer();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  DECLARE_MESSAGE_MAP()
};
