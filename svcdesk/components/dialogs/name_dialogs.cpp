// The add-variable, new-instance and application-server agent dialogs.
#include <string>

#include "framework/afxwin.h"
#include "svcdesk/components/dialogs/add_variable_dialog.h"
#include "svcdesk/components/dialogs/app_server_agent_dialog.h"
#include "svcdesk/components/dialogs/new_instance_dialog.h"

namespace {

// Control IDs for all three dialogs registered below.
enum : int {
  IDC_VARIABLE = 1001, IDC_VALUE = 1002,
  IDC_NAME_LABEL = 1011, IDC_NAME = 1012,
  IDC_AGENT_ID = 1021, IDC_PORT = 1022,
};

// Fallback for the new-instance dialog when the caller leaves m_strInvalidChars empty.
constexpr const char* kDefaultInvalidChars = ". ";
constexpr long kMaxProfilingPort = 65535;

const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CAddVariableDialog::IDD, "Add Variable", {
          {vx::Ctl::Static, IDC_STATIC, "Variable:"},
          {vx::Ctl::ComboBox, IDC_VARIABLE, "", 0, 0, nullptr, 40},
          {vx::Ctl::Static, IDC_STATIC, "Value:"},
          {vx::Ctl::Edit, IDC_VALUE, "", ES_AUTOHSCROLL, 0, nullptr, 40},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}},
     {CNewInstanceDialog::IDD, "Create New Agent Instance", {
          {vx::Ctl::Static, IDC_NAME_LABEL, "Task Name:"},
          {vx::Ctl::Edit, IDC_NAME, "", ES_AUTOHSCROLL, 0, nullptr, 24},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}},
     {CAppServerAgentDialog::IDD, "Sablewing Agent", {
          {vx::Ctl::Static, IDC_STATIC, "Agent ID:"},
          {vx::Ctl::Edit, IDC_AGENT_ID, "", ES_AUTOHSCROLL, 0, nullptr, 24},
          {vx::Ctl::Static, IDC_STATIC, "JVMProfilingPort:"},
          {vx::Ctl::Edit, IDC_PORT, "", ES_AUTOHSCROLL, 0, nullptr, 8},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

// The first character of `name` that is one of `chars` or that cannot stand in a file or
// registry name (letters, digits, "-" and "_" can), or 0.
char FirstOf(const CString& name, const CString& chars) {
  for (char c : name.str()) {
    bool nameChar = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    // With chars ". ", "my.task" returns '.' and "a%b" returns '%'. Any byte outside ASCII
    // letters, digits, "-" and "_", non-ASCII ones included, also counts as illegal.
    if (chars.Find(c) >= 0 || !nameChar) return c;
  }
  return 0;
}

}  // namespace

// Compares the whole name, ignoring case: "primary" is reserved, "PRIMARY2" is not.
BOOL IsReservedInstanceName(const CString& name) {
  return name.CompareNoCase("PRIMARY") == 0 || name.CompareNoCase("TEMPLATE") == 0;
}

// --- Add Variable ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CAddVariableDialog, CDialog)
  ON_CBN_SELCHANGE(IDC_VARIABLE, OnSelChange)
  ON_CONTROL(CBN_EDITCHANGE, IDC_VARIABLE, OnEditChange)
END_MESSAGE_MAP()

CAddVariableDialog::CAddVariableDialog(const CStringArray& entries, CWnd* parent)
    : CDialog(IDD, parent), m_entries(entries) {}

void CAddVariableDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_CBString(pDX, IDC_VARIABLE, m_strVariable);
  DDX_Text(pDX, IDC_VALUE, m_strValue);
}

// Rebuilds the list from m_entries. When skip is an index, that entry is left out and extra is
// appended last: entries A, B, C with skip 1 and extra "B" give A, C, B. A skip of -1 restores the
// full list.
void CAddVariableDialog::FillList(int skip, const CString& extra) {
  auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_VARIABLE));
  if (!box) return;
  box->ResetContent();
  for (INT_PTR i = 0; i < m_entries.GetSize(); ++i)
    if (i != skip) box->AddString(m_entries[i]);
  if (skip >= 0) box->AddString(extra);
}

BOOL CAddVariableDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  FillList(-1, CString());
  return TRUE;
}

void CAddVariableDialog::OnSelChange() {
  auto* box = static_cast<CComboBox*>(GetDlgItem(IDC_VARIABLE));
  int sel = box ? box->GetCurSel() : -1;
  if (sel < 0) return;
  CString text;
  box->GetLBText(sel, text);
  // Keeps only the part before the separator, or the whole text if there is none, so the chosen
  // entry is shown by its bare name.
  int at = text.Find(kVariableDescriptionSeparator);
  m_strVariable = at >= 0 ? text.Left(at) : text;
  // The list holds the entries in their order, so the selection is the entry's index.
  FillList(sel, m_strVariable);
  // The bare name was appended last, so selecting the last item shows it; UpdateData(FALSE) then
  // writes both members back to the controls.
  box->SetCurSel(box->GetCount() - 1);
  UpdateData(FALSE);
}

void CAddVariableDialog::OnEditChange() {
  CString typed;
  GetDlgItemText(IDC_VARIABLE, typed);
  // Resetting the combo box clears its edit text, so the typed text is saved first and put back
  // afterwards.
  FillList(-1, CString());
  SetDlgItemText(IDC_VARIABLE, typed);
}

// --- Create New Agent Instance -------------------------------------------------------------------

CNewInstanceDialog::CNewInstanceDialog(const CString& title, const CString& label, CWnd* parent)
    : CDialog(IDD, parent), m_strTitle(title), m_strLabel(label) {}

void CNewInstanceDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_NAME, m_strName);
}

BOOL CNewInstanceDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  if (!m_strLabel.IsEmpty()) SetDlgItemText(IDC_NAME_LABEL, m_strLabel);
  if (!m_strTitle.IsEmpty()) SetWindowText(m_strTitle);
  // Caps typing at m_nMaxLength characters.
  if (auto* edit = static_cast<CEdit*>(GetDlgItem(IDC_NAME))) edit->LimitText(m_nMaxLength);
  return TRUE;
}

void CNewInstanceDialog::OnOK() {
  UpdateData(TRUE);
  // Trimming comes before every check, so surrounding spaces never count as illegal and the caller
  // receives the trimmed name.
  m_strName.Trim();
  if (m_strInvalidChars.IsEmpty()) m_strInvalidChars = kDefaultInvalidChars;
  char bad = FirstOf(m_strName, m_strInvalidChars);
  // An empty name has no bad character, so it falls to the second message, as a reserved name
  // does: the label "Task Name:" and the name "primary" give "Illegal value for Task Name:
  // primary".
  if (!m_strName.IsEmpty() && !bad && !IsReservedInstanceName(m_strName)) {
    EndDialog(IDOK);
    return;
  }
  CString text;
  if (bad) {
    text.Format("Illegal character used in task name: %s", CString(bad).GetString());
  } else {
    CString label;
    GetDlgItemText(IDC_NAME_LABEL, label);
    text = "Illegal value for " + label + " " + m_strName;
  }
  // There is no EndDialog here, so the dialog stays open for another try, and focus is not moved.
  AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
}

// --- Sablewing Agent -----------------------------------------------------------------------------

CAppServerAgentDialog::CAppServerAgentDialog(CWnd* parent) : CDialog(IDD, parent), m_strPort("65535") {}

void CAppServerAgentDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_AGENT_ID, m_strAgentId);
  DDX_Text(pDX, IDC_PORT, m_strPort);
}

// Checks run on the ID first and then the port, and the first failure refuses with focus on that
// field.
void CAppServerAgentDialog::OnOK() {
  UpdateData(TRUE);
  auto refuse = [this](const char* text, int field) {
    AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION);
    GotoDlgCtrl(GetDlgItem(field));
  };
  if (m_strAgentId.IsEmpty()) return refuse("The Agent ID cannot be blank.", IDC_AGENT_ID);
  // Unlike the new-instance dialog, no default is substituted, so an empty m_strIllegalChars
  // leaves only FirstOf's letter, digit, "-" and "_" rule.
  if (FirstOf(m_strAgentId, m_strIllegalChars) || IsReservedInstanceName(m_strAgentId))
    return refuse("The Agent ID contains at least one illegal character.", IDC_AGENT_ID);
  if (m_strPort.IsEmpty()) return refuse("The JVMProfilingPort cannot be blank.", IDC_PORT);
  for (char c : m_strPort.str())
    if (c < '0' || c > '9') return refuse("The JVMProfilingPort must be a positive integer less than 65535.", IDC_PORT);
  // The loop above leaves only digits, so the five-digit cap keeps std::stol in range before the
  // value test; "99999" fails on value and "000080" fails on length.
  if (m_strPort.GetLength() > 5 || std::stol(m_strPort.str()) > kMaxProfilingPort)
    return refuse("The JVMProfilingPort must be a positive integer between 0 and 65535.", IDC_PORT);
  EndDialog(IDOK);
}
