// The frame's two small dialogs: the result list shown after a failed run (136) and the
// administrator id and password asked for before a removal (141). Each program's texts are
// registered under its own resource module ("vrdsetup", "ptlsetup"); a program selects its
// module with SelectDataSourceResources.
//
//   SelectDataSourceResources(DataSourceProgram::Portal());
//   CUserPasswordDialog ask;
//   ask.m_strUserId = "sa";
//   if (ask.DoModal() == IDOK) ...
#pragma once

#include "framework/afxwin.h"
#include "setup/dsframe/data_source_command_line.h"

void SelectDataSourceResources(const DataSourceProgram& program);

constexpr UINT IDC_RESULT_LIST = 1007;
constexpr UINT IDC_USER_ID = 1001;
constexpr UINT IDC_PASSWORD = 1002;

class CResultListDialog : public CDialog {
 public:
  enum { IDD = 136 };
  explicit CResultListDialog(const CString& file, CWnd* parent = nullptr);
  CListCtrl m_list;
  CString m_strFile;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
};

class CUserPasswordDialog : public CDialog {
 public:
  enum { IDD = 141 };
  explicit CUserPasswordDialog(CWnd* parent = nullptr);
  CString m_strUserId;
  CString m_strPassword;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;
};

class CDataSourceLog;
// After a failed dialog run: shows the log so far in the result list (from a private copy,
// removed afterwards) and reopens the log for the lines that follow.
void ShowResultList(CDataSourceLog& log, CWnd* parent = nullptr);
