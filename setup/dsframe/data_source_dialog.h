// The main parameter dialog of the data-source set-up programs (102). Its OK button hands the
// values to the program (CDataSourceDialogHandler), which does the work; the dialog then says
// how it went: a success box, or the result list of the log.
//
//   CDataSourceDialog dlg(DataSourceProgram::Vrd(), app);
//   dlg.m_strDataSourceName = "RYTVAPLT";
//   dlg.DoModal();
#pragma once

#include "framework/afxwin.h"
#include "setup/dsframe/data_source_command_line.h"
#include "setup/dsframe/data_source_log.h"

constexpr UINT IDC_DATA_SOURCE_NAME = 1000;
constexpr UINT IDC_ADMIN_USER_ID = 1001;
constexpr UINT IDC_ADMIN_PASSWORD = 1002;
constexpr UINT IDC_DATABASE_USER_ID = 1003;
constexpr UINT IDC_DATABASE_PASSWORD = 1004;
constexpr UINT IDC_DATABASE_PASSWORD2 = 1005;
constexpr UINT IDC_TYPE_INTERNAL = 1006;
constexpr UINT IDC_TYPE_ODBC = 1007;
constexpr UINT IDI_PROGRAM = 128;

class CDataSourceDialogHandler {
 public:
  virtual ~CDataSourceDialogHandler() = default;
  // The creation run; the database user and password are empty for the portal program.
  virtual BOOL CreateDataSource(const CString& dataSource, const CString& adminUser, const CString& adminPassword,
                                const CString& userId, const CString& userPassword) = 0;
  // vrdsetup's "Internal" choice: the product goes back to its internal store.
  virtual void ResetToInternalStore() {}
  virtual CDataSourceLog& Log() = 0;
};

class CDataSourceDialog : public CDialog {
 public:
  enum { IDD = 102 };
  CDataSourceDialog(const DataSourceProgram& program, CDataSourceDialogHandler& handler, CWnd* parent = nullptr);

  CString m_strDataSourceName;
  CString m_strAdminUserId;
  CString m_strAdminPassword;
  CString m_strDatabaseUserId;
  CString m_strDatabasePassword;
  CString m_strDatabasePassword2;
  BOOL m_bInternal = FALSE;

 protected:
  void DoDataExchange(CDataExchange* pDX) override;
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnInternal();
  void OnOdbc();

 private:
  void EnableEdits(BOOL enable);
  void Refuse(const char* text, UINT focus);

  const DataSourceProgram& m_program;
  CDataSourceDialogHandler& m_handler;

  DECLARE_MESSAGE_MAP()
};
