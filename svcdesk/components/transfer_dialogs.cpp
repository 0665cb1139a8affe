// The two dialogs of the catalog transfer: the choice of files, and the host to send them to.
#include "svcdesk/components/catalog_file_list.h"
#include "svcdesk/core/dialog_items.h"

namespace {

// Each id follows on from the one before, so IDC_SELECT_ALL is 2441 and the FTP fields run from
// 2450 to 2453.
enum : int {
  IDC_TRANSFER_LIST = 2440,
  IDC_SELECT_ALL,
  IDC_FTP_HOST = 2450,
  IDC_FTP_USER,
  IDC_FTP_PASSWORD,
  IDC_FTP_DSN,
};


// Registers the templates of both dialogs under "svcdesk", with an empty string table.
const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CTransferSelectDialog::IDD, "Select attribute and catalog data for transfer", {
          {vx::Ctl::ListCtrl, IDC_TRANSFER_LIST, "", LVS_LIST | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS, 0, nullptr, 60},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDC_SELECT_ALL, "Select All"},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}},
     {CFtpTransferDialog::IDD, "FTP HSV data to TZR/750", {
          {vx::Ctl::Static, IDC_STATIC, "Host Name/Address:"},
          {vx::Ctl::Edit, IDC_FTP_HOST, "", ES_AUTOHSCROLL, 0, nullptr, 30},
          {vx::Ctl::Static, IDC_STATIC, "User ID:"},
          {vx::Ctl::Edit, IDC_FTP_USER, "", ES_AUTOHSCROLL},
          {vx::Ctl::Static, IDC_STATIC, "Password:"},
          {vx::Ctl::Edit, IDC_FTP_PASSWORD, "", ES_AUTOHSCROLL | ES_PASSWORD},
          {vx::Ctl::Static, IDC_STATIC, "DSN:"},
          {vx::Ctl::Edit, IDC_FTP_DSN, "", ES_AUTOHSCROLL, 0, nullptr, 30},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

}  // namespace

BEGIN_MESSAGE_MAP(CTransferSelectDialog, CDialog)
  ON_BN_CLICKED(IDC_SELECT_ALL, OnSelectAll)
END_MESSAGE_MAP()

CTransferSelectDialog::CTransferSelectDialog(const CStringArray& attributes, const CStringArray& catalogs, CWnd* parent)
    : CDialog(IDD, parent) {
  // Only entries holding a '|' are kept. OnInitDialog shows the text after the first '|', so
  // "x|HOST1" appears as "Attribute data for HOST1".
  for (INT_PTR i = 0; i < attributes.GetSize(); ++i)
    if (attributes[i].Find('|') >= 0) m_attributes.Add(attributes[i]);
  for (INT_PTR i = 0; i < catalogs.GetSize(); ++i)
    if (catalogs[i].Find('|') >= 0) m_catalogs.Add(catalogs[i]);
}

BOOL CTransferSelectDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Subclassing ties m_list to the template's list control before any rows are inserted.
  m_list.SubclassDlgItem(IDC_TRANSFER_LIST, this);
  auto add = [this](const CStringArray& entries, const char* lead, int which) {
    for (INT_PTR i = 0; i < entries.GetSize(); ++i) {
      const CString& e = entries[i];
      m_list.InsertItem(m_list.GetItemCount(), CString(lead) + e.Mid(e.Find('|') + 1));
      // m_rows maps each list row to its source list (0 for attributes, 1 for catalogs) and its
      // index. Rows must therefore stay in insertion order, and the list has no sort style.
      m_rows.emplace_back(which, int(i));
    }
  };
  add(m_attributes, "Attribute data for ", 0);
  add(m_catalogs, "Catalog data for ", 1);
  return TRUE;
}

void CTransferSelectDialog::OnSelectAll() {
  m_list.SetFocus();
  // Setting the selected state on every row selects all of them, whatever was selected before.
  for (int r = 0; r < m_list.GetItemCount(); ++r) m_list.SetItemState(r, LVIS_SELECTED, LVIS_SELECTED);
}

void CTransferSelectDialog::OnOK() {
  // Cleared first so that a second OK does not add the same entries again.
  m_chosen.RemoveAll();
  for (int r = 0; r < m_list.GetItemCount(); ++r) {
    if (!(m_list.GetItemState(r, LVIS_SELECTED) & LVIS_SELECTED)) continue;
    auto [which, index] = m_rows[size_t(r)];
    // Callers get back the full entry, including the text before the '|'.
    m_chosen.Add(which == 0 ? m_attributes[index] : m_catalogs[index]);
  }
  EndDialog(IDOK);
}

CFtpTransferDialog::CFtpTransferDialog(CWnd* parent) : CDialog(IDD, parent) {}

void CFtpTransferDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_HostText(pDX, IDC_FTP_HOST, m_strHost);
  DDX_Text(pDX, IDC_FTP_USER, m_strUser);
  DDX_Text(pDX, IDC_FTP_PASSWORD, m_strPassword);
  DDX_Text(pDX, IDC_FTP_DSN, m_strDsn);
}
