/*
 * Reads, edits and rewrites a partition file, in which each line names a partition and the IP.PIPE
 * hosts in it. ParsePartitionLines and FormatPartitionLine are the two directions of the line
 * format. CPartitionFileDialog loads the parsed entries into a list control and lets
 * CAddPartitionDialog add or change one row at a time. On OK it formats every row and replaces the
 * whole file, since the list is the only copy of the entries while the dialog is open.
 */
#include "svcdesk/servers/partition_dialogs.h"

#include "platform/file.h"
#include "svcdesk/core/dialog_items.h"
#include "svcdesk/core/service_config_object.h"

namespace {

enum : int {
  IDC_PARTITION_LIST = 1334,
  IDC_PARTITION_ADD = 1335,
  IDC_PARTITION_REMOVE = 1336,
  IDC_PARTITION_EDIT = 1337,
  IDC_PARTITION_HOSTS = 1338,
  IDC_PARTITION_NAME = 1340,
};

constexpr const char* kHostPrefix = "IP.PIPE:";
constexpr const char* kSeparator = "  ";
constexpr const char* kInvalidHostName = "Invalid Host Name.";
constexpr const char* kInvalidPartition = "Invalid Partition.";
constexpr const char* kWriteError = "Error encountered writing file, unable to complete operation.";

const vx::ResourceRegistrar kResources(
    "svcdesk", {},
    {{CPartitionFileDialog::IDD, "Edit Partition File", {
          {vx::Ctl::ListCtrl, IDC_PARTITION_LIST, "", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, 0, nullptr, 60},
          {vx::Ctl::PushButton, IDC_PARTITION_ADD, "Add..."},
          {vx::Ctl::PushButton, IDC_PARTITION_REMOVE, "Remove..."},
          {vx::Ctl::PushButton, IDC_PARTITION_EDIT, "Edit..."},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}},
     {CAddPartitionDialog::IDD, "Add Partition", {
          {vx::Ctl::Static, IDC_STATIC, "Host Name(s)"},
          {vx::Ctl::Edit, IDC_PARTITION_HOSTS, "", ES_AUTOHSCROLL, 0, nullptr, 40},
          {vx::Ctl::Static, IDC_STATIC, "(Multiple host names can be specified. \nSeparate host names with a blank.)"},
          {vx::Ctl::Static, IDC_STATIC, "Partition Name"},
          {vx::Ctl::Edit, IDC_PARTITION_NAME, "", ES_AUTOHSCROLL, 0, nullptr, 40},
          {vx::Ctl::PushButton, IDOK, "OK", BS_DEFPUSHBUTTON},
          {vx::Ctl::PushButton, IDCANCEL, "Cancel"}}}});

// Collects the tokens between any of the separators until the tokenizer returns an empty one.
std::vector<CString> Words(const CString& text, const char* separators) {
  std::vector<CString> words;
  CStringTokenizer tokens(text, separators, TRUE);
  for (CString w = tokens.NextToken(); !w.IsEmpty(); w = tokens.NextToken()) words.push_back(w);
  return words;
}

void Warn(const char* text) { AfxMessageBox(text, MB_OK | MB_ICONEXCLAMATION); }

}  // namespace

// Worked example: "PARTA  IP.PIPE:HOSTA  IP.PIPE:HOSTB  " splits into PARTA, IP.PIPE, HOSTA,
// IP.PIPE, HOSTB. The name is PARTA and the hosts are the words at indices 2 and 4. A trailing
// protocol word with no host after it adds nothing.
std::vector<PartitionEntry> ParsePartitionLines(const std::vector<std::string>& lines) {
  std::vector<PartitionEntry> entries;
  for (const std::string& line : lines) {
    // Only a "#" in the first column marks a comment.
    if (line.empty() || line[0] == '#') continue;
    std::vector<CString> words = Words(CString(line), ": \t");
    if (words.empty()) continue;
    PartitionEntry e;
    e.name = words[0];
    // Pairs of a protocol word (whatever it says) and a host.
    for (size_t i = 2; i < words.size(); i += 2) e.hosts.push_back(words[i]);
    entries.push_back(std::move(e));
  }
  return entries;
}

// Worked example: name "PartA" with hosts "hosta hostb" gives "PartA  IP.PIPE:HOSTA  IP.PIPE:HOSTB
// ". Hosts are uppercased, the name is kept as typed, and every item, the last included, is
// followed by two blanks.
CString FormatPartitionLine(const CString& name, const CString& hosts) {
  CString line = name + kSeparator;
  for (CString host : Words(hosts, " ")) line += kHostPrefix + host.MakeUpper() + kSeparator;
  return line;
}

// --- Add Partition ---------------------------------------------------------------------------

CAddPartitionDialog::CAddPartitionDialog(CWnd* parent) : CDialog(IDD, parent) {}

void CAddPartitionDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_HostText(pDX, IDC_PARTITION_HOSTS, m_strHostNames);
  DDX_Text(pDX, IDC_PARTITION_NAME, m_strPartitionName);
}

BOOL CAddPartitionDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // A preset host text means OnEdit opened the dialog, so the title says Edit.
  SetWindowText(m_strHostNames.IsEmpty() ? "Add Partition" : "Edit Partition");
  return TRUE;
}

void CAddPartitionDialog::OnOK() {
  UpdateData(TRUE);
  m_strHostNames.Trim();
  // The file separates names and hosts by blanks and colons: such a name cannot be read
  // back as one.
  if (m_strHostNames.IsEmpty() || m_strHostNames.Find(':') >= 0) {
    Warn(kInvalidHostName);
    return;
  }
  m_strPartitionName.Trim();
  // Blanks, tabs and colons are the separators ParsePartitionLines splits at, so a name holding
  // one would be read back as several words.
  if (m_strPartitionName.IsEmpty() || m_strPartitionName.FindOneOf(" \t:") >= 0) {
    Warn(kInvalidPartition);
    return;
  }
  EndDialog(IDOK);
}

// --- Edit Partition File ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPartitionFileDialog, CDialog)
  ON_BN_CLICKED(IDC_PARTITION_ADD, OnAdd)
  ON_BN_CLICKED(IDC_PARTITION_REMOVE, OnRemove)
  ON_BN_CLICKED(IDC_PARTITION_EDIT, OnEdit)
END_MESSAGE_MAP()

CPartitionFileDialog::CPartitionFileDialog(const CString& path, CWnd* parent) : CDialog(IDD, parent), m_strPath(path) {}

void CPartitionFileDialog::DoDataExchange(CDataExchange* pDX) {
  CDialog::DoDataExchange(pDX);
  DDX_Control(pDX, IDOK, m_btnOK);
  DDX_Control(pDX, IDC_PARTITION_LIST, m_list);
}

BOOL CPartitionFileDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  // Full-row selection lets a click anywhere on a row pick it for Edit or Remove.
  m_list.SetExtendedStyle(m_list.GetExtendedStyle() | LVS_EX_FULLROWSELECT);
  m_list.InsertColumn(0, "Partition Name", LVCFMT_LEFT, 100);
  m_list.InsertColumn(1, "Host", LVCFMT_LEFT, 1000);
  std::vector<std::string> lines;
  // An empty path or a failed read leaves the list empty, which keeps OK disabled.
  if (!m_strPath.IsEmpty() && platform::ReadTextLines(m_strPath.str(), lines) == ERROR_SUCCESS) {
    for (const PartitionEntry& e : ParsePartitionLines(lines)) {
      CString hosts;
      // Hosts are shown joined by two blanks, a form that FormatPartitionLine splits again at
      // blanks on OK.
      for (const CString& h : e.hosts) hosts += h + kSeparator;
      int row = m_list.InsertItem(m_list.GetItemCount(), e.name);
      m_list.SetItemText(row, 1, hosts);
    }
  }
  UpdateOkButton();
  return TRUE;
}

// OK needs at least one row, so this dialog never writes an empty file.
void CPartitionFileDialog::UpdateOkButton() { m_btnOK.EnableWindow(m_list.GetItemCount() > 0); }

void CPartitionFileDialog::OnAdd() {
  CAddPartitionDialog add;
  if (add.DoModal() == IDOK) {
    // New rows go to the end; the host text stays as typed until OK uppercases it in the file.
    int row = m_list.InsertItem(m_list.GetItemCount(), add.m_strPartitionName);
    m_list.SetItemText(row, 1, add.m_strHostNames);
  }
  UpdateOkButton();
}

void CPartitionFileDialog::OnRemove() {
  // The list is single-select, so the first selected row is the only one; with none selected
  // nothing happens.
  int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  m_list.DeleteItem(row);
  UpdateOkButton();
}

void CPartitionFileDialog::OnEdit() {
  int row = m_list.GetNextItem(-1, LVNI_SELECTED);
  if (row < 0) return;
  CAddPartitionDialog edit;
  edit.m_strPartitionName = m_list.GetItemText(row, 0);
  edit.m_strHostNames = m_list.GetItemText(row, 1);
  // Editing keeps the row count, so the OK button state needs no update.
  if (edit.DoModal() != IDOK) return;
  m_list.SetItemText(row, 0, edit.m_strPartitionName);
  m_list.SetItemText(row, 1, edit.m_strHostNames);
}

void CPartitionFileDialog::OnOK() {
  // Every row becomes one line ending in CR LF; comment lines of the file read at start never
  // entered the list and are not written.
  std::string text;
  for (int row = 0; row < m_list.GetItemCount(); ++row)
    text += FormatPartitionLine(m_list.GetItemText(row, 0), m_list.GetItemText(row, 1)).str() + "\r\n";
  // Replaced whole or not at all: a failed write leaves the old file as it was.
  if (m_strPath.IsEmpty() || platform::RewriteFileBytes(m_strPath.str(), text) != ERROR_SUCCESS) {
    // An empty path gets the same write-error box as a failed write, and the dialog stays open.
    Warn(kWriteError);
    return;
  }
  EndDialog(IDOK);
}
