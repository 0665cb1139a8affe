// The About dialog: product name and copyright from the program's version block, and a
// list of description, program path, current directory and the two versions.
#pragma once

#include "framework/afxwin.h"

class CAboutDlg : public CDialog {
 public:
  enum { IDD = 100 };
  CAboutDlg();

  CListCtrl m_list;   // 2132
  CString m_strInfo;  // shown in 2128

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
};

constexpr int IDC_ABOUT_INFO = 2128;
constexpr int IDC_ABOUT_LIST = 2132;
constexpr UINT IDS_ABOUT_DESCRIPTION = 32919;
constexpr UINT IDS_ABOUT_EXE_PATH = 32920;
constexpr UINT IDS_ABOUT_CURRENT_DIR = 32921;
constexpr UINT IDS_ABOUT_FILE_VERSION = 32922;
constexpr UINT IDS_ABOUT_PRODUCT_VERSION = 32923;
