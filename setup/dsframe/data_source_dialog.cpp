/*
 * Runs the main parameter dialog of either set-up program, with databaseUser choosing between the
 * fuller and the shorter form. The constructor picks start values by program, and DoDataExchange
 * moves the edits in and out of the public members. For vrdsetup, OnInitDialog and the two radio
 * handlers switch between Internal, where every edit is disabled, and ODBC. OnOK either resets to
 * the internal store, or validates the fields in a fixed order and calls the handler's
 * CreateDataSource. It then logs the outcome and shows a success box or ShowResultList. Every path
 * that passes validation ends the dialog with IDOK, whatever the handler returned.
 */
#include "setup/dsframe/data_source_dialog.h"

#include "setup/dsframe/data_source_dialogs.h"

BEGIN_MESSAGE_MAP(CDataSourceDialog, CDialog)
  ON_BN_CLICKED(IDC_TYPE_INTERNAL, OnInternal)
  ON_BN_CLICKED(IDC_TYPE_ODBC, OnOdbc)
END_MESSAGE_MAP()

CDataSourceDialog::CDataSourceDialog(const DataSourceProgram& program, CDataSourceDialogHandler& handler,
                                     CWnd* parent)
    : CDialog(IDD, parent),
      m_strDataSourceName(program.databaseUser ? "rytvaplt" : "vpqs"),
      m_strAdminUserId(program.databaseUser ? "" : "sa"),
      m_program(program),
      m_handler(handler) {}

void CDataSourceDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_DATA_SOURCE_NAME, m_strDataSourceName);
  DDX_Text(pDX, IDC_ADMIN_USER_ID, m_strAdminUserId);
  DDX_Text(pDX, IDC_ADMIN_PASSWORD, m_strAdminPassword);
  // The shorter portal form has no database user edits, so they are left out of the exchange.
  if (!m_program.databaseUser) return;
  DDX_Text(pDX, IDC_DATABASE_USER_ID, m_strDatabaseUserId);
  DDX_Text(pDX, IDC_DATABASE_PASSWORD, m_strDatabasePassword);
  DDX_Text(pDX, IDC_DATABASE_PASSWORD2, m_strDatabasePassword2);
}

BOOL CDataSourceDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // For the portal form the dialog keeps the default focus, hence TRUE.
  if (!m_program.databaseUser) return TRUE;
  CheckRadioButton(IDC_TYPE_INTERNAL, IDC_TYPE_ODBC, IDC_TYPE_INTERNAL);
  OnInternal();
  UINT focus = IDC_DATA_SOURCE_NAME;
  // The focus goes to the first field still to fill. Given admin id "x" and an empty password, it
  // lands on IDC_ADMIN_PASSWORD.
  if (!m_strAdminUserId.IsEmpty() && m_strAdminPassword.IsEmpty())
    focus = IDC_ADMIN_PASSWORD;
  else if (!m_strDataSourceName.IsEmpty() && m_strAdminUserId.IsEmpty())
    focus = IDC_ADMIN_USER_ID;
  if (CWnd* edit = GetDlgItem(focus)) edit->SetFocus();
  // FALSE because the focus was set above; TRUE would let the dialog move it again.
  return FALSE;
}

void CDataSourceDialog::EnableEdits(BOOL enable) {
  // Relies on the six edit ids 1000 to 1005 being consecutive. An id with no control in the
  // template is skipped.
  for (UINT id = IDC_DATA_SOURCE_NAME; id <= IDC_DATABASE_PASSWORD2; ++id)
    if (CWnd* edit = GetDlgItem(id)) edit->EnableWindow(enable);
}

void CDataSourceDialog::OnInternal() {
  EnableEdits(FALSE);
  m_bInternal = TRUE;
}

void CDataSourceDialog::OnOdbc() {
  EnableEdits(TRUE);
  m_bInternal = FALSE;
}

void CDataSourceDialog::Refuse(const char* text, UINT focus) {
  MessageBox(text, nullptr, MB_ICONEXCLAMATION);
  if (CWnd* edit = GetDlgItem(focus)) edit->SetFocus();
}

void CDataSourceDialog::OnOK() {
  CDataSourceLog& log = m_handler.Log();
  // The Internal choice ends before UpdateData, so whatever the edits hold is neither read nor
  // checked.
  if (m_program.databaseUser && m_bInternal) {
    m_handler.ResetToInternalStore();
    EndDialog(IDOK);
    return;
  }
  // A failed exchange keeps the dialog open without a message.
  if (!UpdateData(TRUE)) return;
  // Refuse returns void, so "return Refuse" shows the message, moves the focus and keeps the
  // dialog open. The checks run in order: name, then admin id, database user id and password
  // match.
  if (m_strDataSourceName.IsEmpty()) return Refuse("Please enter a data source name", IDC_DATA_SOURCE_NAME);
  BOOL ok;
  if (m_program.databaseUser) {
    if (m_strAdminUserId.IsEmpty())
      return Refuse("Please enter the Database Administrator user id", IDC_ADMIN_USER_ID);
    if (m_strDatabaseUserId.IsEmpty())
      return Refuse("Please enter the WZQ Configurator Database user id", IDC_DATABASE_USER_ID);
    if (m_strDatabasePassword != m_strDatabasePassword2)
      return Refuse("The passwords you entered for WZQ Configurator Database User ID do not match.  Please enter the "
                    "password for this account in both text boxes.",
                    IDC_DATABASE_PASSWORD);
    // Shows the wait cursor for as long as it is in scope, which is the creation call.
    CWaitCursor wait;
    ok = m_handler.CreateDataSource(m_strDataSourceName, m_strAdminUserId, m_strAdminPassword, m_strDatabaseUserId,
                                    m_strDatabasePassword);
  } else {
    if (m_strAdminUserId.IsEmpty()) return Refuse("Please enter a user id", IDC_ADMIN_USER_ID);
    ok = m_handler.CreateDataSource(m_strDataSourceName, m_strAdminUserId, m_strAdminPassword, "", "");
  }
  // The name that starts the outcome line written to the log.
  const char* name = m_program.databaseUser ? "YTVDataSource" : "ptlsetup";
  if (ok) {
    log.WriteLine(CString(name) + ": Operation completed successfully.\n");
    CString text;
    if (m_program.databaseUser)
      text.Format("WZQ Configurator installation  completed successfully.  \n\nPlease see %s", log.Path().GetString());
    else
      text = "VPQS configuration completed successfully.  \n\nPlease see " + log.Path() + " for details.";
    MessageBox(text, "Success", MB_ICONINFORMATION);
  } else {
    log.WriteLine(CString(name) + ": Operation completed with errors.\n");
    // On failure the log so far is shown in the result list, which ends with the line just
    // written.
    ShowResultList(log, this);
  }
  // Both outcomes close the dialog with IDOK.
  EndDialog(IDOK);
}
