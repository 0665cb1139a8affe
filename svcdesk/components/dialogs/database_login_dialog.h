// The warehouse proxy's database login: user ID and password, shown from the registry in
// clear (through the global-services library yszbase of the install folder) and handed back
// scrambled by the same library.
//
//   CDatabaseLoginDialog dlg(installFolder, "350", nullptr);
//   if (dlg.DoModal() == IDOK) store(dlg.m_strScrambledUserId, dlg.m_strScrambledPassword);
//
// The fields start with the default login, a setting of the computer root ([warehouse]
// "dblogin") whose shipped value is the product's.
#pragma once

#include "framework/afxwin.h"
#include "platform/library.h"

constexpr const char* kDefaultWarehouseLogin = "Pewter";

class CDatabaseLoginDialog : public CDialog {
 public:
  enum { IDD = 190 };
  CDatabaseLoginDialog(const CString& installFolder, const CString& versionNumber, CWnd* parent = nullptr);
  ~CDatabaseLoginDialog() override;

  CString m_strUserId;
  CString m_strPassword;
  CString m_strReenteredPassword;
  CString m_strInstallFolder;
  CString m_strVersionNumber;
  CString m_strScrambledUserId;
  CString m_strScrambledPassword;

  // The default login the fields start with.
  static CString DefaultLogin();

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;

 private:
  using ScrambleEntry = int (*)(char*, int, int);
  // In place through the entry; FALSE when the entry is missing or answers non-zero.
  static BOOL Transform(ScrambleEntry entry, CString& text);
  void ReleaseLibrary();

  CString m_strSavedDirectory;
  HMODULE m_hLibrary = nullptr;
  ScrambleEntry m_pfnScramble = nullptr;
  ScrambleEntry m_pfnUnScramble = nullptr;
};
